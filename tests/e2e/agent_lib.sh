# Helpers of the agent scenarios (sourced after lib.sh): a plain agent that
# stubpack writes, its stub log, agentctl, the clock in the agent's units, and
# a clean end of every transient copy, also when a check fails.
AGENTCTL="$E2E_BIN/agentctl.exe"
agent_dir="$scratch/product"
agent_log="$agent_dir/X_Agent.log"
mkdir -p "$agent_dir"

# make_agent [--Key=value...]: the plain agent Agent.exe in $agent_dir, as
# "stubpack agent" writes it from the product's setup.
make_agent() {
  make_pkg "$scratch/setup.exe" --InfoFile=product.info --AgentExe=Agent.exe --MakeAgent=1 --StubLogBit=1 "$@"
  "$STUBPACK" agent "$scratch/setup.exe" "$agent_dir/Agent.exe" >/dev/null || fail "stubpack agent"
  rm -f "$scratch/setup.exe"
}
# The copy a start makes inherits the handles: never a pipe of the scenario.
run_agent() { "$WINE_RUN" "$agent_dir/Agent.exe" "$@" >/dev/null 2>&1; }
ctl() { "$WINE_RUN" "$AGENTCTL" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
copy_runs() { ctl --agent=Agent.exe get AgentState >/dev/null; }
copy_gone() { [ ! -e "$agent_dir/X_Agent.exe" ] && ! copy_runs; }
log_lines() { [ -f "$agent_log" ] && tr -d '\r' < "$agent_log" | grep -cE -- "$1"; }
checks() { log_lines 'GetOkToPerformAU = ' || true; }
has_checks() { [ "$(checks)" -ge "$1" ]; }
# wait_checks N SECONDS: until the log holds N decisions.
wait_checks() { wait_for "$2" has_checks "$1"; }
expect_log() {  # expect_log REGEX WHAT: a line of the stub log (CR LF lines)
  [ "$(log_lines "$1")" -gt 0 ] 2>/dev/null || { tr -d '\r' < "$agent_log" 2>/dev/null; fail "$2"; }
}
last_decision() { tr -d '\r' < "$agent_log" | sed -n 's/.*GetOkToPerformAU = //p' | tail -1; }
# check: a check on request (type 31); prints its decision.
check() {
  local n; n=$(checks)
  ctl --agent=Agent.exe check || fail "agentctl check"
  wait_checks $((n + 1)) 30 || fail "message 31 started no check"
  last_decision
}
expect_decision() {  # expect_decision CODE WHAT
  local got; got=$(check)
  [ "${got%% *}" = "$1" ] || fail "$2: decision $got, not $1"
}

# The cycles a positive decision runs (Update or Inform): begin starts a
# check on request and remembers how many cycles had ended.
ended() { log_lines "PerformAuto$1\\(\\) - END" || true; }
has_ended() { [ "$(ended "$1")" -ge "$2" ]; }
begin() { n_end=$(ended "$1"); ctl --agent=Agent.exe check >/dev/null || fail "agentctl check"; }
expect_end() {  # expect_end Update|Inform RESULT WHAT
  wait_for 60 has_ended "$1" $((n_end + 1)) || { tr -d '\r' < "$agent_log" | tail -20; fail "$3: the cycle did not end"; }
  tr -d '\r' < "$agent_log" | grep -q "PerformAuto$1() - END .*$2\$" || { tr -d '\r' < "$agent_log" | tail -5; fail "$3: not $2"; }
}
version() { ini_value "$agent_dir/product.original" VersionOriginal; }

# Clock seconds of now: local time since 30 December 1899.
clock_now() { python3 -c 'import datetime as d; print(round((d.datetime.now() - d.datetime(1899, 12, 30)).total_seconds()))'; }
original() { printf '%s\r\n' "$@" > "$agent_dir/product.original"; }
ini_value() {  # ini_value FILE KEY
  tr -d '\r' < "$1" | sed -n "s/^$2=//p" | tail -1
}

# Ends the copy through its lifetime and waits until it has deleted itself.
stop_copy() {
  copy_runs && ctl --agent=Agent.exe set Lifetime 0 >/dev/null
  wait_for 30 copy_gone || fail "the transient copy did not end and delete itself"
}
# A failed scenario may leave a copy in a box: end every program of the prefix.
trap 'copy_gone || "$WINE_RUN" wineserver -k; wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT
