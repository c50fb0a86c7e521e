#!/usr/bin/env bash
# The agent's information file from the product's web folder, served by
# nginx: fetched over HTTP, the size of the update file asked of the server,
# an HTML 404 page taken for a failed fetch, and the user's check reporting
# a download error and a missing connection in boxes; a network share named
# by a web publication and a server's 500 answer, both refused.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/agent_lib.sh"
. "$(dirname "$0")/servers.sh"
unc="$WINEPREFIX/dosdevices/unc/e2e-host"
trap 'copy_gone || "$WINE_RUN" wineserver -k; stop_servers; rm -rf "$unc"; wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT

www="$scratch/www/product"
mkdir -p "$www"
start_nginx "$scratch/nginx" "$scratch/www" || fail "nginx"
base="http://127.0.0.1:$NGINX_PORT/product"
make_agent --AgentUrl="$base"
original '[OriginalSetup]' 'ProbeSecondsInterval=-1' 'VersionOriginal=100' \
  '[AutoUpdate]' 's2=No connection.' 's21=Nothing new.'
info() { printf '%s\r\n' '[NewSetup]' "$@" > "$www/product.info"; }
requests() { grep -c "$1" "$scratch/nginx/access.log"; }
# manual_check ANSWER...: the user's check; answers its question Yes and its
# report box with OK; the report in $scratch/bot.out.
manual_check() {
  ctl --agent=Agent.exe check --manual || fail "agentctl check --manual"
  answer VMsgBox --click='&Yes'
  answer VMsgBox --click='&OK'
}
run_agent
wait_for 20 copy_runs || fail "no transient copy"

# 1. The information file over HTTP, and the update file's size asked of
#    the server.
info 'VersionNew=100' 'Stamp=1'
expect_decision 3 "the information file from the web"
cmp -s "$www/product.info" "$agent_dir/product.info" || fail "the fetched information file differs"
[ "$(requests 'GET /product/product.info HTTP')" = 1 ] || fail "no request for the information file"
head -c 1000 /dev/urandom > "$www/new.exe"
info 'VersionNew=101' 'Stamp=2' "DownloadURL_UPDATE=$base" 'NameOfUpdateFile=new.exe' 'SizeOfUpdateFile=5000'
expect_decision 5 "the server's size of the update file"
expect_log " X   URL=$base/new\\.exe\$" "the size test's address"
info 'VersionNew=101' 'Stamp=3' "DownloadURL_UPDATE=$base" 'NameOfUpdateFile=new.exe' 'SizeOfUpdateFile=1099'
expect_decision 6 "the size the server announces"
answer VMsgBox --click='&OK'
expect_grep "$scratch/bot.out" 'Bad Secret Token!' "the downloaded update file of no product"
[ "$(requests '/product/new.exe HTTP')" -ge 2 ] || fail "the update file's size was not asked of the server"

# 2. No information file on the server: nginx's HTML 404 page is no
#    information file; the user's check shows the 404 text.
rm "$www/product.info"
expect_decision 0 "an HTML 404 page"
grep -qi '<title>404' "$agent_dir/product.info" || fail "the fetched page is not kept as the information file"
manual_check
expect_grep "$scratch/bot.out" '^caption=Error$' "the download error's box"
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=ERROR\\n\\n.*404.*'"$base"'/product\.info' "the 404 text with the address"

# 3. A publication from the web that names a network share (which would
#    receive the user's credentials): the share is not looked at, so the
#    file there (of the announced size) is never found, sized or fetched.
mkdir -p "$unc"
ln -sfn "$scratch/share" "$unc/updates"
mkdir -p "$scratch/share"
head -c 1000 /dev/urandom > "$scratch/share/new.exe"
info 'VersionNew=101' 'Stamp=4' 'DownloadURL_UPDATE=\\e2e-host\updates' 'NameOfUpdateFile=new.exe' 'SizeOfUpdateFile=1000'
expect_decision 5 "a network share named by a web publication"
expect_log 'ERROR: a folder named by a publication from the web is not used: \\\\e2e-host\\updates' "the refused share"

# 4. No connection (the system's Internet functions missing): the user's
#    check reports s2 and the reason.
stop_copy
WINEDLLOVERRIDES=wininet=d run_agent
wait_for 20 copy_runs || fail "no transient copy without WinINet"
manual_check
expect_grep "$scratch/bot.out" '^caption=Error$' "the no-connection box"
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=ERROR\\n\\nNo connection\.' "s2 in the no-connection box"
stop_copy

# 5. A server that answers 500 with a body that reads like an information
#    file: a failed fetch, its body never taken for the publication.
start_scripted "$scratch/scripted" "$www" || fail "scripted server"
make_agent --AgentUrl="http://127.0.0.1:$SCRIPTED_PORT/error"
run_agent
wait_for 20 copy_runs || fail "no transient copy"
expect_decision 0 "a 500 answer"
grep -q 'VersionNew=999' "$agent_dir/product.info" && fail "the 500 answer's body was taken for the information file"
stop_copy
echo "agent_web: ok"
