#!/usr/bin/env bash
# Extraction rate of the real stub.exe under Wine: a setup of 200 MB (or the
# MB given) of mixed files, half random bytes and half generated text in
# 10 MB files like bench_extract, built WITHOUT an engine so that nothing runs
# after the extraction, run hidden with the trace viewer. The trace's
# "UnCompressTime: N MS" is the extraction alone, without the fixed waits
# around it; it is printed as MB/s of output, next to a native figure if one
# is given (bench_extract's ExtractPackage MB/s).
#   scripts/bench-extract-wine.sh [MB] [NATIVE_MB/s]
# Needs build/host/bin/stubpack and build/$PRESET/bin/{stub,tracev}.exe, PRESET
# win32 (the default) or win64. WINEPREFIX defaults to
# build/$PRESET/wineprefix; it is brought up and down with scripts/wine-prefix.sh.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mb=${1:-200}
native=${2:-}
. "$root/scripts/bench-wine-lib.sh" win32 "${TMPDIR:-/tmp}"

# The data: even files random, odd files lines of words from the small
# vocabulary of bench_extract (compresses about as well as ordinary text).
mkdir -p "$scratch/app"
python3 - "$scratch/app" "$mb" <<'EOF' || exit 1
import os, random, sys
folder, total = sys.argv[1], int(sys.argv[2]) * 1000000
words = ("setup package file the of and install folder engine version update agent a to is in disk "
         "window progress data extract value key name system user program size time text").split()
rng = random.Random(1087210874)
done, i = 0, 0
while done < total:
    size = min(10 << 20, total - done)
    if i % 2:
        lines, length = [], 0
        while length < size:
            line = " ".join(rng.choices(words, k=12)) + (".\r\n" if rng.random() < 0.25 else "\r\n")
            lines.append(line)
            length += len(line)
        data = "".join(lines).encode()[:size]
    else:
        data = os.urandom(size)
    with open(os.path.join(folder, "file%d.%s" % (i, "txt" if i % 2 else "bin")), "wb") as f:
        f.write(data)
    done, i = done + size, i + 1
EOF
bytes=$(cat "$scratch/app"/* | wc -c)

"$stubpack" build --Stub="$bin/stub.exe" --Output="$scratch/setup.exe" --Files="$scratch/app" --Seed=1 >/dev/null ||
  { echo "stubpack could not build the setup" >&2; exit 1; }
rm -rf "$scratch/app"  # the setup holds it all
echo "setup: $bytes bytes of files in $(stat -c %s "$scratch/setup.exe") bytes, no engine"

traced_run "$scratch/setup.exe" /hide
if grep -q 'Extraction failed' "$scratch/trace.lf"; then
  grep 'Extraction failed' "$scratch/trace.lf" >&2
  exit 1
fi
ms=$(trace_ms UnCompressTime) || exit 1
[ "$ms" -gt 0 ] || ms=1

echo "setup under Wine: exit code $rc, whole run $wall_ms ms"
awk -v b="$bytes" -v ms="$ms" -v nat="$native" 'BEGIN {
  wine = b / 1e6 / (ms / 1000)
  printf "stub.exe under Wine   %8.1f MB/s  (UnCompressTime %d ms)\n", wine, ms
  if (nat != "") printf "native ExtractPackage %8.1f MB/s  (Wine / native %.0f %%)\n", nat, 100 * wine / nat
}'
