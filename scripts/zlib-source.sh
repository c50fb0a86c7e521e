#!/usr/bin/env bash
# Debian's zlib source, unpacked once into a cache folder that the build trees
# share: the stub's inflate is compiled from it with the stub's own flags
# (cmake/Zlib.cmake). apt-get source fetches it from Debian's archive through
# the machine's deb-src entries (scripts/install-deps.sh makes them).
#   scripts/zlib-source.sh CACHE   prints the folder that holds inflate.c
set -euo pipefail
cache=$1
unpacked() { compgen -G "$cache/zlib-*/inflate.c" | head -n 1 | xargs -r dirname; }
if [ -z "$(unpacked)" ]; then
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/fetch.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # Newest first, as apt-get source would pick; an archive can list a
  # version whose files it no longer serves, so older ones are tried too.
  for version in $(apt-cache showsrc zlib | sed -n 's/^Version: //p' | sort -Vru); do
    if (cd "$work" && apt-get source -qq "zlib=$version" >&2); then
      mv "$work"/zlib-*/ "$cache/" 2>/dev/null || true  # a parallel configure may have been faster
      break
    fi
  done
fi
[ -n "$(unpacked)" ] || { echo "zlib-source.sh: apt-get source zlib failed (deb-src entries: scripts/install-deps.sh)" >&2; exit 1; }
unpacked
