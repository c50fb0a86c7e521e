#!/usr/bin/env bash
# The agent's information file from the product's web folder, served by
# nginx: fetched over HTTP, the size of the update file asked of the server,
# an unchanged file not sent again (304), an HTML 404 page taken for a failed
# fetch, and the user's check reporting a download error and a missing
# connection in boxes; a network share named by a web publication and a
# server's 500 answer, both refused; a busy server's Retry-After kept to.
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

# 2. An unchanged information file is not sent again: the check asks with
#    the Last-Modified and ETag kept in the .original file, nginx answers
#    304, and the stored copy stays untouched and decides, even where the
#    server's file has other bytes of the same size and date (nginx cannot
#    tell them apart). A new date brings the new file.
served_date() { LC_ALL=C TZ=GMT date -r "$www/product.info" '+%a, %d %b %Y %H:%M:%S GMT'; }
info 'VersionNew=100' 'Stamp=4' 'ValidVersions=99'
expect_decision 3 "the information file to keep"
[ "$(ini_value "$agent_dir/product.original" InfoLastModified)" = "$(served_date)" ] ||
  fail "InfoLastModified=$(ini_value "$agent_dir/product.original" InfoLastModified), served $(served_date)"
[ -n "$(ini_value "$agent_dir/product.original" InfoETag)" ] || fail "no InfoETag kept"
stored_at=$(stat -c %y "$agent_dir/product.info")
touch -r "$www/product.info" "$scratch/date"
info 'VersionNew=101' 'Stamp=4' 'ValidVersions=99'
touch -r "$scratch/date" "$www/product.info"
expect_decision 3 "an unchanged information file"
[ "$(requests '"GET /product/product.info HTTP/1.1" 304 ')" = 1 ] || fail "no 304 for the unchanged information file"
[ "$(stat -c %y "$agent_dir/product.info")" = "$stored_at" ] || fail "the stored information file was rewritten"
expect_log 'The information file has not changed on the server: the stored one stands' "the 304 in the log"
touch -d '-1 hour' "$www/product.info"
expect_decision 4 "an information file with a new date"
cmp -s "$www/product.info" "$agent_dir/product.info" || fail "the changed information file was not taken"

# 3. No information file on the server: nginx's HTML 404 page is no
#    information file; the user's check shows the 404 text.
rm "$www/product.info"
expect_decision 0 "an HTML 404 page"
grep -qi '<title>404' "$agent_dir/product.info" || fail "the fetched page is not kept as the information file"
manual_check
expect_grep "$scratch/bot.out" '^caption=Error$' "the download error's box"
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=ERROR\\n\\n.*404.*'"$base"'/product\.info' "the 404 text with the address"

# 4. A publication from the web that names a network share (which would
#    receive the user's credentials): the share is not looked at, so the
#    file there (of the announced size) is never found, sized or fetched.
mkdir -p "$unc"
ln -sfn "$scratch/share" "$unc/updates"
mkdir -p "$scratch/share"
head -c 1000 /dev/urandom > "$scratch/share/new.exe"
info 'VersionNew=101' 'Stamp=4' 'DownloadURL_UPDATE=\\e2e-host\updates' 'NameOfUpdateFile=new.exe' 'SizeOfUpdateFile=1000'
expect_decision 5 "a network share named by a web publication"
expect_log 'ERROR: a folder named by a publication from the web is not used: \\\\e2e-host\\updates' "the refused share"

# 5. No connection (the system's Internet functions missing): the user's
#    check reports s2 and the reason.
stop_copy
WINEDLLOVERRIDES=wininet=d run_agent
wait_for 20 copy_runs || fail "no transient copy without WinINet"
manual_check
expect_grep "$scratch/bot.out" '^caption=Error$' "the no-connection box"
expect_grep "$scratch/bot.out" '^text\[RICHEDIT\]=ERROR\\n\\nNo connection\.' "s2 in the no-connection box"
stop_copy

# 6. A server that answers 500 with a body that reads like an information
#    file: a failed fetch, its body never taken for the publication.
start_scripted "$scratch/scripted" "$www" || fail "scripted server"
make_agent --AgentUrl="http://127.0.0.1:$SCRIPTED_PORT/error"
run_agent
wait_for 20 copy_runs || fail "no transient copy"
expect_decision 0 "a 500 answer"
grep -q 'VersionNew=999' "$agent_dir/product.info" && fail "the 500 answer's body was taken for the information file"
stop_copy

# 7. A busy server: 503 with Retry-After: 120 to the first check by the
#    clock; the stored information file stays, no check by the clock runs
#    before then although one is due every second, and a check on request
#    still asks. A 429 whose Retry-After is a date two days ahead puts the
#    next check by the clock a day off, no more.
busy_agent() {  # busy_agent KIND [AGENT ARGS...]: an agent of the scripted KIND with a stored information file
  make_agent --AgentUrl="http://127.0.0.1:$SCRIPTED_PORT/$1"
  printf '%s\r\n' '[NewSetup]' 'VersionNew=100' 'Stamp=9' > "$agent_dir/product.info"
  cp "$agent_dir/product.info" "$scratch/stored.info"
  original '[OriginalSetup]' 'ProbeSecondsInterval=1' 'ProbeSecondsLast=0' 'VersionOriginal=100'
  rm -f "$agent_log"
  run_agent "${@:2}"
  wait_for 20 copy_runs || fail "no transient copy"
}
# not_before SECONDS: ProbeSecondsNotBefore is that far from now (within a minute).
not_before() {
  local at; at=$(ini_value "$agent_dir/product.original" ProbeSecondsNotBefore)
  [ -n "$at" ] && [ $(( at - $(clock_now) )) -le "$1" ] && [ $(( at - $(clock_now) )) -gt $(( $1 - 60 )) ] ||
    fail "ProbeSecondsNotBefore=$at, now $(clock_now): not $1 s ahead"
}
stored_stays() { cmp -s "$scratch/stored.info" "$agent_dir/product.info" || fail "$1: the stored information file changed"; }
busy_requests() { grep -c "^GET /$1/product.info " "$scratch/scripted/server.log"; }
busy_agent busy /DELAY=0
wait_checks 1 20 || fail "no check by the clock"
[ "$(last_decision | cut -d' ' -f1)" = 0 ] || fail "the check by the clock of a busy server: $(last_decision)"
expect_log 'The server asks for a break: no check by the clock before ' "the 503's Retry-After in the log"
not_before 120
stored_stays "a 503"
sleep 4
[ "$(checks)" = 1 ] || fail "a check by the clock within the Retry-After"
[ "$(busy_requests busy)" = 1 ] || fail "$(busy_requests busy) requests within the Retry-After"
expect_decision 0 "a check on request of a busy server"
[ "$(busy_requests busy)" = 2 ] || fail "the check on request did not ask the busy server"
stored_stays "a check on request of a busy server"
stop_copy
busy_agent toomany
expect_decision 0 "a 429"
not_before 86400
stored_stays "a 429"
stop_copy
echo "agent_web: ok"
