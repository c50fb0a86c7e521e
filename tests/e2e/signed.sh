#!/usr/bin/env bash
# Authenticode-signed setups, as every real setup is shipped: signed with
# osslsigncode and a throw-away certificate made here, the signature verifies,
# and the setup still passes its checksum, extracts and runs to the engine,
# because the package is found through the end offset at 248..255 and not at
# the end of the file, where the signature now lies. A byte changed in the
# package breaks both the signature and the checksum.
. "$(dirname "$0")/lib.sh"

mkdir -p "$scratch/app" "$scratch/disk"
head -c 300000 /dev/urandom > "$scratch/app/data.bin"
head -c 300000 /dev/urandom > "$scratch/app/data2.bin"
make_test_signer
stored_end() { "$STUBPACK" inspect --json "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["storedEnd"])'; }
run_installs() {  # run_installs SETUP WHAT: runs hidden; the engine installs the files
  rm -f "$log"; rm -rf "$scratch/installed"
  wine_quiet "$1" /hide; local rc=$?
  [ "$rc" = 0 ] || fail "$2: exit code $rc"
  cmp -s "$scratch/app/data2.bin" "$scratch/installed/data2.bin" || fail "$2: files not installed"
}

# 1. An ordinary setup with all three header records.
engine_ini ExitCode=0
setup "$scratch/setup.exe" --WebUrl=http://127.0.0.1/ --WebFileName=full.exe
unsigned=$(stat -c %s "$scratch/setup.exe")
sign_setup "$scratch/setup.exe"
signature_ok "$scratch/setup.exe" || fail "osslsigncode verify refuses the signed setup"
[ "$(stat -c %s "$scratch/setup.exe")" -gt "$unsigned" ] || fail "no signature appended"
[ "$(stored_end "$scratch/setup.exe")" = "$unsigned" ] || fail "the end offset moved when signing"
"$STUBPACK" verify "$scratch/setup.exe" >/dev/null || fail "stubpack verify refuses the signed setup"
"$STUBPACK" inspect "$scratch/setup.exe" > "$scratch/inspect.txt"
expect_grep "$scratch/inspect.txt" 'computed [0-9]+: holds' "inspect: the checksum of the signed setup holds"
run_installs "$scratch/setup.exe" "signed setup"
tr -d '\r' < "$log" > "$log.txt"
expect_grep "$log.txt" '^command /hide /TH_ID=_[0-9]+ /OriginExe="Z:\\.*\\setup\.exe"' "engine started by the signed setup"

# 2. A multi-disk set whose setup file is signed (the disk files carry no stub).
disk_size=$(( $(stat -c %s "$E2E_BIN/stub.exe") + $(stat -c %s "$E2E_BIN/Engine.exe") + 10000 ))
setup "$scratch/disk/setup.exe" --DiskSize=$disk_size --Level=0
[ -f "$scratch/disk/setup.exe.002" ] || fail "no disk files"
sign_setup "$scratch/disk/setup.exe"
signature_ok "$scratch/disk/setup.exe" || fail "osslsigncode verify refuses the signed multi-disk setup"
"$STUBPACK" verify "$scratch/disk/setup.exe" >/dev/null || fail "stubpack verify refuses the signed set"
run_installs "$scratch/disk/setup.exe" "signed multi-disk setup"

# 3. A changed byte in the signed package: the signature and the checksum
#    both refuse it; the bad-checksum box, no engine.
cp "$scratch/setup.exe" "$scratch/bad.exe"
printf '\x55' | dd of="$scratch/bad.exe" bs=1 seek=$(( unsigned - 2000 )) conv=notrunc 2>/dev/null
signature_ok "$scratch/bad.exe" && fail "osslsigncode verify accepts a changed setup"
"$STUBPACK" verify "$scratch/bad.exe" >/dev/null && fail "stubpack verify accepts a changed setup"
refused_setup "$scratch/bad.exe" 'Bad CRC!'
echo "signed: ok"
