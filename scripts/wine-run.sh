#!/usr/bin/env bash
# Runs a Windows program under Wine the way the test suites need it: the build
# tree's own prefix (build/<preset>/wineprefix beside bin/), the Wine of the
# tree's width, no debugger pop-ups, and a private Xvfb display when none is set.
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh wine|wineboot|winepath|reg|regedit|winecfg|wineserver [ARGS...]
# The width comes from WINEARCH (win32 or win64) when set, else from the
# prefix once it exists, else from the program's PE header or that of the
# build tree's stub.exe (build/<preset>/bin beside the prefix): a win32 tree runs
# under the 32-bit loader, a win64 tree under the 64-bit one, which also works
# on hosts that cannot execute 32-bit code.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prog=$1; shift

if [ -z "${WINEPREFIX:-}" ]; then
  case "$prog" in
    */bin/*) WINEPREFIX=$(cd "$(dirname "$prog")/.." && pwd)/wineprefix ;;
    *) echo "wine-run.sh: set WINEPREFIX" >&2; exit 2 ;;
  esac
fi
export WINEPREFIX

if [ -z "${WINEARCH:-}" ]; then
  if [ -f "$WINEPREFIX/system.reg" ]; then
    WINEARCH=$(sed -n 's/^#arch=//p' "$WINEPREFIX/system.reg" | head -n 1)
  elif [ -f "$prog" ]; then
    WINEARCH=$(python3 "$here/pe_fixup.py" --width "$prog" 2>/dev/null)
  elif [ -f "$(dirname "$WINEPREFIX")/bin/stub.exe" ]; then
    WINEARCH=$(python3 "$here/pe_fixup.py" --width "$(dirname "$WINEPREFIX")/bin/stub.exe" 2>/dev/null)
  fi
fi
case "${WINEARCH:-}" in
  win32|win64) ;;
  *) echo "wine-run.sh: set WINEARCH to win32 or win64 for $WINEPREFIX" >&2; exit 2 ;;
esac
export WINEARCH
# /usr/bin/wine would pick the 32-bit loader whenever it is installed, even
# for a 64-bit prefix and on hosts that cannot run it.
if [ "$WINEARCH" = win64 ]; then loader=/usr/lib/wine/wine64; else loader=/usr/lib/wine/wine; fi
export WINELOADER=$loader
export WINEDEBUG=${WINEDEBUG:--all}
# A caller's own overrides come after the suite's.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ -z "${DISPLAY:-}" ]; then
  DISPLAY=$("$here/xvfb-ensure.sh" "$WINEPREFIX.xvfb") || exit 2
  export DISPLAY
fi

case "$prog" in
  wine) exec "$loader" "$@" ;;
  wineserver) exec wineserver "$@" ;;
  wineboot|winepath|reg|regedit|winecfg) exec "$loader" "$prog" "$@" ;;
  *) exec "$loader" "$prog" "$@" ;;
esac
