#!/usr/bin/env bash
# A keyed product's agent against its web folder, served by nginx: keys made
# here by "stubpack keygen", the publication written and signed by
# "stubpack publish". The signed update installs and records its version;
# an information file changed by one byte, a missing or garbage signature
# and one by another key are refused with the stored information file kept;
# an update or inform file that is not the one the signed information file
# pins is refused and deleted; a validly signed older publication served
# again proposes only its old version and fetches nothing.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/agent_lib.sh"
. "$(dirname "$0")/servers.sh"
trap 'copy_gone || "$WINE_RUN" wineserver -k; stop_servers; wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT

www="$scratch/www/product" keys="$scratch/keys" draft="$scratch/draft/product.info"
mkdir -p "$www" "$keys" "$scratch/app" "$scratch/draft"
for key in publisher stranger; do
  "$STUBPACK" keygen "$keys/$key" >/dev/null || fail "stubpack keygen $key"
done
start_nginx "$scratch/nginx" "$scratch/www" || fail "nginx"
base="http://127.0.0.1:$NGINX_PORT/product"
product=(--AgentToken=PRODUCT-1 --InfoFile=product.info --AgentExe=Agent.exe --PublisherKey="$keys/publisher.pub")
make_agent --AgentUrl="$base" "${product[@]}"
"$STUBPACK" inspect "$agent_dir/Agent.exe" | grep -q '^publications: signed by the publisher key' ||
  fail "the agent does not carry the publisher's key"
printf 'version 2' > "$scratch/app/version.txt"
engine_ini ExitCode=0
setup "$www/Setup2.exe" "${product[@]}"
stamp=0
# publish_signed VERSION: the update Setup2.exe published as VERSION,
# written and signed by stubpack.
publish_signed() {
  stamp=$((stamp + 1))
  printf '%s\r\n' '[NewSetup]' "VersionNew=$1" "Stamp=$stamp" "DownloadURL_UPDATE=$base" \
    'NameOfUpdateFile=Setup2.exe' "ShutDownMethod=Don't Shut Down" > "$draft"
  "$STUBPACK" publish --key="$keys/publisher.key" "$draft" "$www" >/dev/null || fail "stubpack publish"
  "$STUBPACK" verify --publication="$www/product.info" "$agent_dir/Agent.exe" >/dev/null ||
    fail "stubpack verify refuses the signed publication"
}
update_requests() { grep -c 'GET /product/Setup2.exe HTTP' "$scratch/nginx/access.log"; }
installed_v1() { original '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=1'; rm -rf "$log" "$scratch/installed"; }

installed_v1
run_agent
wait_for 20 copy_runs || fail "no transient copy"
ctl --agent=Agent.exe set Lifetime 1000000 >/dev/null || fail "set Lifetime"

# 1. The signed publication installs, and its version is recorded.
publish_signed 2
grep -q '^SHA256OfUpdateFile=[0-9a-f]\{64\}' "$www/product.info" || fail "publish pinned no SHA-256"
begin Update
expect_end Update TRUE "the signed publication"
[ "$(version)" = 2 ] && [ "$(cat "$scratch/installed/version.txt")" = "version 2" ] ||
  fail "the signed update was not installed"
cp "$www/product.info" "$www/product.info.sig" "$scratch/"  # version 2's publication, for the replay

# 2. Information files the key does not sign: each refused, the stored one
#    (version 2's, taken in 1) kept, no update fetched.
installed_v1
stored="$scratch/stored.info"
cp "$agent_dir/product.info" "$stored"
requests_before=$(update_requests)
# not_signed WHAT REASON: the served information file is refused for REASON.
not_signed() {
  local n; n=$(log_lines "ERROR: the information file is not taken, the stored one stays: $2")
  expect_decision 0 "$1"
  [ "$(log_lines "ERROR: the information file is not taken, the stored one stays: $2")" -gt "$n" ] ||
    { tr -d '\r' < "$agent_log" | tail -5; fail "$1: not refused for \"$2\""; }
  cmp -s "$stored" "$agent_dir/product.info" || fail "$1: the stored information file was replaced"
  [ "$(update_requests)" = "$requests_before" ] || fail "$1: the update was fetched"
}
publish_signed 3
sed -i 's/^VersionNew=3/VersionNew=4/' "$www/product.info"
not_signed "an information file changed by one byte" "the signature is not the publisher's over this file"
publish_signed 3
mv "$www/product.info.sig" "$scratch/good.sig"
not_signed "no signature" "no signature beside the information file"
printf 'not a signature' > "$www/product.info.sig"
not_signed "a garbage signature" "the signature file holds no signature"
openssl dgst -sha256 -sign "$keys/stranger.key" -out "$www/product.info.sig" "$www/product.info" ||
  fail "openssl could not sign with the other key"
not_signed "a signature by another key" "the signature is not the publisher's over this file"
[ "$(version)" = 1 ] || fail "a refused information file changed the recorded version"

# 3. A signed information file whose pinned update is not the file served:
#    one byte of the update changed after signing (same size) is refused,
#    deleted, and nothing installed.
publish_signed 2
cp "$www/Setup2.exe" "$scratch/Setup2.good"
python3 - "$www/Setup2.exe" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x55
open(sys.argv[1], "wb").write(data)
PY
installed_v1
begin Update
answer VMsgBox --click='&OK'
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "an update that is not the pinned one"
expect_end Update FALSE "an update that is not the pinned one"
expect_log "ERROR: the fetched file is not the published one: .*its SHA-256 is not the signed one" "the pin's refusal"
[ "$(version)" = 1 ] && [ ! -e "$log" ] && [ ! -e "$agent_dir/Setup2.exe" ] || fail "an update against its pin was taken"
ls "$temp_unix"/SETUP_*/AU_FETCH/Setup2.exe >/dev/null 2>&1 && fail "the refused update stayed in the fetch folder"
mv "$scratch/Setup2.good" "$www/Setup2.exe"

# 4. The same for an inform file: its message changed after signing.
printf 'Version 3 is here' > "$scratch/message.txt"
"$STUBPACK" inform "$agent_dir/Agent.exe" "$scratch/message.txt" "$www/news.txt" >/dev/null || fail "stubpack inform"
printf '%s\r\n' '[General]' 'AutoInform=1' '[NewSetup]' 'VersionNew=3' "Stamp=$((stamp += 1))" \
  "DownloadURL_UPDATE=$base" '[AutoInform]' 'NameOfInformFile=news.txt' > "$draft"
"$STUBPACK" publish --key="$keys/publisher.key" "$draft" "$www" >/dev/null || fail "stubpack publish inform"
sed -i 's/Version 3 is here/Version 9 is here/' "$www/news.txt"
installed_v1
begin Inform
answer VMsgBox --click='&OK'
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "an inform file that is not the pinned one"
expect_end Inform FALSE "an inform file that is not the pinned one"
[ "$(version)" = 1 ] && [ ! -e "$agent_dir/news.txt" ] || fail "an inform file against its pin was taken"

# 5. Replay: version 2's validly signed publication served again to an agent
#    that has installed version 3 proposes nothing newer; nothing is fetched.
original '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=3'
cp "$scratch/product.info" "$scratch/product.info.sig" "$www/"
requests_before=$(update_requests)
expect_decision 3 "a replayed older publication"
[ "$(version)" = 3 ] && [ "$(update_requests)" = "$requests_before" ] || fail "a replayed publication was acted on"
stop_copy
echo "agent_keyed: ok"
