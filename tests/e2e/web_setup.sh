#!/usr/bin/env bash
# Web-download setups under Wine: a web setup and its full setup built by
# stubpack from one project file, nginx serving the full setup (and its own
# 404 page; over TLS too, with a throw-away authority that the prefix trusts
# for that case), the scripted server misbehaving, boxes answered through
# uibot. One server start for every case.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/servers.sh"
pid=
trap 'kill $pid 2>/dev/null; untrust_test_ca "$scratch/tls"; stop_servers; wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT

mkdir -p "$scratch/app" "$scratch/www/dl/damaged" "$scratch/other"
head -c 600000 /dev/urandom > "$scratch/app/data.bin"
engine_ini ExitCode=3
make_test_ca "$scratch/tls" || fail "openssl could not make the test authority"
start_nginx "$scratch/nginx" "$scratch/www" "$scratch/tls/server.pem" "$scratch/tls/server.key" || fail "nginx"
start_scripted "$scratch/scripted" "$scratch/www/dl" || fail "scripted server"
base="http://127.0.0.1:$NGINX_PORT/dl"
scripted="http://127.0.0.1:$SCRIPTED_PORT"
target="$temp_unix/Product.exe"

cat > "$scratch/web.ini" <<INI
[Setup]
Stub=$E2E_BIN/stub.exe
Output=$scratch/web.exe
WebUrl=$base
AskBeforeDownload=1
Seed=1
[FullSetup]
Output=$scratch/full/Product.exe
Engine=$E2E_BIN/Engine.exe
Scripts=$scratch/engine/engine.ini
Files=$scratch/app
WebToken=PRODUCT-WEB-1
INI
mkdir -p "$scratch/full"
# web OUT [--Key=value...]: a web setup (the full setup is built again beside).
web() {
  local out=$1; shift
  "$STUBPACK" build "$scratch/web.ini" --Output="$out" "$@" >/dev/null || fail "stubpack could not build $out"
}
web "$scratch/web.exe"
served="$scratch/www/dl/Product.exe"
cp "$scratch/full/Product.exe" "$served"
size=$(stat -c %s "$served")
# Requests answered with the whole full setup; a run that finds a partial
# file of an earlier one first asks for one byte (206) to learn which file
# the server has now.
requests() { grep -c '"GET /dl/Product.exe HTTP/1.1" 200 ' "$scratch/nginx/access.log" 2>/dev/null; }
probes() { grep -c '"GET /dl/Product.exe HTTP/1.1" 206 ' "$scratch/nginx/access.log" 2>/dev/null; }
# flipped IN OUT: IN with one byte of its data chunk changed (header records
# and token intact).
flipped() {
  python3 - "$1" "$2" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x55
open(sys.argv[2], "wb").write(data)
PY
}
expect_log() { tr -d '\r' < "$log" > "$log.txt"; expect_grep "$log.txt" "$1" "$2"; }
installed_ok() { cmp -s "$scratch/app/data.bin" "$scratch/installed/data.bin" || fail "$1: not installed"; }
fresh() { rm -rf "$log" "$scratch/installed"; }
no_engine() { [ ! -e "$log" ] || fail "$1: an engine ran"; }
# box EXE ANSWER [ARGS...]: runs the setup, answers its one box, waits for its end.
box() {
  local exe=$1 answer=$2; shift 2
  fresh
  "$WINE_RUN" "$exe" "$@" 2>/dev/null & pid=$!
  bot --class=VMsgBox --click="$answer" --gone=10000 || fail "$(basename "$exe"): no box"
  wait $pid; pid=
}

# 1. Hidden: no question, the download runs to the engine (exit code passed
#    on), earlier partial files (not of the server's file) go first, the
#    downloaded target goes after.
mkdir -p "$temp_unix"
echo old > "$target.old"; echo part > "$target.123"
fresh
timeout 120 "$WINE_RUN" "$scratch/web.exe" /hide 2>/dev/null; rc=$?
[ "$rc" = 3 ] || fail "hidden web setup: exit code $rc, expected the engine's 3"
installed_ok "hidden web setup"
[ "$(requests)" = 1 ] && [ "$(probes)" = 1 ] || fail "hidden web setup: $(requests) requests, $(probes) probes"
ls "$target"* >/dev/null 2>&1 && fail "hidden web setup left $(ls "$target"*)"

# 2. The question: No for the sizes of the edge cases (nothing requested),
#    then Yes with the real size.
for case in 52428800:50.0 5242880:5.00 524288:0.500; do
  web "$scratch/ask.exe" --WebSize="${case%%:*}"
  box "$scratch/ask.exe" '&No'
  expect_grep "$scratch/bot.out" "Size: ${case#*:} MB" "the question shows ${case#*:} MB"
  expect_grep "$scratch/bot.out" '^caption=Confirm$' "question caption"
  no_engine "answered No"
done
[ "$(requests)" = 1 ] || fail "answering No still downloaded"
box "$scratch/web.exe" '&Yes'
installed_ok "answered Yes"
[ "$(requests)" = 2 ] || fail "answered Yes: no download"

# 3. A copy beside the stub is used without a request and kept; one with
#    another token is "Bad Secret Token!"; WebNoLocalCopy downloads anyway.
mkdir -p "$scratch/beside" "$scratch/stranger" "$scratch/nolocal"
cp "$scratch/web.exe" "$scratch/full/Product.exe" "$scratch/beside/"
fresh
timeout 120 "$WINE_RUN" "$scratch/beside/web.exe" /hide 2>/dev/null
installed_ok "local copy"
[ -f "$scratch/beside/Product.exe" ] || fail "the local copy was deleted"
[ "$(requests)" = 2 ] || fail "the local copy was downloaded"
sed 's/^WebToken=PRODUCT-WEB-1$/WebToken=SOMEONE-ELSE/' "$scratch/web.ini" > "$scratch/other.ini"
"$STUBPACK" build "$scratch/other.ini" --Output="$scratch/other/web.exe" >/dev/null || fail "stubpack other"
cp "$scratch/web.exe" "$scratch/stranger/"
cp "$scratch/full/Product.exe" "$scratch/stranger/Product.exe"  # the other token's full setup
box "$scratch/stranger/web.exe" '&OK' /hide
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "a foreign local copy"
no_engine "foreign local copy"
[ -f "$scratch/stranger/Product.exe" ] || fail "the foreign local copy was deleted"
web "$scratch/web.exe"  # the full setup with the right token again
web "$scratch/nolocal/web.exe" --WebNoLocalCopy=1
cp "$scratch/stranger/Product.exe" "$scratch/nolocal/"
fresh
timeout 120 "$WINE_RUN" "$scratch/nolocal/web.exe" /hide 2>/dev/null
installed_ok "WebNoLocalCopy"
[ "$(requests)" = 3 ] || fail "WebNoLocalCopy did not download"
# A copy beside the stub with one byte changed: refused by the pin, kept,
# and not replaced by a download.
mkdir -p "$scratch/changed"
cp "$scratch/web.exe" "$scratch/changed/"
flipped "$scratch/full/Product.exe" "$scratch/changed/Product.exe"
box "$scratch/changed/web.exe" '&OK' /hide
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "a changed copy beside the stub"
no_engine "changed local copy"
[ -f "$scratch/changed/Product.exe" ] || fail "the changed local copy was deleted"
[ "$(requests)" = 3 ] || fail "a changed local copy was downloaded"

# 4. The server's 404 page; a body cut short (the partial file stays, no
#    target); an address without a host; a changed full setup, with and
#    without the pin.
web "$scratch/missing.exe" --WebUrl="http://127.0.0.1:$NGINX_PORT/nothere"
box "$scratch/missing.exe" '&OK' /hide
expect_grep "$scratch/bot.out" '404 File Not Found\.\.\.' "the 404 text"
expect_grep "$scratch/bot.out" "URL:  http://127\\.0\\.0\\.1:$NGINX_PORT/nothere/Product\\.exe\\." "the address in the 404 text"
no_engine "404"
web "$scratch/short.exe" --WebUrl="$scripted/short"
box "$scratch/short.exe" '&OK' /hide
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "a body cut short"
no_engine "body cut short"
[ ! -e "$target" ] || fail "a body cut short left a target"
[ "$(ls "$target".* 2>/dev/null | wc -l)" = 1 ] || fail "a body cut short: no partial file"
web "$scratch/nohost.exe" --WebUrl="http://"
box "$scratch/nohost.exe" '&OK' /hide
expect_grep "$scratch/bot.out" 'Unable to open Internet Connection: http:///Product\.exe' "an address without a host"
no_engine "no host"
# A package whose file name climbs out of the temporary folder (stubpack
# refuses to write one; the name is patched in, at the same length).
python3 - "$scratch/web.exe" "$scratch/climb.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"|Product.exe|") == 1
open(sys.argv[2], "wb").write(data.replace(b"|Product.exe|", b"|..\\evil.exe|"))
PY
box "$scratch/climb.exe" '&OK' /hide
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "a file name that leaves the temporary folder"
[ -z "$(find "$WINEPREFIX/drive_c" -name 'evil.exe*' 2>/dev/null)" ] || fail "a file was written outside the temporary folder"
[ "$(requests)" = 3 ] || fail "a file name that leaves the temporary folder was requested"
# One byte changed in the served full setup: the web setup that pins the
# full setup's SHA-256 (any that stubpack builds from FullSetup) refuses it
# like a wrong token before extracting anything; one built from the token
# and size alone (no pin) keeps the older rule: the checksum refuses it.
flipped "$scratch/full/Product.exe" "$scratch/www/dl/damaged/Product.exe"
web "$scratch/damaged.exe" --WebUrl="$base/damaged"
box "$scratch/damaged.exe" '&OK' /hide
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "a changed full setup against the pin"
no_engine "changed full setup"
[ ! -e "$target" ] || fail "the changed download was not deleted"
cat > "$scratch/unpinned.ini" <<INI
[Setup]
Stub=$E2E_BIN/stub.exe
Output=$scratch/unpinned.exe
WebSetup=1
WebUrl=$base/damaged
WebFileName=Product.exe
WebToken=PRODUCT-WEB-1
WebSize=$(stat -c %s "$scratch/full/Product.exe")
Seed=1
INI
"$STUBPACK" build "$scratch/unpinned.ini" >/dev/null 2>&1 || fail "stubpack unpinned"
"$STUBPACK" inspect "$scratch/unpinned.exe" | grep -q '^  pin  *none ' || fail "the web setup without FullSetup carries a pin"
box "$scratch/unpinned.exe" '&OK' /hide
expect_grep "$scratch/bot.out" 'Bad CRC!' "a damaged full setup without a pin"
no_engine "damaged full setup"
[ ! -e "$target" ] || fail "the damaged download was not deleted"
rm -f "$target".*

# 5. Closing the window once during a slow download ends it: "Download
#    Aborted", only a short partial file left. The next run asks a server
#    of the same file (the scripted one, then nginx: both serve it) for the
#    rest alone. Once the file has changed on the server (another date), the
#    partial file goes and the download starts over: there a body cut at
#    half that the same run resumes.
web "$scratch/slow.exe" --WebUrl="$scripted/slowrange" --AskBeforeDownload=0
fresh
"$WINE_RUN" "$scratch/slow.exe" 2>/dev/null & pid=$!
begun() { [ "$(cat "$target".* 2>/dev/null | wc -c)" -gt 0 ]; }
wait_for 30 begun || fail "the slow download did not begin"
bot --title='Vesko Installation Suite' --close || fail "no stub window during the download"
bot --class=VMsgBox --timeout=10000 --click='&OK' --gone=10000 || fail "no box after closing"
expect_grep "$scratch/bot.out" 'Download Aborted' "closing the window aborts the download"
wait $pid; pid=
no_engine "aborted download"
partial=$(ls "$target".* 2>/dev/null | head -n 1)
[ -n "$partial" ] || fail "no partial file after the abort"
held=$(stat -c %s "$partial")
[ "$held" -gt 0 ] && [ "$held" -lt $(( size / 2 )) ] || fail "the download went on after the close ($held bytes)"
cp "$partial" "$scratch/partial"
server_log="$scratch/scripted/server.log"
# The server has stopped sending once its log holds the request.
wait_for 10 grep -q '^GET /slowrange/Product.exe range=- ' "$server_log" || fail "the aborted request went on"
resumed() {  # resumed WHAT EXE LOG REGEX: a hidden run from the partial file installs, the log holds REGEX
  cp "$scratch/partial" "$partial"
  fresh
  timeout 120 "$WINE_RUN" "$2" /hide 2>/dev/null
  installed_ok "$1"
  expect_grep "$3" "$4" "$1: the rest alone"
  ls "$target"* >/dev/null 2>&1 && fail "$1 left $(ls "$target"*)"
}
resumed "resumed from the scripted server" "$scratch/slow.exe" "$server_log" \
  "^GET /slowrange/Product.exe range=bytes=$held- if-range=[^-].* status=206 sent=$(( size - held ))\$"
sent=$(sed -n 's|^GET /slowrange/Product.exe .* sent=||p' "$server_log" | awk '{ s += $1 } END { print s }')
[ "$sent" -le $(( size + 1048576 )) ] || fail "$sent bytes sent for a file of $size"
resumed "resumed from nginx" "$scratch/web.exe" "$scratch/nginx/access.log" \
  "\"GET /dl/Product.exe HTTP/1.1\" 206 $(( size - held )) "
touch -d '-1 hour' "$served"
web "$scratch/cut.exe" --WebUrl="$scripted/cut"
resumed "a changed file" "$scratch/cut.exe" "$server_log" \
  "^GET /cut/Product.exe range=bytes=$(( size / 2 ))- if-range=[^-].* status=206 sent=$(( size - size / 2 ))\$"
expect_grep "$server_log" "^GET /cut/Product.exe range=- if-range=- status=200 sent=$(( size / 2 ))\$" \
  "a changed file: the whole file asked for"
grep -q "^GET /cut/Product.exe range=bytes=$held-" "$server_log" && fail "a changed file resumed the old partial file"

# 6. Over HTTPS, from a server whose throw-away authority the prefix trusts.
trust_test_ca "$scratch/tls" "$E2E_BIN" || fail "certtrust could not trust the test authority"
web "$scratch/tls.exe" --WebUrl="https://localhost:$NGINX_TLS_PORT/dl"
fresh
timeout 120 "$WINE_RUN" "$scratch/tls.exe" /hide 2>/dev/null; rc=$?
[ "$rc" = 3 ] || fail "HTTPS web setup: exit code $rc"
installed_ok "HTTPS web setup"
untrust_test_ca "$scratch/tls"

# 7. MakeAgent: the agent made from the web setup itself beside the files.
web "$scratch/agent.exe" --MakeAgent=1 --AgentExe=ProductAU.exe
fresh
timeout 120 "$WINE_RUN" "$scratch/agent.exe" /hide 2>/dev/null
installed_ok "web setup with MakeAgent"
expect_log '^found ProductAU\.exe ' "the agent program beside the files"
# 8. The full setup is proved and extracted through one open handle: while
#    the temporary-drive notice waits (the token already checked), another
#    program can neither replace nor delete it, downloaded or beside the
#    stub; Yes installs the bytes that were proved.
mkdir -p "$scratch/notice" "$scratch/noticeweb" "$scratch/www/dl/notice" "$scratch/held"
sed -e "s|^Output=$scratch/full/Product.exe\$|Output=$scratch/notice/Product.exe\nInformTempDrive=1|" \
    -e "s|^WebUrl=.*|WebUrl=$base/notice|" -e 's|^AskBeforeDownload=1$|AskBeforeDownload=0|' \
    "$scratch/web.ini" > "$scratch/notice.ini"
"$STUBPACK" build "$scratch/notice.ini" --Output="$scratch/noticeweb/web.exe" >/dev/null || fail "stubpack notice"
cp "$scratch/notice/Product.exe" "$scratch/www/dl/notice/"
cp "$scratch/noticeweb/web.exe" "$scratch/notice/Product.exe" "$scratch/held/"
for held in "$target" "$scratch/held/Product.exe"; do
  fresh
  if [ "$held" = "$target" ]; then exe="$scratch/noticeweb/web.exe"; else exe="$scratch/held/web.exe"; fi
  "$WINE_RUN" "$exe" 2>/dev/null & pid=$!
  bot --class=VMsgBox --none || fail "$held: no notice before extracting"
  expect_grep "$scratch/bot.out" 'Temp Drive' "$held: the temporary-drive notice"
  wine_quiet cmd /c copy /y "$(winpath "$scratch/www/dl/damaged/Product.exe")" "$(winpath "$held")" >/dev/null
  wine_quiet cmd /c del "$(winpath "$held")" >/dev/null
  cmp -s "$held" "$scratch/notice/Product.exe" || fail "$held was replaced or deleted during the notice"
  bot --class=VMsgBox --click='&Yes' --gone=10000 || fail "$held: the notice did not take Yes"
  wait $pid; pid=
  installed_ok "$held: the held full setup"
done
[ ! -e "$target" ] || fail "the downloaded full setup was not deleted"
[ -f "$scratch/held/Product.exe" ] || fail "the copy beside the stub was deleted"

# 9. A proxy that wants a user name and password (the scripted server as
#    the proxy; Wine's WinINet takes it from http_proxy): the shown web setup
#    brings the system's prompt once, which a person fills in, and the
#    download goes on through the proxy; Cancel there, or a hidden run with
#    no one to ask, ends in a clear text.
web "$scratch/proxied.exe" --WebUrl="http://downloads.e2e/plain" --AskBeforeDownload=0
proxy="http://127.0.0.1:$SCRIPTED_PORT"
proxied() {  # proxied [ARGS...]: the web setup through the proxy, in the background
  fresh
  http_proxy=$proxy "$WINE_RUN" "$scratch/proxied.exe" "$@" 2>/dev/null & pid=$!
}
prompt() { bot --title='Enter Network Password' "$@" || fail "no credential prompt ($*)"; }
proxy_refused() {  # proxy_refused WHAT: the box of the refused download
  answer VMsgBox --click='&OK'
  expect_grep "$scratch/bot.out" \
    'http://downloads\.e2e/plain/Product\.exe --- The proxy server asks for a user name and password' "$1"
  wait $pid; pid=
  no_engine "$1"
}
proxied
prompt --type=e2e
expect_grep "$scratch/bot.out" "^text\[Static\]=127\.0\.0\.1:$SCRIPTED_PORT\$" "the prompt names the proxy"
expect_grep "$scratch/bot.out" '^text\[Static\]=e2e$' "the prompt names the proxy's realm"
prompt --key=Tab
prompt --type=secret
prompt --click=OK --gone=10000
wait $pid; pid=
installed_ok "through the proxy"
expect_grep "$server_log" "^GET http://downloads\.e2e:80/plain/Product\.exe .* status=200 sent=$size\$" \
  "the download through the proxy"
proxied
prompt --click=Cancel --gone=10000
proxy_refused "the prompt cancelled"
proxied /hide
proxy_refused "a hidden run through the proxy"
echo "web_setup: ok"
