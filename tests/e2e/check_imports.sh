#!/usr/bin/env bash
# Fails when an executable statically imports a library that is not one of
# the system's known DLLs. Windows resolves any other import by searching the
# program's own folder first, so a copy planted beside a downloaded setup
# would run inside it; such libraries must be bound at run time from the
# system folder instead.
#   check_imports.sh OBJDUMP EXE...
set -u
objdump=$1; shift
# Known DLLs of every Windows from 7 on.
known='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|msvcrt|comdlg32|shlwapi|imm32|rpcrt4|sechost|ws2_32)\.dll$'
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$dlls" ] || { echo "$exe: no imports found"; status=1; continue; }
  bad=$(echo "$dlls" | grep -v -E "$known")
  echo "$(basename "$exe") imports: $(echo $dlls)"
  if [ -n "$bad" ]; then echo "$(basename "$exe"): imports libraries that are not known DLLs: $(echo $bad)"; status=1; fi
done
exit $status
