#!/usr/bin/env bash
# Runs the HTTP client's tests (net_tests.exe) under Wine against nginx and
# the scripted server, both started here and stopped at the end.
#   net_client.sh NET_TESTS_EXE [gtest arguments...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/servers.sh"
exe=$1; shift
work=$(mktemp -d "${STUB_TEST_TMP:-/tmp}/net.XXXXXX")
trap 'stop_servers; rm -rf "$work"' EXIT
mkdir -p "$work/www"
head -c 100000 /dev/urandom > "$work/www/data.bin"
start_nginx "$work/nginx" "$work/www" || exit 1
start_scripted "$work/scripted" "$work/www" || exit 1
export STUB_TEST_NGINX_PORT=$NGINX_PORT STUB_TEST_SCRIPTED_PORT=$SCRIPTED_PORT STUB_TEST_WWW="Z:$work/www"
export WINEDEBUG=-all
"$here/../../scripts/wine-run.sh" "$exe" "$@"
