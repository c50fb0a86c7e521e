#!/usr/bin/env bash
# Download figures of the web setup and the agent, for one 50 MB (or the MB
# given) full setup on 127.0.0.1, under Wine with the real stub.exe of
# PRESET (win64, the default, or win32):
#   curl                      from nginx (the best of three)
#   WinINet loop              inetloop.exe: InternetReadFile of 64 KiB back
#                             to back into a file, no window
#   web setup, foreground     the web setup shown, its trace's DownloadTime
#                             (it and the loop by turns, the best of five each)
#   line of 12.5 MB/s         the same from an nginx server whose limit_rate
#                             is 100 Mbit/s, next to curl on that server
#   agent, background         the agent's update download after a check on
#                             request (no user), its AgentDownloadTime
#   resume after a cut        the web setup from the scripted server, which
#                             cuts the whole file at half: the bytes the
#                             server sent beyond the file's size
# Goals: foreground at least 50 % of the WinINet loop, at least 90 % of the
# limited line's rate, a resume after a cut at most 5 % more than the file.
#   scripts/bench-web-wine.sh [MB]
# Needs build/host/bin/stubpack and build/$PRESET/bin/{stub,tracev,inetloop,
# agentctl}.exe; nginx and curl (scripts/install-deps.sh).
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mb=${1:-50}
line_rate=12500000
. "$root/tests/e2e/servers.sh"
. "$root/scripts/bench-wine-lib.sh" win64
bench_cleanup_extra() { stop_servers; }
for f in "$bin/inetloop.exe" "$bin/agentctl.exe"; do
  [ -f "$f" ] || { echo "missing $f: build the $preset preset first" >&2; exit 2; }
done

mkdir -p "$scratch/app" "$scratch/www" "$scratch/agent"
head -c $(( mb * 1048576 )) /dev/urandom > "$scratch/app/payload.bin"
cat > "$scratch/web.ini" <<INI
[Setup]
Stub=$bin/stub.exe
Output=$scratch/web.exe
WebUrl=http://127.0.0.1:0/
AskBeforeDownload=0
Seed=1
[FullSetup]
Output=$scratch/www/Full.exe
Files=$scratch/app
Level=0
AgentToken=BENCH-1
InfoFile=bench.info
AgentExe=Agent.exe
INI
NGINX_LIMIT_RATE=$line_rate start_nginx "$scratch/nginx" "$scratch/www" >/dev/null ||
  { echo "nginx did not start" >&2; exit 1; }
start_scripted "$scratch/scripted" "$scratch/www" >/dev/null || { echo "the scripted server did not start" >&2; exit 1; }
plain="http://127.0.0.1:$NGINX_PORT"
limited="http://127.0.0.1:$NGINX_LIMITED_PORT"
build() {  # build OUT URL [--Key=value...]
  local out=$1 url=$2; shift 2
  "$stubpack" build "$scratch/web.ini" --Output="$out" --WebUrl="$url" "$@" >/dev/null ||
    { echo "stubpack could not build $out" >&2; exit 1; }
}
build "$scratch/web.exe" "$plain"
build "$scratch/limited.exe" "$limited"
build "$scratch/cut.exe" "http://127.0.0.1:$SCRIPTED_PORT/cut"
rm -rf "$scratch/app"
bytes=$(stat -c %s "$scratch/www/Full.exe")
echo "full setup: $bytes bytes on 127.0.0.1, stub.exe of $preset ($(nproc) processors, $(uname -m))"

best() { grep . | sort -n | head -n 1; }
curl_s=$(for _ in 1 2 3; do curl -s -o /dev/null -w '%{time_total}\n' "$plain/Full.exe"; done | best)
curl_limited_s=$(curl -s -o /dev/null -w '%{time_total}\n' "$limited/Full.exe")

"$root/scripts/wine-prefix.sh" "$WINEPREFIX" up >/dev/null || exit 1
# inetloop_ms: the loop's time when it read the whole file, else nothing.
inetloop_ms() {
  "$wine_run" "$bin/inetloop.exe" "$plain/Full.exe" 'C:\inetloop.bin' 2>/dev/null | tr -d '\r' |
    sed -n "s/^$bytes bytes \([0-9.]*\) ms$/\1/p"
}
# download_ms EXE [ARGS...]: the setup's DownloadTime.
download_ms() { traced_run "$@"; trace_ms DownloadTime; }
# The loop and the shown web setup by turns, so that both meet the same load
# of a shared machine; the best of five of each.
loop_runs= web_runs=
for _ in 1 2 3 4 5; do
  loop_runs+=$(inetloop_ms)$'\n'
  web_runs+=$(download_ms "$scratch/web.exe")$'\n' || exit 1
done
rm -f "$WINEPREFIX/drive_c/inetloop.bin"
loop_ms=$(best <<< "$loop_runs")
web_ms=$(best <<< "$web_runs")
[ -n "$loop_ms" ] || { echo "inetloop did not read the whole file" >&2; exit 1; }
limited_ms=$(download_ms "$scratch/limited.exe") || exit 1
sent() { sed -n 's/.* sent=\([0-9]*\)$/\1/p' "$scratch/scripted/server.log" | awk '{ s += $1 } END { print s + 0 }'; }
sent_before=$(sent)
cut_ms=$(download_ms "$scratch/cut.exe" /hide) || exit 1
cut_sent=$(( $(sent) - sent_before ))
grep -q 'DownloadResumed: 0 bytes of an earlier run kept, 1 breaks resumed' "$scratch/trace.lf" ||
  { echo "the cut download was not resumed once" >&2; cat "$scratch/trace.lf" >&2; exit 1; }

# The agent: the product's agent (the full setup's token), its publication
# naming the full setup on nginx as the update; a check on request (no user)
# downloads it at the background's pace. Its trace holds the information
# file's download time, then the update's.
"$stubpack" build --Stub="$bin/stub.exe" --Output="$scratch/agent/setup.exe" --Seed=1 --AgentToken=BENCH-1 \
  --InfoFile=bench.info --AgentExe=Agent.exe --MakeAgent=1 --AgentUrl="$plain" >/dev/null 2>&1 &&
  "$stubpack" agent "$scratch/agent/setup.exe" "$scratch/agent/Agent.exe" >/dev/null ||
  { echo "stubpack could not make the agent" >&2; exit 1; }
printf '%s\r\n' '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=1' > "$scratch/agent/bench.original"
printf '%s\r\n' '[NewSetup]' 'VersionNew=2' 'Stamp=1' "DownloadURL_UPDATE=$plain" 'NameOfUpdateFile=Full.exe' \
  "SizeOfUpdateFile=$bytes" 'BackgroundUpdate=1' > "$scratch/www/bench.info"
agentctl() { "$wine_run" "$bin/agentctl.exe" --agent=Agent.exe "$@" >/dev/null 2>&1; }
traced() { tr -d '\r' < "$scratch/trace.txt" | grep -c -- "$1"; }
"$wine_run" "$bin/tracev.exe" "$scratch/trace.txt" >/dev/null 2>&1 &
tracev_pid=$!
for _ in $(seq 1 200); do [ -f "$scratch/trace.txt" ] && break; sleep 0.05; done
"$wine_run" "$scratch/agent/Agent.exe" >/dev/null 2>&1
for _ in $(seq 1 100); do agentctl get AgentState && break; sleep 0.2; done
agentctl check
for _ in $(seq 1 600); do [ "$(traced 'PerformAutoUpdate-13')" -gt 0 ] && break; sleep 0.5; done
agentctl set Lifetime 0
for _ in $(seq 1 100); do agentctl get AgentState || break; sleep 0.2; done
agent_ms=$(tr -d '\r' < "$scratch/trace.txt" | sed -nE 's/.*AgentDownloadTime: ([0-9]+) MS.*/\1/p' | sed -n 2p)
[ -n "$agent_ms" ] || { echo "the agent did not download the update" >&2; tr -d '\r' < "$scratch/trace.txt" >&2; exit 1; }

awk -v b="$bytes" -v curl="$curl_s" -v loop="$loop_ms" -v web="$web_ms" -v lim="$limited_ms" -v line="$line_rate" \
    -v curllim="$curl_limited_s" -v agent="$agent_ms" -v cut="$cut_ms" -v sent="$cut_sent" 'BEGIN {
  mbs = b / 1048576
  row("curl", curl)
  row("WinINet loop, 64 KiB reads", loop / 1000)
  row("web setup, foreground", web / 1000)
  row("curl, line of 12.5 MB/s", curllim)
  row("web setup, 12.5 MB/s line", lim / 1000)
  row("agent, background", agent / 1000)
  row("web setup, cut at half", cut / 1000)
  printf "foreground / WinINet loop          %6.0f %%  (goal: at least 50 %%)\n", 100 * loop / web
  printf "limited line: web setup / curl     %6.0f %%  (goal: at least 90 %%)\n", 100 * curllim * 1000 / lim
  printf "limited line: web setup / 12.5 MB/s %5.0f %%\n", 100 * b / (lim / 1000) / line
  printf "resume after a cut: %d bytes sent, %+.2f %% of the file  (goal: at most +5 %%)\n", sent, 100 * (sent - b) / b
}
function row(what, s) { printf "%-34s %8.3f s  %8.1f MiB/s\n", what, s, mbs / s }'
