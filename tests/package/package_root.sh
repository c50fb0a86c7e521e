#!/usr/bin/env bash
# The Debian package as a new user gets it. CPack makes it from the three
# build trees; dpkg installs it into a fresh root whose package database
# holds only what it depends on, copied from this Debian system, so that its
# Depends are checked against Debian's own versions. Then the installed
# stubpack alone, with neither source nor build tree in reach: its version
# and its stubs, a moved copy of the installation, and setups of an
# application tree built with the installed stub and engine (Bits=32 and
# 64), inspected, verified and extracted. The zip for Windows authors is made
# too and its layout checked.
#   package_root.sh HOST_TREE ROOT
# The installed root stays in ROOT for the scenario of a real application.
set -u
HOST_TREE=${1:?host build tree}
ROOT=${2:?root folder}
fail() { echo "FAIL: $*"; exit 1; }
work="$ROOT.work"
rm -rf "$ROOT" "$work"
mkdir -p "$work"

# 1. The packages.
cpack --config "$HOST_TREE/CPackConfig.cmake" -G "DEB;ZIP" -B "$work" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not make the packages"; }
deb=$(ls "$work"/setupstub_*.deb 2>/dev/null | head -n 1)
zip=$(ls "$work"/setupstub-*-windows.zip 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$zip" ] || { ls "$work"; fail "no .deb or no .zip"; }
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
needed=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ |(].*//')
for lib in libc6 zlib1g libstdc++6; do
  echo "$needed" | grep -qxF "$lib" || fail "Depends does not name $lib: $depends"
done
python3 - "$zip" "$version" <<'EOF' || fail "the Windows zip's layout"
import sys, zipfile
top = f"setupstub-{sys.argv[2]}-windows/"
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = {top + "bin/stubpack.exe", top + "share/doc/setupstub/README.md"}
for bits in ("win32", "win64"):
    want |= {f"{top}share/setupstub/{bits}/{p}" for p in ("stub.exe", "Engine.exe", "tracev.exe", "agentctl.exe", "stubpack.exe")}
assert want <= names, sorted(want - names)
assert not any(n.endswith("/stubpack") for n in names), "a Linux program in the Windows zip"
EOF

# 2. A fresh root with a database of the dependencies alone, and the install.
admin="$ROOT/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates"
: > "$admin/status"
arch=$(dpkg --print-architecture)
for dep in $needed; do
  dpkg-query -s "$dep:$arch" >> "$admin/status" 2>/dev/null || dpkg-query -s "$dep" >> "$admin/status" ||
    fail "this system lacks $dep, which the package depends on"
  echo >> "$admin/status"
done
dpkg --root="$ROOT" --force-not-root --log=/dev/null -i "$deb" > "$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg could not install the package into a fresh root"; }
dpkg --root="$ROOT" -s setupstub | grep -q '^Status: install ok installed' || fail "dpkg does not count it installed"
dpkg --root="$ROOT" -L setupstub > "$work/files.txt"
for f in /usr/bin/stubpack /usr/share/man/man1/stubpack.1.gz /usr/share/doc/setupstub/README.md \
         /usr/share/setupstub/win32/stub.exe /usr/share/setupstub/win64/stub.exe; do
  grep -qx "$f" "$work/files.txt" || fail "the package has no $f"
done
for bits in win32 win64; do
  for p in stub.exe Engine.exe tracev.exe agentctl.exe stubpack.exe; do
    file "$ROOT/usr/share/setupstub/$bits/$p" | grep -q "PE32.*(GUI)\|PE32.*(console)" || fail "$bits/$p is no Windows program"
  done
done
zcat "$ROOT/usr/share/man/man1/stubpack.1.gz" | grep -q '^\.TH STUBPACK 1' || fail "no manual page"

# 3. The installed stubpack alone: no source tree, no build tree, a bare PATH.
run() { env -i PATH=/usr/bin:/bin HOME="$work" "$@"; }
SP="$ROOT/usr/bin/stubpack"
run "$SP" --version > "$work/version.txt" || fail "stubpack --version"
grep -qx "stubpack $version" "$work/version.txt" || { cat "$work/version.txt"; fail "stubpack --version is not the package's $version"; }
for bits in 32 64; do
  grep -qE "^$bits-bit stub: version $version, build id [0-9a-f]{8}, $ROOT/usr/share/setupstub/win$bits/stub.exe\$" \
    "$work/version.txt" || { cat "$work/version.txt"; fail "--version does not tell the installed $bits-bit stub"; }
done

cd "$work" || fail "no work folder"
mkdir -p app/bin app/share/doc out
printf 'program' > app/bin/tool.exe
printf 'notes' > app/share/doc/notes.txt
printf '[Engine]\r\nInstallDir=C:\\Program Files\\Tool\r\n' > engine.ini
printf '[Setup]\nOutput=out/setup.exe\nFiles=app\nScripts=engine.ini\n' > project.ini
installed_setup() {  # installed_setup STUBPACK BITS: build, inspect, verify, extract with one installation
  local sp=$1 bits=$2 suite
  suite="$(dirname "$(dirname "$1")")/share/setupstub/win$bits"
  rm -rf out/* x
  run "$sp" build project.ini --Bits="$bits" > build.txt || { cat build.txt; fail "installed stubpack build, Bits=$bits"; }
  run "$sp" inspect --json out/setup.exe > inspect.json || fail "installed stubpack inspect"
  python3 - inspect.json "$bits" <<'EOF' || fail "the $bits-bit setup of the installed stubpack"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["bits"] == int(sys.argv[2]), r["bits"]
names = [c["name"] for c in r["chunks"]]
assert names == ["Engine.exe*", "engine.ini", "00000#bin\\tool.exe", "00001#share\\doc\\notes.txt"], names
EOF
  run "$sp" verify out/setup.exe > verify.txt || { cat verify.txt; fail "installed stubpack verify"; }
  run "$sp" extract out/setup.exe x > /dev/null || fail "installed stubpack extract"
  cmp -s x/Engine.exe "$suite/Engine.exe" || fail "the setup does not carry the installed $bits-bit engine"
  # The image behind the end offset at 248..255, which the build fills in.
  cmp -s <(head -c 8192 out/setup.exe | tail -c +257) <(head -c 8192 "$suite/stub.exe" | tail -c +257) ||
    fail "the setup is not of the installed $bits-bit stub"
}
installed_setup "$SP" 32
installed_setup "$SP" 64
run "$SP" build project.ini --Bits=16 > bad.txt 2>&1 && fail "Bits=16 accepted"
grep -q 'Bits: 32 or 64' bad.txt || fail "Bits=16: $(cat bad.txt)"

# 4. Moved elsewhere, the installation still finds its own stubs.
cp -a "$ROOT/usr" moved
run moved/bin/stubpack --version | grep -q "^32-bit stub: .*, $work/moved/share/setupstub/win32/stub.exe\$" ||
  fail "a moved installation does not find its stubs"
installed_setup "$work/moved/bin/stubpack" 32
echo "package_root: ok ($deb)"
