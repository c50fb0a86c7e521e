#!/usr/bin/env bash
# Places that someone else can prepare, under Wine: a work folder (in the
# shared temporary folder, with a name anyone can work out) that holds a
# link, or is one, leading to files elsewhere; a temporary folder whose path
# has a blank, where an unquoted program path would start "C:\My.exe"
# instead of the engine; and an agent in a folder whose name converts to a
# double quote in the command interpreter's code page, which would break
# the quoting of the self-deleting batch file.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/agent_lib.sh"
victim="$scratch/victim"
spaced="$WINEPREFIX/drive_c/My Temp" planted="$WINEPREFIX/drive_c/My.exe"
trap 'copy_runs && "$WINE_RUN" wineserver -k; rm -rf "$spaced" "$planted" "$WINEPREFIX/drive_c/dummyapp.log" "${work:-}";
      wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT

mkdir -p "$scratch/app" "$victim" "$temp_unix"
head -c 100000 /dev/urandom > "$scratch/app/data.bin"
engine_ini ExitCode=0
setup "$scratch/setup.exe"
touch -d '2024-01-02 03:04:06' "$scratch/setup.exe"
work="$temp_unix/SETUP_$(dos_time "$scratch/setup.exe")"
victim_intact() {
  for f in a.txt keep/b.txt; do [ -f "$victim/$f" ] || fail "$1: $f outside the work folder was deleted"; done
}
plant_victim() { mkdir -p "$victim/keep"; echo a > "$victim/a.txt"; echo b > "$victim/keep/b.txt"; }

# 1. A link inside the work folder: the setup empties and removes its work
#    folder without entering the link; what it leads to stays.
plant_victim
rm -rf "$work"; mkdir -p "$work"
ln -s "$victim" "$work/link"
rm -f "$log"
timeout 120 "$WINE_RUN" "$scratch/setup.exe" /hide 2>/dev/null || fail "the setup beside a link failed"
[ -e "$log" ] || fail "the engine did not run"
victim_intact "a link inside the work folder"
rm -rf "$work"

# 2. The work folder itself is a link: not used; the folder box, no engine,
#    nothing written where the link leads.
ln -s "$victim" "$work"
refused_setup "$scratch/setup.exe" 'Unable to create Directory!'
victim_intact "a linked work folder"
[ ! -e "$victim/Engine.exe" ] || fail "files were extracted where the link leads"
rm -f "$work"

# 3. A temporary folder with a blank in its path: the engine starts by its
#    full path; "C:\My.exe", which an unquoted command line would start
#    first, does not.
mkdir -p "$spaced"
cp "$E2E_BIN/dummyapp.exe" "$planted"
printf '@set TMP=C:\\My Temp\r\n@set TEMP=C:\\My Temp\r\n@start /wait "" "%s" /hide\r\n' \
  "$(winpath "$scratch/setup.exe")" > "$scratch/run.bat"
start_tracev
rm -f "$log"
timeout 120 "$WINE_RUN" cmd /c "$(winpath "$scratch/run.bat")" >/dev/null 2>&1 || fail "the setup in a folder with a blank did not end"
stop_tracev
[ ! -e "$WINEPREFIX/drive_c/dummyapp.log" ] || fail "C:\\My.exe was started in place of the engine"
[ -e "$log" ] || fail "the engine did not start from a folder with a blank"
expect_grep "$scratch/trace.txt" '==== Engine program >>C:\\My Temp\\SETUP_[0-9]+\\Engine\.exe<<' "the engine's full path"
expect_grep "$scratch/trace.txt" '==== WinExec\(Engine\.exe\) >>C:\\My Temp\\SETUP_[0-9]+\\Engine\.exe /hide /TH_ID=' \
  "the specified command line, unquoted"

# 4. An agent in a folder named with curly quotes, which the command
#    interpreter's code page turns into '"': no batch file is written (its
#    quoting would break, and "& calc" would run); the transient copy is
#    left for the system's next start to delete.
agent_dir="$scratch/My “X” & calc" agent_log="$scratch/My “X” & calc/X_Agent.log"
mkdir -p "$agent_dir"
make_agent
original '[OriginalSetup]' 'ProbeSecondsInterval=-1'
rm -f "$temp_unix/_DEL_ME_.BAT"
start_tracev
run_agent
wait_for 20 copy_runs || fail "no transient copy in the folder with curly quotes"
ctl --agent=Agent.exe set Lifetime 0 >/dev/null
wait_for 30 eval '! copy_runs' || fail "the transient copy did not end"
sleep 2
stop_tracev
[ ! -e "$temp_unix/_DEL_ME_.BAT" ] || fail "a batch file was written for a path it cannot quote"
# The trace holds the path in the ANSI code page: bytes, not UTF-8.
LC_ALL=C grep -aqE 'DeleteMySelf: no batch file for .*X_Agent\.exe; left to the next start: yes' "$scratch/trace.txt" ||
  fail "the deletion is not left to the system's next start"
[ -e "$agent_dir/X_Agent.exe" ] || fail "the transient copy went without its deletion being scheduled"
wine_quiet reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations |
  grep -q 'X_Agent.exe' || fail "no deletion of the copy is pending"
wine_quiet reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations /f >/dev/null
echo "hostile_places: ok"
