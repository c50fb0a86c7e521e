#!/usr/bin/env bash
# Signed program files for the signature tests, made with osslsigncode and two
# throw-away certificates:
#   signed_fixtures.sh FOLDER PROGRAM.exe
# writes into FOLDER: agent.exe and update.exe (both signed by signer A; the
# update's bytes differ), other.exe (signer B), unsigned.exe, and changed.exe
# (update.exe with one byte altered after signing).
set -eu
out=$1 program=$2
rm -rf "$out"; mkdir -p "$out"; cd "$out"
certificate() {  # certificate NAME SUBJECT
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$1.key" -out "$1.pem" >/dev/null 2>&1
}
sign() {  # sign CERT IN OUT
  osslsigncode sign -certs "$1.pem" -key "$1.key" -n "Test Product" -in "$2" -out "$3" >/dev/null
}
certificate a "Throw-away Signer A"
certificate b "Throw-away Signer B"
cp "$program" unsigned.exe
cp "$program" newer.exe
printf 'a newer build' >> newer.exe
sign a unsigned.exe agent.exe
sign a newer.exe update.exe
sign b newer.exe other.exe
cp update.exe changed.exe
size=$(stat -c %s newer.exe)
printf '\x55' | dd of=changed.exe bs=1 seek=$((size - 5)) conv=notrunc status=none
rm -f newer.exe ./*.key
echo "signed fixtures in $out"
