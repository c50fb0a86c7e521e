#!/usr/bin/env bash
# Runs the HTTP client's tests (net_tests.exe) under Wine against nginx and
# the scripted server, both started here and stopped at the end; nginx
# also over TLS with a throw-away authority that the prefix trusts meanwhile.
#   net_client.sh NET_TESTS_EXE [gtest arguments...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/servers.sh"
exe=$1; shift
work=$(mktemp -d "${STUB_TEST_TMP:-/tmp}/net.XXXXXX")
bin=$(dirname "$exe")
trap 'untrust_test_ca "$work/tls"; stop_servers; rm -rf "$work"' EXIT
mkdir -p "$work/www"
head -c 100000 /dev/urandom > "$work/www/data.bin"
# HTTPS with a throw-away authority, trusted in this prefix for the run.
make_test_ca "$work/tls" || { echo "openssl could not make the test authority"; exit 1; }
start_nginx "$work/nginx" "$work/www" "$work/tls/server.pem" "$work/tls/server.key" || exit 1
trust_test_ca "$work/tls" "$bin" || { echo "certtrust could not trust the test authority"; exit 1; }
start_scripted "$work/scripted" "$work/www" || exit 1
export STUB_TEST_NGINX_PORT=$NGINX_PORT STUB_TEST_TLS_PORT=$NGINX_TLS_PORT STUB_TEST_SCRIPTED_PORT=$SCRIPTED_PORT STUB_TEST_WWW="Z:$work/www"
export WINEDEBUG=-all
"$here/../../scripts/wine-run.sh" "$exe" "$@"
