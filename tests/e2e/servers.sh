# The web servers of the download tests, started on 127.0.0.1 on free ports
# with everything (configuration, logs, pid, temporary folders) in one folder
# of the build tree, and stopped by stop_servers (call it from the caller's
# EXIT trap: nothing may be left running, also when a test fails).
#   start_nginx DIR WWW        nginx serving WWW: sets NGINX_PORT; with
#                              NGINX_LIMIT_RATE (bytes per second) set, a
#                              second server sends at most that per
#                              connection on NGINX_LIMITED_PORT
#   start_scripted DIR WWW     the misbehaving server: sets SCRIPTED_PORT
#   stop_servers
#   make_test_ca DIR           a throw-away authority and a certificate for
#                              "localhost" signed by it, for start_nginx's TLS
#   trust_test_ca DIR BIN      the Wine prefix trusts it (certtrust.exe in BIN);
#                              untrust_test_ca DIR removes it (call it from the trap)
# nginx runs as a single process (no master, no workers) as the calling user,
# so that it needs no "user" of its own when the tests run as root and reads
# the build tree with the caller's rights.
NGINX=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}
server_pids=()

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_port PORT PID: until the port answers, while the server lives.
wait_port() {
  for _ in $(seq 1 100); do
    kill -0 "$2" 2>/dev/null || return 1
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# start_nginx DIR WWW [TLS_CERT TLS_KEY]: with a certificate, a second server
# speaks TLS on NGINX_TLS_PORT.
start_nginx() {
  local dir=$1 www=$2 cert=${3:-} key=${4:-} tls="" limited=""
  [ -x "$NGINX" ] || { echo "nginx is not installed (scripts/install-deps.sh)"; return 1; }
  mkdir -p "$dir/tmp"
  NGINX_PORT=$(free_port)
  if [ -n "$cert" ]; then
    NGINX_TLS_PORT=$(free_port)
    # /down/F leads from https down to plain http.
    tls="server { listen 127.0.0.1:$NGINX_TLS_PORT ssl; ssl_certificate $cert; ssl_certificate_key $key; root $www;
      location /down/ { rewrite ^/down/(.*)\$ http://127.0.0.1:$NGINX_PORT/\$1 redirect; } }"
  fi
  if [ -n "${NGINX_LIMIT_RATE:-}" ]; then
    NGINX_LIMITED_PORT=$(free_port)
    limited="server { listen 127.0.0.1:$NGINX_LIMITED_PORT; root $www; limit_rate $NGINX_LIMIT_RATE; }"
  fi
  cat > "$dir/nginx.conf" <<CONF
master_process off;
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 64; }
http {
  access_log $dir/access.log;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  default_type application/octet-stream;
  types { text/html html; }
  sendfile on;
  server { listen 127.0.0.1:$NGINX_PORT; root $www; }
  $tls
  $limited
}
CONF
  "$NGINX" -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" >"$dir/stdout.log" 2>&1 &
  server_pids+=($!)
  wait_port "$NGINX_PORT" $! || { cat "$dir/error.log" "$dir/stdout.log" 2>/dev/null; echo "nginx did not start"; return 1; }
}

start_scripted() {
  local dir=$1 www=$2
  mkdir -p "$dir"
  rm -f "$dir/port"
  python3 "$(dirname "${BASH_SOURCE[0]}")/scripted_server.py" "$www" "$dir/port" >"$dir/server.log" 2>&1 &
  server_pids+=($!)
  local pid=$!
  for _ in $(seq 1 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
  SCRIPTED_PORT=$(cat "$dir/port" 2>/dev/null)
  [ -n "$SCRIPTED_PORT" ] && wait_port "$SCRIPTED_PORT" $pid || { cat "$dir/server.log"; echo "scripted server did not start"; return 1; }
}

# make_test_ca DIR: DIR/ca.der (to trust), DIR/server.pem and DIR/server.key.
# The name is "localhost": the platform's name check does not take an IP
# address in the certificate.
make_test_ca() {
  local dir=$1
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 \
    -subj "/CN=Setup Stub Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1 &&
  openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=localhost" \
    >/dev/null 2>&1 &&
  printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' > "$dir/ext.cnf" &&
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -out "$dir/server.pem" -days 2 -extfile "$dir/ext.cnf" >/dev/null 2>&1 &&
  openssl x509 -in "$dir/ca.pem" -outform der -out "$dir/ca.der"
}

trust_test_ca() {
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run.sh" "$2/certtrust.exe" "$1/ca.der" >/dev/null 2>&1 &&
    echo "$1" > "$1/trusted"
}

untrust_test_ca() {
  [ -f "$1/trusted" ] || return 0
  local thumbprint
  thumbprint=$(openssl x509 -in "$1/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run.sh" reg delete \
    "HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint" /f >/dev/null 2>&1
  rm -f "$1/trusted"
}

stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null; done
  server_pids=()
}
