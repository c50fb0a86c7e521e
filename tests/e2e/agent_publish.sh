#!/usr/bin/env bash
# Inform publications and signed updates end to end, with one agent copy of
# an Authenticode-signed agent (a throw-away certificate): inform files made
# by "stubpack inform", plain and scrambled Rich Text, with and without the
# button (which opens the address through the prefix's web handler), an
# empty message that opens the address at once, another product's inform
# file; and updates signed by the agent's signer (installed), by another
# signer and unsigned (both refused with "Bad Secret Token!"); a package
# hidden in the certificate table of another signed program (refused); and
# the proved update held against a swap while the user is asked.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/agent_lib.sh"

updates="$scratch/updates" certs="$scratch/certs"
mkdir -p "$updates" "$certs" "$scratch/app"
cp "$E2E_BIN/urlrecord.exe" "$scratch/"
opened="$scratch/opened.txt"
for scheme in http https; do
  wine_quiet reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "\"$(winpath "$scratch/urlrecord.exe")\" \"%1\"" /f >/dev/null
done
for signer in a b; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throw-away Signer $signer" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$certs/$signer.key" -out "$certs/$signer.pem" >/dev/null 2>&1 ||
    fail "openssl could not make certificate $signer"
done
sign() {  # sign SIGNER IN OUT
  osslsigncode sign -certs "$certs/$1.pem" -key "$certs/$1.key" -n "Dummy Product" -in "$2" -out "$3" >/dev/null ||
    fail "osslsigncode could not sign $2"
}

product=(--AgentToken=PRODUCT-1 --InfoFile=product.info --AgentExe=Agent.exe)
make_agent --AgentUrl="$(winpath "$updates")" --AgentToken=PRODUCT-1
sign a "$agent_dir/Agent.exe" "$scratch/signed.exe" && mv "$scratch/signed.exe" "$agent_dir/Agent.exe"
printf 'version 2' > "$scratch/app/version.txt"
engine_ini ExitCode=0
setup "$scratch/Setup2.exe" "${product[@]}"
sign a "$scratch/Setup2.exe" "$updates/SignedA.exe"
sign b "$scratch/Setup2.exe" "$updates/SignedB.exe"
cp "$scratch/Setup2.exe" "$updates/Unsigned.exe"
setup "$scratch/Other.exe" --AgentToken=ANOTHER-PRODUCT --InfoFile=product.info --AgentExe=Agent.exe
# Another program the publisher signed, carrying version 2's package in its
# certificate table: its signature still verifies.
sign a "$E2E_BIN/dummyapp.exe" "$scratch/dummy-signed.exe"
python3 "$E2E_SRC/tests/e2e/cert_carrier.py" "$scratch/dummy-signed.exe" "$scratch/Setup2.exe" "$updates/Carrier.exe" ||
  fail "cert_carrier.py"
# Version 3, unsigned: what a swap during the question would put in place.
printf 'version 3' > "$scratch/app/version.txt"
setup "$scratch/Setup3.exe" "${product[@]}"

installed_v1() { original '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=1'; rm -f "$log"; }
stamp=0
# publish FILE AUTOINFORM [KEY=VALUE...]: the information file names FILE,
# an update (0) or inform file (1); the keys go into [NewSetup] for an
# update, into [AutoInform] for an inform publication.
publish() {
  local file=$1 kind=$2; shift 2; stamp=$((stamp + 1))
  local size; size=$(stat -c %s "$file")
  local extra=("$@") update=() informs=()
  if [ "$kind" = 1 ]; then informs=("${extra[@]}"); else update=("${extra[@]}"); fi
  printf '%s\r\n' '[General]' "AutoInform=$kind" '[NewSetup]' "${update[@]}" 'VersionNew=2' "Stamp=$stamp" \
    "DownloadURL_UPDATE=$(winpath "$updates")" "NameOfUpdateFile=$(basename "$file")" "SizeOfUpdateFile=$size" \
    '[AutoInform]' "${informs[@]}" "NameOfInformFile=$(basename "$file")" "SizeOfInformFile=$size" \
    > "$updates/product.info"
}
# inform FILE MESSAGE [FROM]: the inform file of the product (or of FROM's).
inform() {
  printf '%s' "$2" > "$scratch/message.txt"
  "$STUBPACK" inform "${3:-$agent_dir/Agent.exe}" "$scratch/message.txt" "$1" >/dev/null || fail "stubpack inform"
}
# refused_update FILE: an update publication of FILE in the update folder is
# refused with "Bad Secret Token!": nothing installed, nothing kept.
refused_update() {
  installed_v1
  publish "$updates/$1" 0 "ShutDownMethod=Don't Shut Down"
  begin Update
  answer VMsgBox --click='&OK'
  expect_grep "$scratch/bot.out" 'Bad Secret Token!' "$1"
  expect_end Update FALSE "$1"
  [ "$(version)" = 1 ] && [ ! -e "$log" ] && [ ! -e "$agent_dir/$1" ] || fail "$1 was taken"
}
opened_has() { wait_for 10 grep -qF -- "$1" "$opened" || fail "$2: the shell was not asked to open $1"; }

installed_v1
run_agent
wait_for 20 copy_runs || fail "no transient copy"
ctl --agent=Agent.exe set Lifetime 1000000 >/dev/null || fail "set Lifetime"

# 1. A plain message with a web address: the dialog of the published size,
#    the button opens the address and closes it; version 2 is recorded.
inform "$updates/news.txt" 'Version 2 | now with more'
publish "$updates/news.txt" 1 'DownloadURL_INFORM= http://example.test/v2 ' \
  'AutoInformW=500' 'AutoInformH=300'
begin Inform
answer VRichEditBox --geometry --click=Download
expect_grep "$scratch/bot.out" '^window class=VRichEditBox x=[0-9]+ y=[0-9]+ w=500 h=300 ' "the published size"
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=Version 2 \| now with more$' "the message"
expect_grep "$scratch/bot.out" '^child class=Button ' "the button"
expect_end Inform TRUE "a plain message"
opened_has "http://example.test/v2" "the button"
[ "$(version)" = 2 ] || fail "the inform message did not record version 2"
[ -f "$agent_dir/news.txt" ] || fail "the inform file is not kept"

# 2. Scrambled Rich Text without an address, at a size beyond the screen:
#    formatted, no button, on the screen; closed by the user.
installed_v1
inform "$scratch/plain.txt" '{\rtf1\ansi {\b Bold} news\par}'
"$STUBPACK" scramble --hex --seed=3 "$scratch/plain.txt" "$updates/rtf.txt" >/dev/null || fail "stubpack scramble"
publish "$updates/rtf.txt" 1 'AutoInformW=100000' 'AutoInformH=-5'
begin Inform
answer VRichEditBox --geometry --bold --close
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=Bold news' "formatted text"
expect_grep "$scratch/bot.out" '^bold=Bold_' "the bold word"
expect_grep "$scratch/bot.out" '^window class=VRichEditBox x=[0-9]+ y=[0-9]+ ' "the dialog on the screen"
grep -q '^child class=Button' "$scratch/bot.out" && fail "a button without an address"
expect_end Inform TRUE "Rich Text"

# 3. An empty message with an address opens it at once; another product's
#    inform file is refused, deleted and nothing is shown or recorded.
installed_v1
inform "$updates/empty.txt" ''
publish "$updates/empty.txt" 1 'DownloadURL_INFORM=https://example.test/at-once'
begin Inform
expect_end Inform TRUE "an empty message"
opened_has "https://example.test/at-once" "an empty message"
installed_v1
inform "$updates/other.txt" 'Not yours' "$scratch/Other.exe"
publish "$updates/other.txt" 1 'DownloadURL_INFORM=http://example.test/other'
begin Inform
answer VMsgBox --click='&OK'
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "another product's inform file"
expect_end Inform FALSE "another product's inform file"
[ "$(version)" = 1 ] && [ ! -e "$agent_dir/other.txt" ] || fail "another product's inform file was taken"

# 4. The agent is signed: an update signed by its signer installs; one by
#    another signer, and an unsigned one, carry the right token and are
#    refused all the same.
installed_v1
publish "$updates/SignedA.exe" 0 "ShutDownMethod=Don't Shut Down"
begin Update
expect_end Update TRUE "the agent's signer"
[ "$(version)" = 2 ] && [ "$(cat "$scratch/installed/version.txt")" = "version 2" ] || fail "the signed update was not installed"
for refused in SignedB.exe Unsigned.exe; do refused_update "$refused"; done
[ "$(log_lines 'ERROR: the update is not signed by the agent.s signer')" = 2 ] || fail "the signer's refusals are not logged"

# 5. A package hidden in the certificate table of another program signed by
#    the agent's signer: the signature verifies, yet the bytes it covers
#    hold no package, so the token does not prove and stubpack names it damaged.
osslsigncode verify -CAfile "$certs/a.pem" -in "$updates/Carrier.exe" >/dev/null 2>&1 ||
  fail "the carrier's signature does not verify: the scenario shows nothing"
"$STUBPACK" verify "$updates/Carrier.exe" > "$scratch/verify.txt" 2>&1 && fail "stubpack verify accepts the carrier"
expect_grep "$scratch/verify.txt" 'damaged: .*Carrier\.exe: the package reaches into the certificate table' "stubpack verify names the carrier damaged"
refused_update Carrier.exe

# 6. The proved update cannot be swapped while the question before
#    installing waits: another program's copy over it fails, and Yes
#    installs the bytes that were proved (version 2, not the unsigned 3).
installed_v1
publish "$updates/SignedA.exe" 0 "ShutDownMethod=Don't Shut Down" 'RequestConfirmationBeforeInstall=1'
begin Update
bot --class=VMsgBox --none || fail "no question before installing"
fetched=$(ls "$temp_unix"/SETUP_*/AU_FETCH/SignedA.exe 2>/dev/null | head -1)
[ -n "$fetched" ] || fail "the update is not in the agent's fetch folder"
wine_quiet cmd /c copy /y "$(winpath "$scratch/Setup3.exe")" "$(winpath "$fetched")" >/dev/null
wine_quiet cmd /c del "$(winpath "$fetched")" >/dev/null
cmp -s "$fetched" "$updates/SignedA.exe" || fail "the proved update was replaced or deleted during the question"
answer VMsgBox --click='&Yes'
expect_end Update TRUE "the held update"
[ "$(version)" = 2 ] && [ "$(cat "$scratch/installed/version.txt")" = "version 2" ] || fail "not the proved update was installed"
[ ! -e "$fetched" ] || fail "the update stayed in the fetch folder"
stop_copy
echo "agent_publish: ok"
