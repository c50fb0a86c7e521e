#!/usr/bin/env bash
# No stranger's code: a library planted beside a downloaded setup under the
# name of one the program uses (or the usual planting names) is never loaded,
# in any run mode and by the suite's other programs, and everything behaves
# as without it. The planted library records every load; a probe that loads
# by bare name proves first that the test's load order really takes a planted
# copy, so the test can fail.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/servers.sh"
trap 'stop_servers; wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT

# Wine prefers its own copies of most system libraries; with "n,b" it takes
# a library found beside the program first, as Windows does for names that
# are not known DLLs. version.dll cannot be exercised this way: Wine's own
# user32 imports it before the program runs (the import check covers it).
names="riched32 riched20 usp10 msls31 comctl32 wininet shfolder psapi wintrust crypt32 uxtheme dwmapi cryptbase msimg32 winmm"
export WINEDLLOVERRIDES="$(echo $names | tr ' ' ',')=n,b"
dl="$scratch/Downloads"
mkdir -p "$dl" "$scratch/app"
for n in $names; do cp "$E2E_BIN/planted.dll" "$dl/$n.dll"; done
head -c 200000 /dev/urandom > "$scratch/app/data.bin"

loaded() { ls "$dl"/*.loaded 2>/dev/null | sed 's|.*/||; s|\.dll\.loaded$||' | sort | tr '\n' ' '; }
expect_none_loaded() {  # expect_none_loaded WHAT
  local got; got=$(loaded)
  [ -z "$got" ] || { cat "$dl"/*.loaded | tr -d '\r'; fail "$1 loaded planted libraries: $got"; }
}

# 1. The proof: a program that loads by bare name takes every planted copy.
cp "$E2E_BIN/loadprobe.exe" "$dl/"
wine_quiet "$dl/loadprobe.exe" $(for n in $names; do echo "$n.dll"; done) >/dev/null
[ "$(loaded)" = "$(echo $names | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
  fail "the probe took only these planted libraries: $(loaded); the test could not fail for the others"
rm -f "$dl"/*.loaded "$dl/loadprobe.exe"
echo "probe: a bare-name load takes the planted $names"

# 2. An ordinary setup run from the folder: installs, exit code passed on.
engine_ini ExitCode=5
setup "$dl/setup.exe"
rm -f "$log"
wine_quiet "$dl/setup.exe" /hide; rc=$?
[ "$rc" = 5 ] || fail "setup exit code $rc"
cmp -s "$scratch/app/data.bin" "$scratch/installed/data.bin" || fail "setup did not install"
expect_none_loaded "an ordinary setup"

# 3. A setup that shows a message box (the temporary-drive notice): the box
#    shows its formatted text (the system's rich-edit control) and is answered.
engine_ini ExitCode=0
setup "$dl/notice.exe" --InformTempDrive=1
rm -rf "$scratch/installed"
"$WINE_RUN" "$dl/notice.exe" 2>/dev/null & pid=$!
answer VMsgBox --click='&Yes'
wait $pid
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=.*will extract files to your Temp Drive' "the box's text"
cmp -s "$scratch/app/data.bin" "$scratch/installed/data.bin" || fail "the notice setup did not install"
expect_none_loaded "a setup with a message box"

# 4. A web setup fetches its full setup over HTTP (WinINet, bound at run
#    time) from nginx, proves its token and runs it.
mkdir -p "$scratch/www" "$scratch/full"
start_nginx "$scratch/nginx" "$scratch/www" || fail "nginx"
cat > "$scratch/web.ini" <<INI
[Setup]
Stub=$E2E_BIN/stub.exe
Output=$dl/websetup.exe
WebUrl=http://127.0.0.1:$NGINX_PORT
Seed=1
[FullSetup]
Output=$scratch/full/Product.exe
Engine=$E2E_BIN/Engine.exe
Scripts=$scratch/engine/engine.ini
Files=$scratch/app
WebToken=PLANTING-WEB
INI
"$STUBPACK" build "$scratch/web.ini" >/dev/null || fail "stubpack could not build the web setup"
cp "$scratch/full/Product.exe" "$scratch/www/"
rm -f "$log"; rm -rf "$scratch/installed"
wine_quiet "$dl/websetup.exe" /hide; rc=$?
[ "$rc" = 0 ] || fail "web setup exit code $rc"
cmp -s "$scratch/app/data.bin" "$scratch/installed/data.bin" || fail "the web setup did not install"
grep -q 'GET /Product.exe' "$scratch/nginx/access.log" || fail "the web setup made no request"
stop_servers
expect_none_loaded "a web setup"

# 5. An agent's start: the plain agent makes its transient copy X_Agent.exe
#    in the same folder and starts it; the copy asks before the user's check
#    (/TEST=2), checks, reports in a box and ends by itself, deleting its file.
make_pkg "$dl/Agent.exe" --AgentUrl="$(winpath "$dl")" --InfoFile=product.info --AgentExe=Agent.exe \
  --AutoUpdateProg=1 --StubLogBit=1
trap '[ -e "$dl/X_Agent.exe" ] && "$WINE_RUN" wineserver -k; stop_servers; wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT
"$WINE_RUN" "$dl/Agent.exe" /TEST=2 >/dev/null 2>&1; rc=$?
[ "$rc" = 0 ] || fail "agent exit code $rc"
for answer in '&Yes' '&OK'; do
  answer VMsgBox --click="$answer"
  expect_grep "$scratch/bot.out" '^gone$' "the agent's box answered with $answer"
done
copy_gone() { [ ! -e "$dl/X_Agent.exe" ]; }
wait_for 30 copy_gone || fail "the transient copy did not end and delete itself"
expect_grep "$dl/X_Agent.log" '   === START === ' "the plain agent's stub log"
expect_grep "$dl/X_Agent.log" ' X GetOkToPerformAU = ' "the copy's check"
expect_none_loaded "an agent and its transient copy"

# 6. The author's tools run from the same folder.
cp "$E2E_BIN/stubpack.exe" "$E2E_BIN/tracev.exe" "$dl/"
(cd "$dl" && wine_quiet ./stubpack.exe verify setup.exe) | tr -d '\r' > "$scratch/verify.out"
expect_grep "$scratch/verify.out" '^sound: setup\.exe' "stubpack.exe verify"
E2E_BIN=$dl start_tracev
E2E_BIN=$dl stop_tracev
expect_none_loaded "stubpack.exe and tracev.exe"
echo "planting: ok"
