#!/usr/bin/env bash
# The plain agent and its transient copy, the real stub.exe as agent: the
# first start makes "X_" + its name and starts it hidden; later starts post
# their switches to the running copy (/STOP=, /WM_MSG=, /TEST=); the copy's
# lifetime ends it and it deletes its own file; a restarted agent's override
# list reaches the copy; garbage switches and messages are shrugged off.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/agent_lib.sh"

updates="$scratch/updates"
mkdir -p "$updates"
make_agent --AgentUrl="$(winpath "$updates")"
original '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=100' 'ProgramName=Demo' \
  '[AutoUpdate]' 's21=Nothing new for PROG_NAME.' 's22=Check PROG_NAME' 's23=, on the web' 's24=, now?'
printf '[NewSetup]\r\nVersionNew=100\r\n' > "$updates/product.info"

# 1. No arguments: the copy is made beside the agent and started; the plain
#    agent ends at once and does not wait for it.
run_agent; rc=$?
[ "$rc" = 0 ] || fail "plain agent exit code $rc"
cmp -s "$agent_dir/Agent.exe" "$agent_dir/X_Agent.exe" || fail "no copy X_Agent.exe beside the agent"
wait_for 20 copy_runs || fail "the copy's window did not come"
ctl --agent=Agent.exe query > "$scratch/query.txt" || fail "agentctl query: $(cat "$scratch/query.txt")"
expect_grep "$scratch/query.txt" '^VersionOriginal=100$' "type 4 answers the .original file"
expect_grep "$scratch/query.txt" '^ProbeSecondsInterval=-1$' "type 8"
expect_grep "$scratch/query.txt" '^AgentState=0$' "type 7"

# 2. A second start while the copy runs: no new copy; /WM_MSG= registers a
#    client, which receives 50 with the copy's window and 51 with 1125.
# (A listener writes straight into its file: a pipe would hold its lines back.)
"$WINE_RUN" "$AGENTCTL" listen --passive --count=2 --timeout=20000 2>/dev/null > "$scratch/client.raw" &
listener=$!
wait_for 20 grep -q '^client ' "$scratch/client.raw" || fail "no passive listener"
client=$(tr -d '\r' < "$scratch/client.raw" | sed -n 's/^client //p')
run_agent "/WM_MSG=$client"
wait "$listener" || fail "the listener ended with $?"
tr -d '\r' < "$scratch/client.raw" > "$scratch/client.txt"
expect_grep "$scratch/client.txt" '^50 [1-9][0-9]*$' "notification 50 with the copy's window"
expect_grep "$scratch/client.txt" '^51 1125$' "notification 51 with wm_AgentMsg"
[ "$(log_lines 'Create X_ File')" = 1 ] || fail "a second start made another copy"
expect_log 'PostProcessMessage\(wm_LocalMsg\) to: .*X_Agent\.exe - :'"$client"':' "the /WM_MSG= hand-over"

# 3. Garbage: switches, override lists and messages of any type and value
#    from any program; the copy answers as before and wrote no other key.
before=$(cat "$agent_dir/product.original")
run_agent /WM_MSG=x:y:z /TRANSIENTx=garbage '/STOP=-5' /TEST=abc
for m in "0 0" "3 -1" "6 7" "16 99" "26 1" "33 5" "1124 0" "1125 1" "4294967295 -9223372036854775808" \
         "-1 -1" "9999999 123"; do
  ctl --agent=Agent.exe send $m >/dev/null || fail "agent message $m got no answer"
done
[ "$(ctl --agent=Agent.exe get VersionOriginal)" = "VersionOriginal=100" ] || fail "the copy changed after garbage"
[ "$(cat "$agent_dir/product.original")" = "$before" ] || fail "garbage messages wrote into the .original file"

# 4. A client registered through agentctl follows a check (40 1, 40 2) and
#    the end of the copy's loop (43); /STOP=0 ends the copy at its next tick,
#    and the copy deletes its own file.
"$WINE_RUN" "$AGENTCTL" --agent=Agent.exe listen --timeout=40000 2>/dev/null > "$scratch/notes.raw" &
listener=$!
wait_for 20 grep -q '^51 1125' "$scratch/notes.raw" || fail "agentctl listen did not register"
ctl --agent=Agent.exe check || fail "agentctl check"
wait_checks 1 20 || fail "message 31 started no check"
run_agent /STOP=0
wait_for 30 copy_gone || fail "/STOP=0 did not end the copy, or it did not delete itself"
wait "$listener"
tr -d '\r' < "$scratch/notes.raw" > "$scratch/notes.txt"
[ "$(grep -vE '^5[01] ' "$scratch/notes.txt" | tr '\n' ' ')" = "40 1 40 2 43 0 " ] ||
  { cat "$scratch/notes.txt"; fail "notifications"; }
expect_log ' X DeleteMySelf$' "the copy deletes itself"

# 5. /TEST=2 while no copy runs: the copy is made and awaited, asks first
#    (the user says Yes), checks as the user's check and reports in a box;
#    then its lifetime of 2 ends it.
rm -f "$agent_log"
run_agent /TEST=2
answer VMsgBox --click='&Yes'
expect_grep "$scratch/bot.out" '^caption=Confirm$' "the question before the user's check"
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=Check Demo, now\?$' "s22 + s24 with PROG_NAME; no s23 for a local folder"
answer VMsgBox --click='&OK'
expect_grep "$scratch/bot.out" '^caption=Attention$' "the report of a check that found nothing"
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=Nothing new for PROG_NAME\.$' "s21 as it stands"
[ "$(last_decision)" = '3 - New version is not higher then old version' ] || fail "decision $(last_decision)"
expect_log 'PostProcessMessage\(wm_AgentMsg\) to: .* - AU_PerformUpdateCycle \(2\)$' "the /TEST= hand-over"
wait_for 30 copy_gone || fail "the copy made for /TEST=2 did not end by itself"

# 6. A restarted agent hands its override list on: ask before every check.
#    The list reaches the copy, whose first check asks; No declines it.
original '[OriginalSetup]' 'ProbeSecondsInterval=0' 'VersionOriginal=100' '[AutoUpdate]' 's22=Check?'
rm -f "$agent_log"
run_agent '/TRANSIENT=|1|255|255|255|255|255|255|255|' /DELAY=0
answer VMsgBox --key=N
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=Check\?$' "the ask-before-check override in the copy"
expect_log 'WinExec: .*X_Agent\.exe /TRANSIENTx=\|1\|255\|255\|255\|255\|255\|255\|255\| /SleepX=0$' \
  "the copy's command line"
sleep 2
[ "$(checks)" = 0 ] || fail "a declined check ran"

# 7. A lifetime of 3 ticks set by message 30: the copy quits at the fourth
#    tick, so it still runs after two seconds, and then ends by itself.
ctl --agent=Agent.exe set Lifetime 3 || fail "agentctl set Lifetime"
sleep 2
copy_runs || fail "a lifetime of 3 ticks ended the copy within 2 s"
wait_for 20 copy_gone || fail "a lifetime of 3 ticks did not end the copy"
echo "agent_handover: ok"
