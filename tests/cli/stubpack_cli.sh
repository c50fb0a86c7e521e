#!/usr/bin/env bash
# stubpack as authors use it: build from a project file (and keys on the
# command line), byte-identical rebuilds, inspect in text and JSON, verify of
# sound and damaged files, extract, multi-disk sets, scramble, and the errors
# that must leave no output behind.
#   stubpack_cli.sh STUBPACK
set -u
SP=${1:?stubpack}
mkdir -p "${STUB_TEST_TMP:-/tmp}"
T=$(mktemp -d "${STUB_TEST_TMP:-/tmp}/stubpack_cli.XXXXXX") || exit 1
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# expect CODE COMMAND...: runs it, output in $T/out.txt, checks the exit code
expect() {
  local want=$1; shift
  "$@" >"$T/out.txt" 2>&1; local rc=$?
  [ "$rc" = "$want" ] || { cat "$T/out.txt"; fail "exit code $rc, not $want: $*"; }
}
no_output() {  # no setup and no temporary file left in out/
  [ -z "$(ls -A "$T/out")" ] || { ls -la "$T/out"; fail "output left behind: $1"; }
}

cd "$T" || exit 1
mkdir -p app out
python3 - <<'EOF'
import random
d = bytearray(4096); d[0:2] = b"MZ"; d[256:260] = b"PE\0\0"; d[280:282] = b"\x0b\x01"
d[1000:1079] = b"RAMAT*gan" + b"." * 61 + b"KFAR*saba"
open("stub.exe", "wb").write(d)
d[280:282] = b"\x0b\x02"
open("stub64.exe", "wb").write(d)
r = random.Random(5)
open("app/random.bin", "wb").write(r.randbytes(11_000_000))
open("app/readme.txt", "w").write("hello from the application\n" * 2000)
EOF
printf 'engine' > Engine.exe
printf '[Engine]\nExitCode=3\n' > engine.ini
printf 's0=Demo Setup\nBtnText=OK|Cancel\n' > English.txt
cat > project.ini <<'EOF'
; a demo project
[Setup]
Stub=stub.exe
Output=out/setup.exe
Engine=Engine.exe
EngineArgs=/X
Scripts=engine.ini
Files=app
Languages=English.txt
AgentExe=ProdAU.exe
AgentToken=SECRET-VALUE-1
MakeAgent=1
Seed=11
EOF

# Help and usage.
expect 0 "$SP" --help
grep -q 'DiskSize' "$T/out.txt" || fail "help lists no keys"
expect 2 "$SP" frobnicate
expect 2 "$SP"

# Build, rebuild byte for byte (also with another thread count), inspect.
expect 0 "$SP" build project.ini
cp out/setup.exe first.exe
expect 0 "$SP" build project.ini --Threads=1
cmp -s first.exe out/setup.exe || fail "rebuild with the same seed differs"
[ ! -e out/setup.exe.stubpack-tmp ] || fail "temporary file left"
expect 0 "$SP" inspect out/setup.exe
grep -q '^verdict  *sound$' "$T/out.txt" || fail "inspect verdict"
grep -q 'AgentToken=valid' "$T/out.txt" || fail "token verdict"
grep -q 'SECRET-VALUE' "$T/out.txt" && fail "inspect shows a decoded token"
grep -q 'Engine.exe\*/X' "$T/out.txt" || fail "engine chunk"
grep -q '^executable  *32-bit (PE32, x86)$' "$T/out.txt" || fail "inspect does not say 32-bit"
expect 0 "$SP" inspect --json out/setup.exe
cp "$T/out.txt" setup.json
python3 - setup.json <<'EOF' || fail "inspect --json"
import json, sys
r = json.load(open(sys.argv[1]))
names = [c["name"] for c in r["chunks"]]
assert names[:3] == ["Engine.exe*/X", "engine.ini", "00000#random.bin"], names
assert r["sound"] and r["trailer"]["ChunkCount"] == len(names) and r["trailer"]["TrailerLength"] == 74
assert r["productInfo"]["AgentToken"] == "valid" and r["trailer"]["MakeAgent"] == 1
assert r["bits"] == 32 and r["executable"].startswith("32-bit"), r["executable"]
assert any(c["stored"] for c in r["chunks"]) and not all(c["stored"] for c in r["chunks"])
EOF

# A 64-bit stub takes the same package; inspect says which kind it is.
expect 0 "$SP" build project.ini --Stub=stub64.exe --Output=out/setup64.exe
expect 0 "$SP" verify out/setup64.exe
expect 0 "$SP" inspect out/setup64.exe
grep -q '^executable  *64-bit (PE32+, x64)$' "$T/out.txt" || fail "inspect does not say 64-bit"
expect 0 "$SP" inspect --json out/setup64.exe
grep -q '"bits": 64' "$T/out.txt" || fail "inspect --json does not say 64"
cmp -s <(tail -c +4097 out/setup.exe) <(tail -c +4097 out/setup64.exe) || fail "the 64-bit stub's package differs"

# A folder without subfolders builds the setup it built before folders were
# packed, byte for byte (stored pieces: no zlib version in the figure).
mkdir -p flat
python3 - <<'EOF'
import random
open("flat/b.bin", "wb").write(random.Random(9).randbytes(6_000_000))
open("flat/a.txt", "w").write("flat folder\n" * 100)
open("flat/C.txt", "w").write("upper case sorts first\n")
EOF
touch -d '2024-05-06 07:08:10 UTC' flat/*
expect 0 env TZ=UTC "$SP" build --Stub=stub.exe --Output=out/flat.exe --Files=flat --Seed=5 --Level=0
[ "$(sha256sum < out/flat.exe)" = "cf3b79cbbe1c6f894d8ec6ad97e55aff4606534e681f69586579572f59b80cdb  -" ] ||
  fail "a flat folder no longer builds the same setup"
rm -rf flat out/flat.exe

# An application's tree: every file with its path below the folder, in one
# numbered run; extract writes the pieces into their folders.
mkdir -p tree/bin/plugins tree/share/doc tree/empty
printf 'tool' > tree/bin/tool.exe; printf 'x' > tree/bin/plugins/x.dll
printf 'doc' > tree/share/doc/notes.txt; printf 'top' > tree/README.txt
expect 0 "$SP" build --Stub=stub.exe --Output=out/tree.exe --Files=tree --Engine=Engine.exe
expect 0 "$SP" inspect --json out/tree.exe
python3 - "$T/out.txt" <<'EOF' || fail "piece names of a tree"
import json, sys
names = [c["name"] for c in json.load(open(sys.argv[1]))["chunks"]]
assert names == ["Engine.exe*", "00000#README.txt", "00001#bin\\plugins\\x.dll", "00002#bin\\tool.exe",
                 "00003#share\\doc\\notes.txt"], names
EOF
expect 0 "$SP" extract out/tree.exe xt
[ "$(cat 'xt/00001#bin/plugins/x.dll')$(cat 'xt/00002#bin/tool.exe')$(cat 'xt/00003#share/doc/notes.txt')" = "xtooldoc" ] ||
  fail "tree pieces not extracted into their folders"
printf 'x' > 'tree/share/a|b.txt'
expect 1 "$SP" build --Stub=stub.exe --Output=out/tree.exe --Files=tree
grep -q 'cannot be packed' "$T/out.txt" || fail "a bad name in a subfolder"
rm -rf tree xt out/tree.exe

# Verify and extract a sound setup.
expect 0 "$SP" verify out/setup.exe
expect 0 "$SP" extract out/setup.exe x
cmp -s app/readme.txt "x/00001#readme.txt" || fail "extracted file differs"
cat x/00000#random.bin x/00000#random.bin.00002 x/00000#random.bin.00003 | cmp -s - app/random.bin || fail "pieces differ"
[ -f x/ProdAU.exe ] || fail "no agent program"

# A package that asks for no checksum comparison (PackChecksum 1234) is
# verified without it, and verify says why.
cp out/setup.exe nosum.exe
python3 - nosum.exe <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
end = struct.unpack_from("<I", d, 252)[0]
struct.pack_into("<I", d, end - 74 + 16, 1234)
open(sys.argv[1], "wb").write(d)
EOF
expect 0 "$SP" verify nosum.exe
grep -q 'checksum skipped (PackChecksum 1234)' "$T/out.txt" || fail "verify does not say why the checksum was skipped"

# The plain agent on its own: the same bytes the setup writes (no chunks, the
# agent flag set); a setup without AgentExe has none; a damaged one is named.
expect 0 "$SP" agent out/setup.exe
cmp -s x/ProdAU.exe out/ProdAU.exe || fail "stubpack agent differs from the agent a setup writes"
expect 0 "$SP" agent out/setup.exe agent-copy.exe
cmp -s x/ProdAU.exe agent-copy.exe || fail "stubpack agent OUTPUT"
# An inform file carries the product's stored token, from its setup or its
# agent alike, then two empty fields and the message with its own "|".
printf 'New | improved' > message.txt
expect 0 "$SP" inform out/setup.exe message.txt inform1.txt
expect 0 "$SP" inform agent-copy.exe message.txt inform2.txt
cmp -s inform1.txt inform2.txt || fail "the inform file of the setup and of its agent differ"
grep -qE '^\|[b-x]{20,}\|\|\|New \| improved$' inform1.txt || fail "inform file form: $(cat inform1.txt)"
printf 'MZ' > no-token.exe
expect 1 "$SP" inform no-token.exe message.txt inform3.txt
grep -q 'no product token' "$T/out.txt" || fail "a file without a token"
[ ! -e inform3.txt ] || fail "inform wrote without a token"
expect 2 "$SP" inform out/setup.exe message.txt
rm -f inform1.txt inform2.txt no-token.exe message.txt
expect 0 "$SP" inspect --json out/ProdAU.exe
python3 - "$T/out.txt" <<'EOF' || fail "the agent program's trailer"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["trailer"]["AutoUpdateProg"] == 1 and r["productInfo"]["AgentExe"] == "ProdAU.exe", r["trailer"]
assert r["chunks"] == [], r["chunks"]
EOF
rm out/ProdAU.exe agent-copy.exe
expect 0 "$SP" build project.ini --AgentExe= --MakeAgent=0 --Output=out/noagent.exe
expect 1 "$SP" agent out/noagent.exe;              grep -q 'names no agent program' "$T/out.txt" || fail "no AgentExe"
printf 'MZ' > out/empty.exe
expect 1 "$SP" agent out/empty.exe out/none.exe
[ ! -e out/none.exe ] && [ ! -e out/none.exe.stubpack-tmp ] || fail "a failed agent left output"
expect 2 "$SP" agent
rm -f out/noagent.exe out/empty.exe

# A damaged compressed record: verify names it and its offset; extract stops.
read -r record offset < <(python3 -c '
import json, sys
c = [c for c in json.load(open(sys.argv[1]))["chunks"] if not c["stored"]][0]
print(c["record"], c["offset"])' setup.json)
cp out/setup.exe bad.exe
printf '\x55\x55\x55\x55' | dd of=bad.exe bs=1 seek=$((offset + 12)) conv=notrunc status=none
expect 1 "$SP" verify bad.exe
grep -q "record $record at offset $offset" "$T/out.txt" || fail "verify does not name record $record at $offset"
expect 1 "$SP" extract bad.exe y

# The progress line: on a terminal (a pty from script) a line that counts
# the bytes, erased before the report; none into a pipe or a file, and none
# with --quiet, which reports only errors.
on_pty() { script -qec "$(printf '%q ' "$@")" /dev/null > "$T/pty.txt" 2>&1; }
for cmd in "build project.ini --Output=out/p.exe" "verify out/p.exe" "extract out/p.exe px"; do
  # shellcheck disable=SC2086
  on_pty "$SP" $cmd || fail "$cmd on a terminal"
  grep -qaE $'\r[0-9.,]+ MB of [0-9.,]+ MB \\([0-9]+%\\)' "$T/pty.txt" || { od -c "$T/pty.txt" | head; fail "$cmd: no progress line on a terminal"; }
  grep -qaE $'\r +\r(wrote|sound:|extracted) ' "$T/pty.txt" || { od -c "$T/pty.txt" | head; fail "$cmd: the line is not erased before the report"; }
  # shellcheck disable=SC2086
  "$SP" $cmd > "$T/o.txt" 2> "$T/e.txt" || fail "$cmd into files"
  [ ! -s "$T/e.txt" ] && ! grep -qa $'\r' "$T/o.txt" || fail "$cmd: progress output that is not a terminal"
  # shellcheck disable=SC2086
  on_pty "$SP" $cmd --quiet || fail "$cmd --quiet"
  [ ! -s "$T/pty.txt" ] || { od -c "$T/pty.txt" | head; fail "$cmd --quiet printed"; }
done
expect 1 "$SP" verify --quiet bad.exe
grep -q "damaged" "$T/out.txt" || fail "--quiet hides an error"
rm -rf px out/p.exe

# Multi-disk: three files, each within the disk size; a missing disk is bad.
expect 0 "$SP" build project.ini --DiskSize=5300000 --Output=out/md.exe
[ -f out/md.exe.002 ] && [ -f out/md.exe.003 ] || fail "no disk files"
for f in out/md.exe*; do [ "$(stat -c %s "$f")" -le 5300000 ] || fail "$f is larger than the disk size"; done
expect 0 "$SP" verify out/md.exe
expect 0 "$SP" inspect out/md.exe.002
grep -q 'disk 2 of a set' "$T/out.txt" || fail "disk file kind"
expect 0 "$SP" extract out/md.exe z
cat z/00000#random.bin z/00000#random.bin.00002 z/00000#random.bin.00003 | cmp -s - app/random.bin || fail "multi-disk pieces differ"
mv out/md.exe.002 md.002
expect 1 "$SP" verify out/md.exe
grep -q 'disk 2 was not found' "$T/out.txt" || fail "missing disk not named"
rm -f out/* md.002

# An installed layout: stubpack in bin/, the stubs and engines in
# share/setupstub/win32 and win64. Stub= and Engine= may be left out, Bits=
# picks the stub and engine, a setup without files carries no engine,
# --version tells the stubs, and a moved installation still finds its own.
mkdir -p inst/bin inst/share/setupstub/win32 inst/share/setupstub/win64
cp "$SP" inst/bin/stubpack
cp stub.exe inst/share/setupstub/win32/stub.exe
cp stub64.exe inst/share/setupstub/win64/stub.exe
printf 'engine 32' > inst/share/setupstub/win32/Engine.exe
printf 'engine 64' > inst/share/setupstub/win64/Engine.exe
crc() { python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"; }
installed_version() {  # installed_version STUBPACK PREFIX
  expect 0 "$1" --version
  grep -qE '^stubpack [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' "$T/out.txt" || fail "--version: $(cat "$T/out.txt")"
  grep -qx "32-bit stub: version unknown, build id $(crc stub.exe), $2/share/setupstub/win32/stub.exe" "$T/out.txt" &&
    grep -qx "64-bit stub: version unknown, build id $(crc stub64.exe), $2/share/setupstub/win64/stub.exe" "$T/out.txt" ||
    { cat "$T/out.txt"; fail "--version of $1 does not tell the installed stubs"; }
}
installed_version inst/bin/stubpack "$T/inst"
printf '[Setup]\nOutput=out/inst.exe\nFiles=app\n' > inst.ini
for bits in 32 64; do
  expect 0 inst/bin/stubpack build inst.ini --Bits=$bits
  expect 0 inst/bin/stubpack inspect --json out/inst.exe
  python3 - "$T/out.txt" $bits <<'EOF' || fail "a setup of the installed $bits-bit stub"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["bits"] == int(sys.argv[2]) and [c["name"] for c in r["chunks"]][:2] == ["Engine.exe*", "00000#random.bin"], r
EOF
  expect 0 inst/bin/stubpack extract out/inst.exe xi
  [ "$(cat xi/Engine.exe)" = "engine $bits" ] || fail "the installed $bits-bit engine is not packed"
  rm -rf xi
done
expect 0 inst/bin/stubpack build --Output=out/web.exe --WebSetup=1 --WebUrl=http://example.com --WebFileName=f.exe --WebSize=9
expect 0 inst/bin/stubpack inspect --json out/web.exe
grep -q '"chunks": \[\]' "$T/out.txt" || fail "a setup without files got an engine"
expect 0 inst/bin/stubpack build inst.ini --Stub=stub64.exe --Engine=Engine.exe
expect 0 inst/bin/stubpack extract out/inst.exe xi
[ "$(cat xi/Engine.exe)" = "engine" ] || fail "the Engine given was not packed"
rm -f out/*
expect 1 inst/bin/stubpack build inst.ini --Bits=16
grep -q 'Bits: 32 or 64, not "16"' "$T/out.txt" || fail "Bits=16"
no_output "Bits=16"
mv inst moved
installed_version moved/bin/stubpack "$T/moved"
expect 1 "$SP" build --Output=out/none.exe --Files=app
grep -q 'no Stub given, and no installed stub for Bits=32' "$T/out.txt" || fail "no stub anywhere"
rm -rf moved xi out/* inst.ini

# Every piece compressed: incompressible pieces grow past the piece size, and
# inspect, verify and extract take them.
expect 0 "$SP" build project.ini --CompressAll=1 --Output=out/all.exe
expect 0 "$SP" inspect --json out/all.exe
python3 - "$T/out.txt" <<'EOF' || fail "inspect --json of a setup with every piece compressed"
import json, sys
chunks = json.load(open(sys.argv[1]))["chunks"]
assert not any(c["stored"] for c in chunks), chunks
assert max(c["recordSize"] for c in chunks) > 5242880 + 1024, chunks
EOF
expect 0 "$SP" verify out/all.exe
expect 0 "$SP" extract out/all.exe w
cat w/00000#random.bin w/00000#random.bin.00002 w/00000#random.bin.00003 | cmp -s - app/random.bin || fail "compressed pieces differ"
rm -f out/*
expect 1 "$SP" build project.ini --CompressAll=1 --Level=0;    grep -q 'needs a compression level of 1 to 9' "$T/out.txt" || fail "CompressAll at level 0"; no_output "CompressAll at level 0"

# Errors: a clear message, a non-zero exit, nothing written.
expect 1 "$SP" build project.ini --Stub=missing.exe;            grep -q 'cannot read' "$T/out.txt" || fail "missing stub"; no_output "missing stub"
head -c 256 stub.exe > short.exe; head -c 3840 /dev/zero >> short.exe
expect 1 "$SP" build project.ini --Stub=short.exe;              grep -q 'no "PE" header at offset 256' "$T/out.txt" || fail "no PE"; no_output "no PE"
cp first.exe used.exe
expect 1 "$SP" build project.ini --Stub=used.exe;               grep -q 'no room for the end offset' "$T/out.txt" || fail "no room"; no_output "no room"
expect 1 "$SP" build project.ini --Engine=gone.exe;             grep -q 'cannot read' "$T/out.txt" || fail "missing file"; no_output "missing file"
expect 1 "$SP" build project.ini --DiskSize=100000;             grep -q 'smaller than piece' "$T/out.txt" || fail "disk size"; no_output "disk size"
expect 2 "$SP" build project.ini --Colour=blue;                 grep -q 'unknown key "Colour"' "$T/out.txt" || fail "unknown key"
printf '[Setup]\nStub=stub.exe\nColour=blue\n' > bad.ini
expect 1 "$SP" build bad.ini;                                   grep -q 'bad.ini: line 3: unknown key' "$T/out.txt" || fail "unknown key in file"
printf 'x' > 'app/a|b.txt'
expect 1 "$SP" build project.ini;                               grep -q 'cannot be packed' "$T/out.txt" || fail "name with |"; no_output "name with |"
rm 'app/a|b.txt'
printf 'x' > 'app/..\..\evil.txt'
expect 1 "$SP" build project.ini;                               no_output "escaping name"
rm 'app/..\..\evil.txt'

# A web setup and its full setup from one project file: the full setup is
# built first, the web setup carries its name, size and web token; inspect
# tells what the web setup will do and never prints the token.
cat > web.ini <<'EOF'
[Setup]
Stub=stub.exe
Output=out/websetup.exe
WebUrl=http://downloads.example.com/product
AskBeforeDownload=1
WebToken=WEB-SECRET-77
Seed=4
[FullSetup]
Output=out/Product Full.exe
Engine=Engine.exe
Scripts=engine.ini
Files=app
EOF
expect 0 "$SP" build web.ini
grep -q 'wrote out/Product Full.exe' "$T/out.txt" && grep -q 'wrote out/websetup.exe' "$T/out.txt" || fail "pair not written"
expect 0 "$SP" inspect out/websetup.exe
full_size=$(stat -c %s "out/Product Full.exe")
grep -q '^  address         http://downloads.example.com/product/Product Full.exe$' "$T/out.txt" || fail "web address"
grep -q '^  opened as       http://downloads.example.com/product/Product%20Full.exe$' "$T/out.txt" || fail "opened address"
grep -q "^  size            $full_size bytes (1[01].[0-9] MB)\$" "$T/out.txt" || fail "web size"
grep -q '^  local copy      used without a download when Product Full.exe lies beside the setup$' "$T/out.txt" || fail "local copy"
grep -q '^  asks first      yes' "$T/out.txt" || fail "asks first"
grep -q 'WebToken=valid' "$T/out.txt" || fail "web token verdict"
grep -q 'WEB-SECRET' "$T/out.txt" && fail "inspect shows the web token"
expect 0 "$SP" inspect --json out/websetup.exe
python3 - "$T/out.txt" "$full_size" <<'EOF' || fail "inspect --json web download"
import json, sys
w = json.load(open(sys.argv[1]))["webDownload"]
assert w["fileName"] == "Product Full.exe" and w["size"] == sys.argv[2], w
assert w["localCopy"] and w["asks"] and w["plainName"], w
EOF
grep -q 'WEB-SECRET' "$T/out.txt" && fail "inspect --json shows the web token"
expect 0 "$SP" build web.ini --WebNoLocalCopy=1 --AskBeforeDownload=0 --WebUrl='http:///nohost'
expect 0 "$SP" inspect out/websetup.exe
grep -q '^  local copy      never used' "$T/out.txt" || fail "WebNoLocalCopy"
grep -q '^  asks first      no$' "$T/out.txt" || fail "no question"
grep -q '^  opened as       (not a usable address' "$T/out.txt" || fail "unusable address"
printf '[Setup]\nStub=stub.exe\nOutput=out/w.exe\nWebToken=A\n[FullSetup]\nOutput=out/f.exe\nWebToken=B\n' > clash.ini
expect 1 "$SP" build clash.ini;                                 grep -q 'WebToken of \[Setup\] differs' "$T/out.txt" || fail "token clash"
rm -f out/*

# The publisher's key and signed publications: keygen, a keyed build whose
# fingerprint is openssl's, publish, verify as the agent will, and each
# tamper refused; openssl makes and checks the same forms.
mkdir -p pub
expect 0 "$SP" keygen pub/publisher
[ "$(stat -c %a pub/publisher.key)" = 600 ] || fail "the private key is readable by others"
grep -q '^-----BEGIN PRIVATE KEY-----$' pub/publisher.key && grep -q '^-----BEGIN PUBLIC KEY-----$' pub/publisher.pub || fail "key forms"
openssl pkey -in pub/publisher.key -pubout | cmp -s - pub/publisher.pub || fail "openssl does not read the private key with its public key"
fingerprint=$(openssl pkey -pubin -in pub/publisher.pub -outform DER | openssl dgst -sha256 -r | cut -d' ' -f1)
grep -qx "fingerprint $fingerprint" "$T/out.txt" || fail "keygen's fingerprint is not openssl's"
cp pub/publisher.key kept.key
expect 1 "$SP" keygen pub/publisher;  grep -q 'exists already' "$T/out.txt" || fail "keygen overwrote"
cmp -s kept.key pub/publisher.key || fail "keygen changed an existing key"
printf 'not a key\n' > pub/bad.pub
expect 1 "$SP" build --Stub=stub.exe --Output=out/bad.exe --PublisherKey=pub/bad.pub
grep -q 'PublisherKey: .* is no P-256 "PUBLIC KEY" PEM' "$T/out.txt" || fail "a bad key file built"; no_output "bad key"
cat > keyed.ini <<'EOF2'
[Setup]
Stub=stub.exe
Output=out/keyed.exe
AgentUrl=https://updates.example.com/product/
InfoFile=product.info
AgentExe=ProdAU.exe
AgentToken=PRODUCT-9
MakeAgent=1
PublisherKey=pub/publisher.pub
EOF2
expect 0 "$SP" build keyed.ini
grep -q 'warning' "$T/out.txt" && fail "a keyed https setup warned"
expect 0 "$SP" inspect out/keyed.exe
grep -qx "publications: signed by the publisher key with fingerprint $fingerprint" "$T/out.txt" || fail "inspect fingerprint"
expect 0 "$SP" inspect --json out/keyed.exe
python3 - "$T/out.txt" "$fingerprint" <<'EOF2' || fail "inspect --json fingerprint"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["productInfo"]["PublisherKey"] == sys.argv[2], r["productInfo"]
assert r["publications"].endswith(sys.argv[2]), r["publications"]
EOF2
# The agent written from the setup carries the key.
expect 0 "$SP" agent out/keyed.exe out/ProdAU.exe
expect 0 "$SP" inspect out/ProdAU.exe
grep -qx "publications: signed by the publisher key with fingerprint $fingerprint" "$T/out.txt" || fail "the agent lost the key"
# The next version, its news and the author's information file.
mkdir -p site
expect 0 "$SP" build keyed.ini --Output=site/Product-2.exe --Seed=21
printf 'Version 2 is out\n' > news.txt
expect 0 "$SP" inform out/keyed.exe news.txt site/news.txt
printf '[General]\r\nAutoInform=0\r\n[NewSetup]\r\nVersionNew=2\r\nNameOfUpdateFile=Product-2.exe\r\nDownloadURL_UPDATE=https://updates.example.com/product/\r\nSizeOfUpdateFile=1\r\n[AutoInform]\r\nNameOfInformFile=news.txt\r\n' > product.info
expect 0 "$SP" publish --key=pub/publisher.key product.info site
grep -q "^wrote site/product.info and site/product.info.sig$" "$T/out.txt" || fail "publish report"
[ -z "$(ls site | grep stubpack-tmp)" ] || fail "publish left temporary files"
sha() { sha256sum "$1" | cut -d' ' -f1; }
grep -q "^SizeOfUpdateFile=$(stat -c %s site/Product-2.exe)"$'\r'"\$" site/product.info &&
  grep -q "^SHA256OfUpdateFile=$(sha site/Product-2.exe)"$'\r'"\$" site/product.info &&
  grep -q "^SHA256OfInformFile=$(sha site/news.txt)"$'\r'"\$" site/product.info || fail "pins: $(cat -A site/product.info)"
openssl dgst -sha256 -verify pub/publisher.pub -signature site/product.info.sig site/product.info >/dev/null ||
  fail "openssl does not verify stubpack's signature"
expect 0 "$SP" verify --publication=site/product.info out/keyed.exe
grep -q '^holds: a keyed agent of out/keyed.exe accepts site/product.info$' "$T/out.txt" || fail "verify report"
expect 0 "$SP" verify --publication site/product.info out/ProdAU.exe
# Signed by plain openssl, verified by stubpack.
openssl dgst -sha256 -sign pub/publisher.key -out site/product.info.sig site/product.info
expect 0 "$SP" verify --publication=site/product.info out/keyed.exe
# Each tamper is refused with its reason.
cp -r site good
tamper() {  # tamper WHAT EXPECTED-TEXT: site is good again before and after
  expect 1 "$SP" verify --publication=site/product.info out/keyed.exe
  grep -q -- "$2" "$T/out.txt" || { cat "$T/out.txt"; fail "$1 not refused with \"$2\""; }
  rm -rf site; cp -r good site
}
sed -i 's/VersionNew=2/VersionNew=3/' site/product.info;       tamper "one byte of the information file" 'the signature is not by the publisher key'
rm site/product.info.sig;                                         tamper "a missing signature" 'product.info.sig: missing'
head -c 70 /dev/urandom > site/product.info.sig;                  tamper "a garbage signature" 'not a DER ECDSA P-256 signature'
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out other.key 2>/dev/null
openssl dgst -sha256 -sign other.key -out site/product.info.sig site/product.info
tamper "a signature by another key" 'the signature is not by the publisher key'
printf 'x' >> site/Product-2.exe;                                 tamper "an update file changed" 'bytes, but SizeOfUpdateFile says'
printf 'Version 3 is out\n' > message.txt; "$SP" inform out/keyed.exe message.txt site/news.txt >/dev/null
tamper "an inform file changed" 'differs from SHA256OfInformFile'
grep -v '^SHA256OfUpdateFile' good/product.info > site/product.info
openssl dgst -sha256 -sign pub/publisher.key -out site/product.info.sig site/product.info
tamper "a missing pin" 'SHA256OfUpdateFile missing'
expect 0 "$SP" build keyed.ini --Output=site/Product-2.exe --AgentToken=OTHER-PRODUCT
expect 1 "$SP" publish --key=pub/publisher.key product.info site; grep -q 'another product' "$T/out.txt" || fail "inform token mismatch"
cmp -s good/product.info site/product.info && cmp -s good/product.info.sig site/product.info.sig || fail "a refused publish changed the publication"
rm -rf site; cp -r good site
# publish refuses an update file that is no setup, and a key that is no key.
printf 'MZ' > site/Product-2.exe
expect 1 "$SP" publish --key=pub/publisher.key product.info site; grep -q 'is no setup of a product' "$T/out.txt" || fail "not a setup"
expect 1 "$SP" publish --key=pub/publisher.pub product.info good;  grep -q 'not an unencrypted P-256 private key' "$T/out.txt" || fail "public key as private"
expect 2 "$SP" publish product.info site
# openssl's own key (SEC1 or PKCS#8) signs with stubpack; a keyless setup says token only.
openssl ec -in other.key -out other-sec1.key 2>/dev/null
rm -rf site; cp -r good site
expect 0 "$SP" publish --key=other-sec1.key product.info site
openssl dgst -sha256 -verify <(openssl pkey -in other.key -pubout) -signature site/product.info.sig site/product.info >/dev/null ||
  fail "a publication signed with openssl's SEC1 key"
expect 0 "$SP" build keyed.ini --PublisherKey= --Output=out/keyless.exe
expect 0 "$SP" inspect out/keyless.exe;  grep -qx 'publications: token only' "$T/out.txt" || fail "keyless inspect"
expect 0 "$SP" verify --publication=site/product.info out/keyless.exe
grep -q '^token only: ' "$T/out.txt" || fail "keyless verify"
# A key field that is no key: inspect names it and verify fails.
python3 - out/keyed.exe out/malformed.exe <<'EOF2'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
d[d.index(b"|P256:") + 1] = ord("Q")
end = struct.unpack_from("<I", d, 252)[0]
struct.pack_into("<I", d, end - 74 + 16, 1234)  # no checksum to mend
open(sys.argv[2], "wb").write(d)
EOF2
expect 0 "$SP" inspect out/malformed.exe; grep -qx 'publications: refused: the publisher key field is malformed' "$T/out.txt" || fail "malformed inspect"
expect 1 "$SP" verify out/malformed.exe;  grep -q 'publisher key field of ProductInfo is malformed' "$T/out.txt" || fail "malformed verify"
expect 1 "$SP" verify --publication=good/product.info out/malformed.exe
# A web setup pins its full setup.
expect 0 "$SP" build --Stub=stub.exe --Output=out/full.exe --WebToken=W-1
expect 0 "$SP" build --Stub=stub.exe --Output=out/pinned.exe --WebSetup=1 --WebUrl=http://dl.example.com/ --FullSetup=out/full.exe
grep -q 'warning' "$T/out.txt" && fail "a pinned web setup warned"
expect 0 "$SP" inspect out/pinned.exe
grep -qx "  pin             SHA-256 $(sha out/full.exe)" "$T/out.txt" || fail "web pin"
# Plain http:// without a key or a pin: one warning line, the setup still built.
expect 0 "$SP" build keyed.ini --PublisherKey= --AgentUrl=http://updates.example.com/ --WebSetup=1 --WebUrl=dl.example.com --WebFileName=f.exe --WebSize=3 --Output=out/plain.exe
[ "$(grep -c '^stubpack: warning: out/plain.exe fetches over plain http:// with neither a key nor a pin: AgentUrl (set PublisherKey) and WebUrl' "$T/out.txt")" = 1 ] ||
  fail "plain http warning: $(cat "$T/out.txt")"
rm -rf pub site good out/* kept.key other*.key keyed.ini product.info news.txt message.txt

# Scramble: the form, a fixed key, and --hex.
printf 'Inform text' > inform.txt
expect 0 "$SP" scramble --key=65 inform.txt s1.txt
expect 0 "$SP" scramble --key=65 inform.txt s2.txt
cmp -s s1.txt s2.txt || fail "scramble with a fixed key differs"
[ "$(head -c 13 s1.txt)" = "Scrambled=01A" ] || fail "scrambled form"
expect 0 "$SP" scramble --hex --seed=3 inform.txt s3.txt
grep -qE '^[0-9A-F]+$' s3.txt || fail "hex layer"
expect 2 "$SP" scramble --key=7 inform.txt s4.txt
[ ! -e s4.txt ] || fail "scramble wrote despite a bad key"
echo "stubpack_cli: ok"
