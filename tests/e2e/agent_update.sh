#!/usr/bin/env bash
# The update cycle end to end, the real stub.exe as the agent of version 1 of
# a dummy product, with version 2 published on nginx, in a local folder and
# on a network path: found, asked about or not, downloaded, proved, the
# product shut down by each of the five methods, installed by the reference
# engine, "VersionOriginal" recorded, the product started again (by its
# quoted path, which holds a blank), the user told; refusals (the user's
# No, another product's file, the server's 404 page (its length no file's
# size), a failed install, a
# "RunningProcess" that is the agent or the system's), the shortcuts, a
# client's notifications and the agent's restart through its plain program.
# One agent copy serves every scenario: its lifetime is set, so that a
# successful update does not restart it, until the last scenario.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/agent_lib.sh"
. "$(dirname "$0")/servers.sh"
unc="$WINEPREFIX/dosdevices/unc/e2e-host"
trap 'copy_gone || "$WINE_RUN" wineserver -k; stop_servers; rm -rf "$unc" "$links/Dummy" "$links/StartUp/e2e-startup.lnk"; [ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT

www="$scratch/www/product" local_dir="$scratch/local" share="$scratch/share"
prod="$scratch/Dummy Product"
# The shortcuts lie in the shell's start-up and start-menu folders: the only
# places from which an update removes one.
menu='C:\users\'"$(whoami)"'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs'
links="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
startup_link="$menu\StartUp\e2e-startup.lnk"
mkdir -p "$www" "$local_dir" "$share" "$links/StartUp" "$links/Dummy" "$prod" "$scratch/app" "$unc"
ln -sfn "$share" "$unc/updates"
start_nginx "$scratch/nginx" "$scratch/www" || fail "nginx"
base="http://127.0.0.1:$NGINX_PORT/product"
cp "$E2E_BIN/dummyapp.exe" "$prod/"
# Started without quotes, the product's path would run this program first.
cp "$E2E_BIN/dummyapp.exe" "$scratch/Dummy.exe"

# Version 2 of the product, and setups that must not be installed.
product=(--AgentToken=PRODUCT-1 --InfoFile=product.info --AgentExe=Agent.exe)
printf 'version 2' > "$scratch/app/version.txt"
engine_ini ExitCode=0
setup "$www/Setup2.exe" "${product[@]}"
cp "$www/Setup2.exe" "$local_dir/"
cp "$www/Setup2.exe" "$share/"
setup "$www/Other.exe" --AgentToken=ANOTHER-PRODUCT --InfoFile=product.info --AgentExe=Agent.exe
engine_ini ExitCode=0 KeepAtom=1
setup "$www/Failing.exe" "${product[@]}"
# The agent's own address is a folder (the web folder's, on disk): only such
# an agent takes the local folder and the network path that publications name.
make_agent --AgentUrl="$(winpath "$www")" --AgentToken=PRODUCT-1

installed_v1() {
  original '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=1' 'ProgramName=Dummy' \
    '[Directories]' "TargetDir=$(winpath "$prod")" \
    '[UnInstall]' "StartUpLink=$startup_link" "CheckforNewUpdateLink=$menu\\Dummy\\check.lnk" \
    '[AutoUpdate]' 's11=Version 2 of PROG_NAME is out.<P>' 's12=Download it?' 's14=Install PROG_NAME now?' \
    's15=Please close PROG_NAME.' 's16=PROG_NAME was updated.' 's17=<P>Start PROG_NAME again?'
  rm -f "$log"; rm -rf "$scratch/installed"
}
stamp=0
# publish FOLDER FILE [KEY=VALUE...]: the information file on the web
# folder names FILE (its size) in FOLDER, the update folder; the first value
# of a key counts, so the given ones win.
publish() {
  local folder=$1 file=$2; shift 2; stamp=$((stamp + 1))
  printf '%s\r\n' '[NewSetup]' "$@" 'VersionNew=2' "Stamp=$stamp" "DownloadURL_UPDATE=$folder" \
    "NameOfUpdateFile=$(basename "$file")" "SizeOfUpdateFile=$(stat -c %s "$file" 2>/dev/null || echo "$size_404")" \
    'RunningProcess=<InstallDir>\dummyapp.exe' 'ProgramName=Dummy' > "$www/product.info"
}
finish() {  # finish WHAT: waits for the cycle's end and prints its result
  wait_for 90 has_ended Update $((n_end + 1)) || { tr -d '\r' < "$agent_log" | tail -20; fail "$1: the cycle did not end"; }
  tr -d '\r' < "$agent_log" | sed -n 's/.*PerformAutoUpdate() - END    Result=//p' | tail -1
}
expect_result() {  # expect_result TRUE|FALSE WHAT
  local got; got=$(finish "$2")
  [ "$got" = "$1" ] || { tr -d '\r' < "$agent_log" | tail -20; fail "$2: result $got, not $1"; }
}
plog="$prod/dummyapp.log"
product_lines() { [ -f "$plog" ] && tr -d '\r' < "$plog" | grep -c "^$1" || echo 0; }
has_lines() { [ "$(product_lines "$1")" -ge "$2" ]; }
product_runs() { pgrep -f 'Dummy Product.dummyapp\.exe' >/dev/null; }
start_product() {
  local n; n=$(product_lines started)
  "$WINE_RUN" "$prod/dummyapp.exe" >/dev/null 2>&1 &
  wait_for 20 has_lines started $((n + 1)) || fail "the product did not start"
  "$WINE_RUN" "$E2E_BIN/uibot.exe" --class=DummyProductWindow --none >/dev/null 2>&1 || fail "no product window"
}
stop_product() {
  product_runs || return 0
  "$WINE_RUN" "$E2E_BIN/uibot.exe" --class=DummyProductWindow --close --gone=10000 >/dev/null 2>&1
  wait_for 10 eval '! product_runs' || fail "the product did not end"
}
expect_installed() {  # expect_installed WHAT
  [ "$(version)" = 2 ] || fail "$1: VersionOriginal=$(version), not 2"
  [ "$(cat "$scratch/installed/version.txt" 2>/dev/null)" = "version 2" ] || fail "$1: version 2 not installed"
  [ ! -e "$agent_dir/Setup2.exe" ] || fail "$1: the update file was left in the agent folder"
}

run_agent
wait_for 20 copy_runs || fail "no transient copy"
ctl --agent=Agent.exe set Lifetime 1000000 >/dev/null || fail "set Lifetime"
size_404=$(python3 -c 'import sys, urllib.request as u
try: u.urlopen(sys.argv[1])
except Exception as e: print(len(e.read()))' "$base/Missing.exe")

# 1. From the web, "Using WM_CLOSE", "RestartProcess": the product gets
#    WM_CLOSE 15 255, version 2 is installed in the foreground, recorded, the
#    start-up shortcut removed as asked (the other kept), the product started
#    again by its quoted path; a registered client sees 40, 41, 42 in order.
installed_v1; start_product
: > "$links/StartUp/e2e-startup.lnk"; : > "$links/Dummy/check.lnk"
publish "$base" "$www/Setup2.exe" 'ShutDownMethod=Using WM_CLOSE' 'RestartProcess=1' 'RemoveStartUpShortcut=1'
"$WINE_RUN" "$AGENTCTL" --agent=Agent.exe listen --count=8 --timeout=90000 2>/dev/null > "$scratch/notes.raw" &
listener=$!
wait_for 20 grep -q '^51 1125' "$scratch/notes.raw" || fail "agentctl listen did not register"
begin Update
expect_result TRUE "WM_CLOSE"
expect_installed "WM_CLOSE"
[ "$(product_lines 'ended by WM_CLOSE 15 255')" = 1 ] || fail "the product was not sent WM_CLOSE 15 255"
wait_for 20 has_lines started 2 || fail "the product was not started again"
[ ! -e "$scratch/dummyapp.log" ] || fail "the unquoted path started another program"
expect_grep "$log" '^show 1' "the setup runs in the foreground"
expect_grep "$log" '^command /OriginalInfoFile="Z:.*\\product\.info" /TH_ID=.* /AutoUpdateProg' "the engine's command line"
[ ! -e "$links/StartUp/e2e-startup.lnk" ] || fail "the start-up shortcut stayed"
[ -e "$links/Dummy/check.lnk" ] || fail "the check-for-update shortcut went unasked"
wait "$listener" || fail "the listener ended with $?"
[ "$(tr -d '\r' < "$scratch/notes.raw" | sed -n '3,8p' | tr '\n' ,)" = '40 1,40 2,41 1,41 2,42 1,42 2,' ] ||
  fail "notifications: $(tr -d '\r' < "$scratch/notes.raw" | tr '\n' ,)"
grep -q 'GET /product/Setup2.exe HTTP' "$scratch/nginx/access.log" || fail "the update was not downloaded from the web"

# 2. From a local folder, "Using WM_QUIT", "InformFinish": the finish message
#    asks s16 + s17 (its PROG_NAME kept); Yes starts the product again.
installed_v1
publish "$(winpath "$local_dir")" "$local_dir/Setup2.exe" 'ShutDownMethod=Using WM_QUIT' 'RestartProcess=1' 'InformFinish=1'
begin Update
answer VMsgBox --click='&Yes'
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=Dummy was updated\..*Start PROG_NAME again\?' "the finish question"
expect_result TRUE "WM_QUIT"
expect_installed "WM_QUIT"
[ "$(product_lines 'ended by WM_QUIT 15')" = 1 ] || fail "the product was not sent WM_QUIT"
wait_for 20 has_lines started 3 || fail "Yes did not start the product again"

# 3. From a network path, "Using Terminate Process", "BackgroundUpdate": the
#    setup runs hidden; No to the finish question leaves the product stopped.
installed_v1
publish '\\e2e-host\updates' "$share/Setup2.exe" 'ShutDownMethod=Using Terminate Process' 'RestartProcess=1' \
  'InformFinish=1' 'BackgroundUpdate=1'
begin Update
answer VMsgBox --click='&No'
expect_result TRUE "Terminate Process"
expect_installed "Terminate Process"
expect_grep "$log" '^show 0' "BackgroundUpdate runs the setup hidden"
# A terminated Wine process may linger a moment while it ends.
wait_for 10 eval '! product_runs' || fail "the product runs after No"
[ "$(product_lines started)" = 3 ] || fail "No started the product"

# 4. "Issue a Message Box": the request names the program; the user closes
#    the product by hand and answers OK; no restart without "RestartProcess".
installed_v1; start_product
publish "$base" "$www/Setup2.exe" 'ShutDownMethod=Issue a Message Box'
begin Update
bot --class=VMsgBox --none
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=ATTENTION\\n\\nPlease close dummyapp\.exe\.' "the request to close"
stop_product
answer VMsgBox --click='&OK'
expect_result TRUE "Issue a Message Box"
expect_installed "Issue a Message Box"
sleep 1; product_runs && fail "the product was started again without RestartProcess"

# 5. "Don't Shut Down": the running product is left alone and not restarted.
#    The start-up shortcut that the .original names lies outside the shell's
#    folders (as a planted .original would name any file): it stays.
startup_link="$(winpath "$prod")\\keep.lnk"
installed_v1; start_product
: > "$prod/keep.lnk"
publish "$base" "$www/Setup2.exe" "ShutDownMethod=Don't Shut Down" 'RestartProcess=1' 'RemoveStartUpShortcut=1'
begin Update
expect_result TRUE "Don't Shut Down"
expect_installed "Don't Shut Down"
[ -e "$prod/keep.lnk" ] || fail "a file outside the start menu was removed as a shortcut"
product_runs || fail "Don't Shut Down ended the product"
[ "$(product_lines started)" = 5 ] || fail "Don't Shut Down restarted the product"

# 6. The questions before downloading and before installing, answered No.
installed_v1
publish "$base" "$www/Setup2.exe" 'RequestConfirmationBeforeDownload=1'
n=$(log_lines 'Download START: .*Setup2\.exe')
begin Update
answer VMsgBox --click='&No'
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=CONFIRM\\n\\nVersion 2 of Dummy is out\.\\nDownload it\?' "the question before downloading"
expect_result FALSE "No before downloading"
[ "$(log_lines 'Download START: .*Setup2\.exe')" = "$n" ] || fail "No before downloading still downloaded"
publish "$base" "$www/Setup2.exe" 'RequestConfirmationBeforeInstall=1' "ShutDownMethod=Using Terminate Process"
begin Update
answer VMsgBox --click='&No'
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=CONFIRM\\n\\nInstall Dummy now\?' "the question before installing"
expect_result FALSE "No before installing"
[ "$(version)" = 1 ] && [ ! -e "$log" ] || fail "No before installing still installed"
product_runs || fail "No before installing shut the product down"

# 7. Refused downloads: another product's setup, and the server's 404 page.
installed_v1
publish "$base" "$www/Other.exe"
begin Update
answer VMsgBox --click='&OK'
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=ERROR\\n\\nBad Secret Token!' "another product's update"
expect_result FALSE "another product"
[ ! -e "$agent_dir/Other.exe" ] || fail "another product's file was kept"
# The server's 404 page is no file: its length (announced as the update's
# size here) is not taken for the size of the file, so the decision refuses.
publish "$base" "$www/Missing.exe"
expect_decision 5 "the server's 404 page"
[ "$(version)" = 1 ] && [ ! -e "$log" ] || fail "the 404 page was installed"
! grep -q 'GET /product/Missing.exe HTTP/1.1" 404 [0-9]* "-" "HTTP_Connect_3"' "$scratch/nginx/access.log" ||
  fail "the 404 page was downloaded"

# 8. An install that fails: the version is kept, the update file deleted,
#    the product started again, and no finish message.
publish "$base" "$www/Failing.exe" 'ShutDownMethod=Using WM_CLOSE' 'RestartProcess=1' 'InformFinish=1'
begin Update
expect_result FALSE "a failed install"
[ "$(version)" = 1 ] || fail "a failed install recorded the version"
[ ! -e "$agent_dir/Failing.exe" ] || fail "a failed install left the update file"
wait_for 20 has_lines started 6 || fail "the product was not started again after a failed install"

# 9. "RunningProcess" naming the agent itself or a system program: neither
#    is shut down (the copy lives on), the update installs.
for running in "$(winpath "$agent_dir")\\X_Agent.exe" 'C:\windows\system32\services.exe'; do
  installed_v1
  publish "$base" "$www/Setup2.exe" "RunningProcess=$running" 'ShutDownMethod=Using Terminate Process' 'RestartProcess=1'
  begin Update
  expect_result TRUE "RunningProcess $running"
  expect_installed "RunningProcess $running"
  copy_runs || fail "RunningProcess $running: the agent was ended"
done
expect_log 'Shut Down Process\(\) - REFUSED: the agent itself' "the agent spared"
expect_log 'Shut Down Process\(\) - REFUSED: a program of the system' "the system's program spared"
stop_product

# 10. Without a lifetime the agent restarts itself after a successful update
#     through its plain program, which hands the overrides to the new copy.
installed_v1
ctl --agent=Agent.exe set InformFinish 0 >/dev/null || fail "set InformFinish"
ctl --agent=Agent.exe set Lifetime -1 >/dev/null || fail "set Lifetime -1"
publish "$base" "$www/Setup2.exe" "ShutDownMethod=Don't Shut Down" 'InformFinish=1'
begin Update
expect_result TRUE "the restart"
list='|255|255|255|255|0|255|255|255|'
expect_log "\\.\\. WinExec - \"Z:.*\\\\Agent\\.exe\" /_ZZ=99 /WAIT=10 /TRANSIENT=${list//|/\\|}\$" "the restart command"
restarted() { [ "$(log_lines "WinExec: .*X_Agent\\.exe /TRANSIENTx=${list//|/\\|}")" -ge 1 ]; }
wait_for 40 restarted || fail "the plain agent made no copy with the overrides"
wait_for 20 copy_runs || fail "the restarted copy does not run"
stop_copy
echo "agent_update: ok"
