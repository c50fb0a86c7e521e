#!/usr/bin/env bash
# Set-up and clean-up of the Wine prefix that a test run uses.
#   wine-prefix.sh PREFIX up     make the prefix (once) and start its server
#   wine-prefix.sh PREFIX down   end the prefix's programs and its display
# WINEARCH (win32 or win64) says which Wine makes a new prefix.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=$1
run() { "$here/wine-run.sh" "$@" >/dev/null 2>&1; }
case "${2:-up}" in
  up)
    # Programs left over from an earlier, interrupted run would be found by
    # the process lookups and answer the boxes of this one.
    wineserver -k 2>/dev/null
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      run wineboot -i || { echo "wineboot failed (${WINEARCH:-no WINEARCH}): see '$here/wine-run.sh wineboot -i'" >&2; exit 1; }
      # A crashing program must end, not open a debugger dialog.
      run reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    fi
    # No window manager runs on the test display: a managed window would
    # make every DestroyWindow wait 2 s for a withdrawal nobody confirms.
    run reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    # A scenario killed half-way must not poison the next run: no forced disk
    # prompts, no agent test mode, no work folders of dead setups.
    run reg delete 'HKCU\Software\Halvorn\Vesko\SpanDisk' /v ForcePrompt /f
    run reg delete 'HKCU\Software\Halvorn\Vesko\AutoUpdate' /f
    rm -rf "$WINEPREFIX/drive_c/users/$(whoami)/Temp"/SETUP_*
    run wineboot
    echo "wine prefix ready: $WINEPREFIX${WINEARCH:+ ($WINEARCH)}"
    ;;
  down)
    wineserver -k 2>/dev/null
    "$here/xvfb-ensure.sh" "$WINEPREFIX.xvfb" stop
    ;;
esac
