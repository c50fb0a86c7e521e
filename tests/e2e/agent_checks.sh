#!/usr/bin/env bash
# The transient copy's checks, the real stub.exe as agent with one copy for
# the whole scenario: checks by the clock ("ProbeSecondsInterval" -1, a
# positive interval, test mode for today, 0) and on request, the keys each
# check writes, every decision code 0 to 6 from real files in a local folder,
# and bad information and .original files.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/agent_lib.sh"

updates="$scratch/updates"
tests="$scratch/testfiles"
mkdir -p "$updates" "$tests"
test_mode_key='HKCU\Software\Halvorn\Vesko\AutoUpdate'
reg_set() { wine_quiet reg add "$test_mode_key" /v "$1" /t REG_SZ /d "$2" /f >/dev/null || fail "reg add $1"; }
trap 'wine_quiet reg delete "$test_mode_key" /f >/dev/null; copy_gone || "$WINE_RUN" wineserver -k
      wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT

make_agent --AgentUrl="$(winpath "$updates")"
info() { printf '%s\r\n' '[NewSetup]' "$@" > "$updates/product.info"; }
# The key and its "__" companion: near now, and the date-time text of the value.
expect_stamped() {  # expect_stamped KEY
  local f="$agent_dir/product.original" value companion expected now
  value=$(ini_value "$f" "$1"); companion=$(ini_value "$f" "__$1"); now=$(clock_now)
  [ -n "$value" ] && [ $((now - value)) -ge -5 ] && [ $((now - value)) -le 30 ] || fail "$1=$value, now $now"
  expected=$(python3 -c 'import datetime as d, sys
t = d.datetime(1899, 12, 30) + d.timedelta(seconds=int(sys.argv[1]))
print(t.strftime("%d-%b-%Y %H:%M:%S").upper())' "$value")
  [ "$companion" = "$expected" ] || fail "__$1=$companion, not $expected"
}

# 1. "ProbeSecondsInterval" -1: no check by the clock; a message 31 checks.
original '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=100'
info 'VersionNew=100' 'Stamp=1'
run_agent /DELAY=0
wait_for 20 copy_runs || fail "no transient copy"
sleep 3
[ "$(checks)" = 0 ] || fail "interval -1 checked by the clock"
got=$(check)
[ "$got" = '3 - New version is not higher then old version' ] || fail "the requested check: $got"
expect_stamped ProbeSecondsLast
cmp -s "$updates/product.info" "$agent_dir/product.info" || fail "the information file was not fetched"

# 2. A positive interval, set by messages: due only once it has passed.
ctl --agent=Agent.exe set ProbeSecondsInterval 3600 || fail "set ProbeSecondsInterval"
ctl --agent=Agent.exe set ProbeSecondsLast $(( $(clock_now) - 3600 + 4 )) || fail "set ProbeSecondsLast"
[ "$(ctl --agent=Agent.exe get ProbeSecondsInterval)" = ProbeSecondsInterval=3600 ] || fail "type 12 and 8"
sleep 1
[ "$(checks)" = 1 ] || fail "a check before the interval had passed"
wait_checks 2 15 || fail "no check once the interval had passed"
expect_stamped ProbeSecondsLast
sleep 2
[ "$(checks)" = 2 ] || fail "a second check within the interval"

# 3. Test mode for today: the test folder, a five-second interval, and the
#    note in the question before the user's check.
printf '[NewSetup]\r\nVersionNew=100\r\nStamp=55\r\n' > "$tests/product.info"
reg_set TestMode 1
reg_set TestModeDate "$(LC_ALL=C date +%d-%b-%Y | tr a-z A-Z)"
reg_set TestModeURL "$(winpath "$tests")"
check >/dev/null  # a check reads test mode anew
cmp -s "$tests/product.info" "$agent_dir/product.info" || fail "test mode did not fetch from the test folder"
expect_log ' X TestMode=TRUE$' "test mode on"
n=$(checks)
wait_checks $((n + 2)) 16 || fail "test mode does not check every five seconds"
ctl --agent=Agent.exe check --manual || fail "agentctl check --manual"
answer VMsgBox --key=N
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=.*PLEASE NOTE - You are now running in Test Mode!' "the test-mode note"
# Yesterday's date: test mode is off at the next check.
reg_set TestModeDate "$(LC_ALL=C date -d yesterday +%d-%b-%Y | tr a-z A-Z)"
check >/dev/null
cmp -s "$updates/product.info" "$agent_dir/product.info" || fail "yesterday's test mode still used the test folder"
wine_quiet reg delete "$test_mode_key" /f >/dev/null

# 4. "ProbeSecondsInterval" 0: one more check by the clock, then none in
#    this process, whatever the interval becomes.
ctl --agent=Agent.exe set ProbeSecondsInterval 0 || fail "set ProbeSecondsInterval 0"
n=$(checks)
wait_checks $((n + 1)) 10 || fail "interval 0 gave no check"
ctl --agent=Agent.exe set ProbeSecondsInterval -5 || fail "set ProbeSecondsInterval -5"
sleep 3
[ "$(checks)" = $((n + 1)) ] || fail "checks by the clock after the last one by the clock"

# 5. Every decision code through real files.
rm "$updates/product.info"
expect_decision 0 "no information file"
[ -f "$agent_dir/product.info" ] && [ ! -s "$agent_dir/product.info" ] || fail "the fetch left no empty information file"
info 'VersionNew=101' 'Stamp=7'
original '[OriginalSetup]' 'VersionOriginal=-5'
expect_decision 1 "a negative installed version"
original '[OriginalSetup]' 'VersionOriginal=100' 'Stamp=7' 'ReAskSecondsInterval=3600' "ReAskSecondsLast=$(clock_now)"
expect_decision 2 "the known stamp within the re-ask time"
info 'VersionNew=100' 'Stamp=8'
expect_decision 3 "the same version"
info 'VersionNew=101' 'Stamp=8' 'ValidVersions=99, 100'
expect_decision 4 "a version list with blanks"
head -c 1000 /dev/urandom > "$updates/new.exe"
info 'VersionNew=101' 'Stamp=8' 'ValidVersions=99,100' "DownloadURL_UPDATE=$(winpath "$updates")" \
  'NameOfUpdateFile=new.exe' 'SizeOfUpdateFile=5000'
expect_decision 5 "a file of another size"
expect_log ' X   InfoSize=5000$' "the size test's log"
info 'VersionNew=101' 'Stamp=8' 'ValidVersions=99,100' "DownloadURL_UPDATE=$(winpath "$updates")" \
  'NameOfUpdateFile=sub\new.exe' 'SizeOfUpdateFile=1050'
expect_decision 6 "every test passed"
expect_stamped ReAskSecondsLast
[ "$(ini_value "$agent_dir/product.original" Stamp)" = 8 ] || fail "the stamp of a positive decision"
expect_log ' X PerformAutoUpdate\(\) - START$' "a positive decision runs the update cycle"
# The update file there is no setup of the product: refused in a box.
answer VMsgBox --click='&OK'
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "an update file of no product"
[ ! -e "$agent_dir/new.exe" ] || fail "the refused update file was kept"

# 6. Bad files: binary, empty, huge, values out of range; the window keeps
#    answering while a 100 MB file is fetched, and a huge .original file is
#    neither read nor written.
head -c 65536 /dev/urandom > "$updates/product.info"
expect_decision 3 "a binary information file"
: > "$updates/product.info"
expect_decision 0 "an empty information file"
{ printf '[NewSetup]\r\nVersionNew=999\r\n'; head -c 100000000 /dev/zero; } > "$updates/product.info"
n=$(checks)
ctl --agent=Agent.exe check || fail "agentctl check"
ctl --agent=Agent.exe get AgentState > "$scratch/state.txt" || fail "no answer during the fetch of a huge file"
wait_checks $((n + 1)) 60 || fail "the huge information file stalled the check"
[ "$(last_decision)" = '3 - New version is not higher then old version' ] || fail "huge file: $(last_decision)"
[ "$(stat -c %s "$agent_dir/product.info")" = "$(stat -c %s "$updates/product.info")" ] || fail "huge file copy"
rm -f "$updates/product.info" "$agent_dir/product.info"
info 'VersionNew=101' 'Stamp=9'
{ printf '[OriginalSetup]\r\nVersionOriginal=100\r\n'; head -c 5000000 /dev/zero | tr '\0' ';'; } > "$agent_dir/product.original"
cp "$agent_dir/product.original" "$scratch/huge.original"
expect_decision 1 "a huge .original file reads as defaults"
cmp -s "$agent_dir/product.original" "$scratch/huge.original" || fail "a huge .original file was written"
original '[OriginalSetup]' 'VersionOriginal=99999999999999999999' 'ProbeSecondsInterval=x' 'ReAskSecondsInterval=-1'
expect_decision 1 "a version beyond 64 bits"
stop_copy
echo "agent_checks: ok"
