#!/usr/bin/env bash
# Setups that the format allows but stubpack does not write by default, run
# by the real stub: a full piece of incompressible data compressed anyway
# (one file and a multi-disk set with its disk prompt), and older, shorter
# trailers behind which the last record ends (real checksum and 1234).
. "$(dirname "$0")/lib.sh"

mkdir -p "$scratch/app"
# One full piece of random data, which zlib can only make longer.
head -c 5242880 /dev/urandom > "$scratch/app/big.bin"
printf 'read me\r\n' > "$scratch/app/readme.txt"
engine_ini ExitCode=0

# finish PID WHAT: waits for the setup's end; a box it shows (a refusal) is
# answered and fails the scenario.
finish() {
  while kill -0 "$1" 2>/dev/null; do
    if bot --class=VMsgBox --timeout=2000 --click='&OK' --gone=10000; then
      wait "$1"; cat "$scratch/bot.out"; fail "$2 showed a box"
    fi
  done
  wait "$1"
}
run_hidden() {  # run_hidden SETUP: to its end, as finish
  "$WINE_RUN" "$1" /hide 2>/dev/null & finish $! "$(basename "$1")"
}
installed_ok() {  # installed_ok WHAT: the engine ran and installed the files
  [ -e "$log" ] || fail "$1: no engine ran"
  cmp -s "$scratch/app/big.bin" "$scratch/installed/big.bin" || fail "$1: big.bin not installed"
  cmp -s "$scratch/app/readme.txt" "$scratch/installed/readme.txt" || fail "$1: readme.txt not installed"
  rm -rf "$scratch/installed"; rm -f "$log"
}
# The largest record of a setup or disk file, as inspect reports it.
largest_record() {
  "$STUBPACK" inspect --json "$1" |
    python3 -c 'import json, sys; print(max(c["recordSize"] for c in json.load(sys.stdin)["chunks"]))'
}
# The largest piece (its data and the longest header) and zlib's bound for it.
piece=$(( 5242880 + 1024 ))
bound=$(( piece + (piece >> 12) + (piece >> 14) + (piece >> 25) + 13 ))

# 1. One file: the compressed 5 MiB piece is longer than any piece.
setup "$scratch/all.exe" --CompressAll=1
record=$(largest_record "$scratch/all.exe")
[ "$record" -gt "$piece" ] && [ "$record" -le "$bound" ] ||
  fail "the compressed piece is $record bytes, not between $piece and $bound"
run_hidden "$scratch/all.exe"; rc=$?
[ "$rc" = 0 ] || fail "exit code $rc of the setup whose pieces are all compressed"
installed_ok "every piece compressed"

# 2. Multi-disk sets whose disk 2 is missing at first: the compressed piece
#    on the setup itself, so that the prompt follows it, and on disk 2 (a
#    disk then holds the largest record with a trailer).
for set in "$(( $(stat -c %s "$scratch/all.exe") - 1 )) setup.exe" "$(( bound + 4 + 74 )) setup.exe.002"; do
  read -r disk_size holder <<< "$set"
  rm -rf "$scratch/disk"; mkdir -p "$scratch/disk"
  setup "$scratch/disk/setup.exe" --CompressAll=1 --DiskSize=$disk_size
  [ -f "$scratch/disk/setup.exe.002" ] || fail "no second disk file with disks of $disk_size bytes"
  [ "$(largest_record "$scratch/disk/$holder")" -gt "$piece" ] || fail "$holder holds no compressed full piece"
  mv "$scratch/disk/setup.exe.002" "$scratch/disk.002"
  "$WINE_RUN" "$scratch/disk/setup.exe" /hide 2>/dev/null & pid=$!
  bot --class=VMsgBox --none
  if ! grep -qF 'Please insert DISK #2 and press OK to continue' "$scratch/bot.out"; then
    cat "$scratch/bot.out"; bot --class=VMsgBox --click='&OK' --gone=10000; wait $pid
    fail "no prompt for disk 2 with disks of $disk_size bytes"
  fi
  mv "$scratch/disk.002" "$scratch/disk/setup.exe.002"
  bot --class=VMsgBox --click='&OK' --gone=10000
  finish $pid "the set of disks of $disk_size bytes"; rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc of the set of disks of $disk_size bytes"
  installed_ok "multi-disk, disks of $disk_size bytes"
done

# 3. Trailers of 68 and 72 bytes right behind the last record, with the
#    file's real checksum and with 1234 (not compared).
setup "$scratch/new.exe"
for length in 68 72; do
  for sum in real 1234; do
    old="$scratch/old$length-$sum.exe"
    python3 "$E2E_SRC/tests/e2e/older_trailer.py" "$scratch/new.exe" "$old" $length $sum
    "$STUBPACK" verify "$old" > "$scratch/verify.out" || { cat "$scratch/verify.out"; fail "verify of $(basename "$old")"; }
    if [ $sum = real ]; then expect_grep "$scratch/verify.out" 'checksum holds' "the real checksum of $(basename "$old")"; fi
    run_hidden "$old"; rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc of $(basename "$old")"
    installed_ok "$(basename "$old")"
  done
done
echo "builder_variants: ok"
