#!/usr/bin/env bash
# Fails when a stub linked without its unwind tables (STUB_DROP_UNWIND_TABLES)
# can still throw: the throw would find no table and end the program. Every
# C++ throw starts in libstdc++'s eh_throw.o or eh_ptr.o, so the linker map
# shows whether one can happen.
#   scripts/check-no-throw.sh MAP
if grep -E '^\S+libstdc\+\+\.a\((eh_throw|eh_ptr)\.o\)$' "$1"; then
  echo "stub.exe can still throw (above): its unwind tables must stay (STUB_DROP_UNWIND_TABLES=OFF)" >&2
  exit 1
fi
