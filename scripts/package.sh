#!/usr/bin/env bash
# Builds the packages in build/package: the Debian package of the whole suite
# (setupstub_<version>_<arch>.deb: bin/stubpack, its manual page, the README,
# and the 32- and 64-bit stubs, engine, trace viewer, agent client and
# stubpack.exe under share/setupstub) and the zip for authors who build on
# Windows (setupstub-<version>-windows.zip). Installs what is missing, builds
# the host, win32 and win64 trees, then runs CPack over all three.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
jobs=$(nproc 2>/dev/null || echo 2)
for preset in host win32 win64; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "=== packages"
rm -f build/package/setupstub[-_]*
cpack --config build/host/CPackConfig.cmake -B build/package
echo "=== built:"
ls -1 build/package/setupstub_*.deb build/package/setupstub-*-windows.zip
echo "Install the Debian package with: sudo apt install ./$(ls build/package/setupstub_*.deb)"
