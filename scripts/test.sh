#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native, sanitizer,
# 32-bit and 64-bit Windows and fuzz trees, runs their ctest suites (the
# Windows ones under Wine, the fuzz ones replaying corpora and regressions)
# and a fuzz smoke. The 64-bit Windows suites run on every host; the 32-bit
# ones wherever the host executes 32-bit code, else only the 32-bit stub's
# static checks, and the output says why.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Clones in other folders share the compiler cache.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
jobs=$(nproc 2>/dev/null || echo 2)
status=0
failed=()
# host first: the Windows scenarios build their setups with its stubpack.
for preset in host asan win32 win64 fuzz; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

suite() {  # suite PRESET [CTEST ARGS...]
  echo "=== $1: tests"
  ctest --preset "$@" || { status=1; failed+=("$1"); }
}
suite host
suite asan
if why=$(bash scripts/host-runs-i386.sh); then
  suite win32
  windows="win32 (32-bit stub.exe, every suite) and win64 (64-bit stub.exe, every suite)"
else
  echo "=== win32: the 32-bit Windows suites were NOT run: $why; only the static checks of the 32-bit stub.exe"
  suite win32 -L static
  windows="win64 (64-bit stub.exe, every suite); win32 static checks only ($why)"
fi
suite win64
suite fuzz
echo "=== fuzz smoke: every target for a few seconds"
bash scripts/fuzz.sh 5 || { status=1; failed+=("fuzz smoke"); }

echo "=== Windows suites run: $windows"
if [ "$status" = 0 ]; then echo "=== all suites passed"; else echo "=== failed: ${failed[*]}"; fi
exit $status
