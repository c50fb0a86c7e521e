#!/usr/bin/env bash
# Fails when a stub linked without its unwind tables (STUB_DROP_UNWIND_TABLES)
# can still throw: the throw would find no table and end the program. Every
# C++ throw starts in __cxa_throw, __cxa_rethrow or std::rethrow_exception,
# so the linker map's memory map (what --gc-sections kept) shows whether one
# can happen. Such a stub is removed, so that none is shipped.
#   scripts/check-no-throw.sh MAP EXE
kept=$(sed -n '/^Linker script and memory map/,$p' "$1" |
  grep -E '(^|[[:space:]$])(__cxa_throw|__cxa_rethrow|std::rethrow_exception)\b')
if [ -n "$kept" ]; then
  printf '%s\n' "$kept"
  echo "stub.exe can still throw (above): its unwind tables must stay (STUB_DROP_UNWIND_TABLES=OFF)" >&2
  rm -f "$2"
  exit 1
fi
