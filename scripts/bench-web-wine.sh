#!/usr/bin/env bash
# Download rate of a web setup: one 50 MB (or the MB given) full setup served
# by nginx on 127.0.0.1, fetched by curl and by the real stub.exe under Wine
# (a web setup built with it by stubpack, run hidden with the trace viewer;
# its trace's "DownloadTime: N MS" is the download alone), next to the
# ceiling the client's cadence allows: one read of at most 8192 bytes after
# each 2 ms pumping wait, so blocks x 2 ms plus the reading itself (curl's
# time). Prints the three figures and how far the stub is from the ceiling
# (the goal: within 15 %).
#   scripts/bench-web-wine.sh [MB]
# Needs build/host/bin/stubpack and build/$PRESET/bin/{stub,tracev}.exe, PRESET
# win64 (the default) or win32; nginx and curl (scripts/install-deps.sh).
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mb=${1:-50}
. "$root/tests/e2e/servers.sh"
. "$root/scripts/bench-wine-lib.sh" win64
bench_cleanup_extra() { stop_servers; }

mkdir -p "$scratch/app" "$scratch/www"
head -c $(( mb * 1048576 )) /dev/urandom > "$scratch/app/payload.bin"
cat > "$scratch/web.ini" <<INI
[Setup]
Stub=$bin/stub.exe
Output=$scratch/web.exe
WebUrl=http://127.0.0.1:0/
Seed=1
[FullSetup]
Output=$scratch/www/Full.exe
Files=$scratch/app
Level=0
INI
start_nginx "$scratch/nginx" "$scratch/www" >/dev/null || { echo "nginx did not start" >&2; exit 1; }
"$stubpack" build "$scratch/web.ini" --WebUrl="http://127.0.0.1:$NGINX_PORT" >/dev/null ||
  { echo "stubpack could not build the setups" >&2; exit 1; }
rm -rf "$scratch/app"
bytes=$(stat -c %s "$scratch/www/Full.exe")
url="http://127.0.0.1:$NGINX_PORT/Full.exe"
echo "full setup: $bytes bytes from nginx at 127.0.0.1 ($(nproc) processors, $(uname -m))"

# curl: the best of three.
curl_s=$(for _ in 1 2 3; do curl -s -o /dev/null -w '%{time_total}\n' "$url"; done | sort -n | head -n 1)

traced_run "$scratch/web.exe" /hide
ms=$(trace_ms DownloadTime) || exit 1

awk -v b="$bytes" -v curl="$curl_s" -v ms="$ms" 'BEGIN {
  blocks = int((b + 8191) / 8192)
  ceiling = blocks * 2 / 1000 + curl
  stub = ms / 1000
  printf "curl                       %8.2f s  %8.1f MB/s\n", curl, b / 1048576 / curl
  printf "stub.exe under Wine        %8.2f s  %8.1f MB/s\n", stub, b / 1048576 / stub
  printf "ceiling (%d x 2 ms + curl) %8.2f s  %8.1f MB/s\n", blocks, ceiling, b / 1048576 / ceiling
  printf "stub / ceiling             %8.0f %%  (goal: at most 115 %%)\n", 100 * stub / ceiling
}'
