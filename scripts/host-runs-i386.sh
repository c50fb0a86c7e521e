#!/usr/bin/env bash
# Exit 0 when this host can run 32-bit Windows programs under Wine; else
# exit 1 and print why. Some kernels refuse every i386 program (the 32-bit
# compatibility mode is off): the 32-bit Wine loader then fails with
# "Exec format error", while 64-bit Wine runs.
set -u
loader=/usr/lib/wine/wine
if [ ! -x "$loader" ]; then
  echo "the 32-bit Wine loader $loader is not installed (package wine32)"
  exit 1
fi
if ! out=$("$loader" --version 2>&1); then
  # The shell's own message ends in the reason ("Exec format error").
  echo "this host does not execute 32-bit x86 code ($loader: ${out##*: })"
  exit 1
fi
exit 0
