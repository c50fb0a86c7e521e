#!/usr/bin/env bash
# stubpack.exe under Wine makes a publisher key, builds a keyed setup,
# publishes and verifies through CNG, and openssl takes what CNG made and
# the other way round: the Windows builder's key reads in openssl, its
# signature verifies with openssl, and openssl's signature verifies with it.
#   publication_wine.sh STUBPACK_EXE STUB_EXE
set -u
here=$(cd "$(dirname "$0")" && pwd)
exe=$1
stub=$2
mkdir -p "${STUB_TEST_TMP:-/tmp}"
T=$(mktemp -d "${STUB_TEST_TMP:-/tmp}/publication_wine.XXXXXX") || exit 1
trap 'rm -rf "$T"' EXIT
export WINEDEBUG=-all
fail() { echo "FAIL: $*"; exit 1; }
# expect CODE ARGS...: stubpack.exe ARGS, output in $T/out.txt
expect() {
  local want=$1; shift
  "$here/../../scripts/wine-run.sh" "$exe" "$@" >"$T/out.txt" 2>&1 </dev/null; local rc=$?
  tr -d '\r' < "$T/out.txt" > "$T/out.tmp" && mv "$T/out.tmp" "$T/out.txt"
  [ "$rc" = "$want" ] || { cat "$T/out.txt"; fail "exit code $rc, not $want: stubpack.exe $*"; }
}
cd "$T" || exit 1
cp "$stub" stub.exe
mkdir site

expect 0 keygen publisher
fingerprint=$(openssl pkey -pubin -in publisher.pub -outform DER | openssl dgst -sha256 -r | cut -d' ' -f1)
grep -qx "fingerprint $fingerprint" out.txt || fail "the fingerprint of CNG's key is not openssl's: $(cat out.txt)"
openssl pkey -in publisher.key -pubout | cmp -s - publisher.pub || fail "openssl does not read CNG's private key"
expect 1 keygen publisher

expect 0 build --Stub=stub.exe --Output=keyed.exe --AgentExe=ProdAU.exe --AgentToken=P-1 --InfoFile=product.info \
  --PublisherKey=publisher.pub --Seed=1
expect 0 build --Stub=stub.exe --Output=site/Product-2.exe --AgentExe=ProdAU.exe --AgentToken=P-1 \
  --PublisherKey=publisher.pub --Seed=2
expect 0 inspect keyed.exe
grep -qx "publications: signed by the publisher key with fingerprint $fingerprint" out.txt || fail "inspect: $(cat out.txt)"
printf '[NewSetup]\r\nVersionNew=2\r\nNameOfUpdateFile=Product-2.exe\r\n' > product.info
expect 0 publish --key=publisher.key product.info site
openssl dgst -sha256 -verify publisher.pub -signature site/product.info.sig site/product.info >/dev/null ||
  fail "openssl does not verify CNG's signature"
expect 0 verify --publication=site/product.info keyed.exe
printf 'x' >> site/product.info
expect 1 verify --publication=site/product.info keyed.exe
grep -q 'the signature is not by the publisher key' out.txt || fail "a changed information file: $(cat out.txt)"
openssl dgst -sha256 -sign publisher.key -out site/product.info.sig site/product.info
expect 0 verify --publication=site/product.info keyed.exe
echo "publication_wine: ok"
