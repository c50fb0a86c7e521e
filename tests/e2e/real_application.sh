#!/usr/bin/env bash
# A real application nobody here wrote, shipped as a new user would with the
# installed Debian package alone (PKG_ROOT, from the package_root fixture):
# Wine's own Notepad and Regedit with neighbours of their folder as Debian
# installs them, laid out as an application's tree (bin\, lib\, share\),
# built into a setup by the installed stubpack with the installed stub and
# engine (none named in the project), signed with a throw-away certificate,
# verified, run under Wine, the tree installed as it was, and the installed
# Notepad started and its window found by the UI robot.
. "$(dirname "$0")/lib.sh"
PKG_ROOT=${PKG_ROOT:?the root the package was installed into}
SP="$PKG_ROOT/usr/bin/stubpack"
case "$WINEARCH" in
  win64) bits=64 wine_programs=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows ;;
  *) bits=32 wine_programs=/usr/lib/i386-linux-gnu/wine/i386-windows ;;
esac
target="$WINEPREFIX/drive_c/Program Files/Wine Notepad"
trap 'wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch" "$target"' EXIT

app="$scratch/app"
mkdir -p "$app/bin" "$app/lib" "$app/share/doc/wine" "$scratch/out"
cp "$wine_programs/notepad.exe" "$wine_programs/regedit.exe" "$app/bin/" || fail "no Wine programs in $wine_programs"
cp "$wine_programs/riched20.dll" "$wine_programs/comdlg32.dll" "$app/lib/"
cp /usr/share/doc/wine/copyright /usr/share/doc/wine/README.Debian.gz "$app/share/doc/wine/"
printf '[Engine]\r\nInstallDir=C:\\Program Files\\Wine Notepad\r\nCommandLog=%s\r\n' "$(winpath "$log")" \
  > "$scratch/engine.ini"
cat > "$scratch/notepad.ini" <<EOF
[Setup]
Output=out/NotepadSetup.exe
Bits=$bits
Files=app
Scripts=engine.ini
EOF

# Built and verified with the installed tools alone; no progress line into a log.
env -i PATH=/usr/bin:/bin "$SP" build "$scratch/notepad.ini" > "$scratch/build.txt" 2>&1 ||
  { cat "$scratch/build.txt"; fail "the installed stubpack could not build the setup"; }
grep -q $'\r' "$scratch/build.txt" && fail "a progress line in a log"
setup="$scratch/out/NotepadSetup.exe"
"$SP" inspect --json "$setup" > "$scratch/inspect.json"
python3 - "$scratch/inspect.json" "$bits" <<'EOF' || fail "the setup's pieces"
import json, sys
r = json.load(open(sys.argv[1]))
names = [c["name"] for c in r["chunks"]]
assert r["bits"] == int(sys.argv[2]) and names[0] == "Engine.exe*", (r["bits"], names[:2])
for want in ("bin\\notepad.exe", "bin\\regedit.exe", "lib\\riched20.dll", "share\\doc\\wine\\copyright"):
    assert any(n[5:] == "#" + want for n in names), want
EOF

# Signed as a real setup is shipped; the signature and the package both hold.
make_test_signer
sign_setup "$setup" "Wine Notepad Setup"
signature_ok "$setup" || fail "the signature does not verify"
"$SP" verify "$setup" > "$scratch/verify.txt" || { cat "$scratch/verify.txt"; fail "stubpack verify refuses the signed setup"; }

# Run as a person would: the setup installs the tree as it was.
rm -rf "$target"
wine_quiet "$setup"; rc=$?
[ "$rc" = 0 ] || fail "the setup ended with $rc"
diff -r "$app" "$target" > "$scratch/diff.txt" || { cat "$scratch/diff.txt"; fail "the installed tree differs from the application's"; }
tr -d '\r' < "$log" > "$log.txt"
expect_grep "$log.txt" '^installed C:\\Program Files\\Wine Notepad\\bin\\notepad\.exe$' "the engine's log of the tree"

# The Windows zip's stubpack.exe finds the stubs beside it as well: bin\ of
# the zip under the 32-bit loader, the suite's own win64 folder under the
# 64-bit one (which may run on a host that executes no 32-bit code).
zip=$(ls "$PKG_ROOT.work"/setupstub-*-windows.zip) || fail "no Windows zip beside the package"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$scratch/zip"
top=$(ls -d "$scratch"/zip/setupstub-*-windows)
if [ "$bits" = 32 ]; then winsp="$top/bin/stubpack.exe"; else winsp="$top/share/setupstub/win64/stubpack.exe"; fi
"$WINE_RUN" "$winsp" --version 2>/dev/null | tr -d '\r' > "$scratch/winversion.txt"
for b in 32 64; do
  expect_grep "$scratch/winversion.txt" "^$b-bit stub: version [0-9.]+, build id [0-9a-f]{8}, Z:.*\\\\share\\\\setupstub\\\\win$b\\\\stub\\.exe\$" \
    "the zip's stubpack.exe finds its $b-bit stub"
done

# The installed program runs: its window is found, then closed.
"$WINE_RUN" "$target/bin/notepad.exe" 2>/dev/null & notepad=$!
bot --class=Notepad --timeout=60000 --none || fail "no window of the installed Notepad"
expect_grep "$scratch/bot.out" '^caption=.*Notepad' "the installed Notepad's caption"
bot --class=Notepad --close --gone=10000 || fail "the installed Notepad could not be closed"
wait_for 20 process_ended "$notepad" || fail "the installed Notepad did not end"
echo "real_application: ok ($bits-bit)"
