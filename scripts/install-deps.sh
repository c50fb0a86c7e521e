#!/usr/bin/env bash
# Installs the Debian packages the build and the test suites need, once.
# Idempotent: packages already present are left alone; nothing is fetched
# from anywhere but Debian's own archive.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Native tools, both cross toolchains and both Wines; wine32 needs the i386
# architecture even on hosts that cannot execute it (the 32-bit suites are
# then skipped with a note, the packages do no harm).
packages=(
  build-essential cmake ninja-build ccache pkg-config
  zlib1g-dev libgtest-dev googletest libssl-dev
  mingw-w64 g++-mingw-w64-i686 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine32 wine64 xvfb xauth x11-utils imagemagick
  osslsigncode openssl
  dpkg-dev file
  nginx curl
  clang libclang-rt-14-dev python3
)

# The stub's inflate is built from Debian's zlib source (cmake/Zlib.cmake),
# which apt-get source fetches: that needs deb-src entries, made here from
# the machine's own entries for Debian's archive.
have_zlib_source() { [ -n "$(apt-cache showsrc zlib 2>/dev/null)" ]; }
add_debian_sources() {
  local list=/etc/apt/sources.list.d/debian-src
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[ \t]*deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*\/debian(-security)?\/?([ \t]|\n|$)/ {
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
  done | $SUDO tee "$list.sources" >/dev/null
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's#^deb(\s.*/debian(-security)?/?\s.*)$#deb-src\1#p' "$f"
  done | $SUDO tee "$list.list" >/dev/null
  [ -s "$list.sources" ] || $SUDO rm -f "$list.sources"
  [ -s "$list.list" ] || $SUDO rm -f "$list.list"
}

have_all=1
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || { have_all=0; break; }
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then have_all=0; fi
[ "$have_all" = 1 ] && have_zlib_source && exit 0

if ! have_zlib_source && ! grep -rqsE '^(deb-src\s|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  add_debian_sources
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
# The tests start their own web servers: a package's service (nginx) must not
# be started and left running by the install.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  trap '$SUDO rm -f "$policy"' EXIT
fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}"
