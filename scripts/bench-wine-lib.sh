# What the Wine benchmarks share: the programs, a scratch folder, the prefix
# brought up and down, and one traced run of a setup.
#   . scripts/bench-wine-lib.sh DEFAULT_PRESET [SCRATCH_PARENT]   (after root=)
# The scratch folder goes below SCRATCH_PARENT, else below the build tree.
stubpack=$root/build/host/bin/stubpack
preset=${PRESET:-$1}
bin=$root/build/$preset/bin
for f in "$stubpack" "$bin/stub.exe" "$bin/tracev.exe"; do
  [ -f "$f" ] || { echo "missing $f: build the host and $preset presets first" >&2; exit 2; }
done
export WINEPREFIX=${WINEPREFIX:-$root/build/$preset/wineprefix}
wine_run=$root/scripts/wine-run.sh
scratch_parent=${2:-$root/build/$preset}
mkdir -p "$scratch_parent"
scratch=$(mktemp -d "$scratch_parent/bench.XXXXXX")
tracev_pid=
# The benchmark may add its own step (a server to stop) as bench_cleanup_extra.
bench_cleanup() {
  declare -F bench_cleanup_extra >/dev/null && bench_cleanup_extra
  if [ -n "$tracev_pid" ]; then
    "$wine_run" "$bin/tracev.exe" /quit >/dev/null 2>&1
    wait "$tracev_pid" 2>/dev/null
  fi
  "$root/scripts/wine-prefix.sh" "$WINEPREFIX" down >/dev/null 2>&1
  rm -rf "$scratch"
}
trap bench_cleanup EXIT

# traced_run EXE ARGS...: runs the setup with the trace viewer recording;
# its exit code in $rc and its wall time in $wall_ms.
traced_run() {
  "$root/scripts/wine-prefix.sh" "$WINEPREFIX" up >/dev/null || exit 1
  "$wine_run" "$bin/tracev.exe" "$scratch/trace.txt" >/dev/null 2>&1 &
  tracev_pid=$!
  for _ in $(seq 1 200); do [ -f "$scratch/trace.txt" ] && break; sleep 0.05; done
  [ -f "$scratch/trace.txt" ] || { echo "tracev did not start" >&2; exit 1; }
  local start; start=$(date +%s%N)
  "$wine_run" "$@" >/dev/null 2>&1
  rc=$?
  wall_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  "$wine_run" "$bin/tracev.exe" /quit >/dev/null 2>&1
  wait "$tracev_pid" 2>/dev/null
  tracev_pid=
  tr -d '\r' < "$scratch/trace.txt" > "$scratch/trace.lf"
}
# trace_ms NAME: the milliseconds of the trace's last "NAME: N MS" line.
trace_ms() {
  local ms; ms=$(sed -nE "s/.*$1: ([0-9]+) MS.*/\\1/p" "$scratch/trace.lf" | tail -n 1)
  [ -n "$ms" ] || { echo "no $1 line in the trace" >&2; cat "$scratch/trace.lf" >&2; exit 1; }
  echo "$ms"
}
