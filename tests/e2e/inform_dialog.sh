#!/usr/bin/env bash
# The inform dialog under Wine, shown by boxdemo and answered through uibot
# as a person would: its layout with and without the button band, formatted
# (Rich Text) and plain messages, the button opening the address through the
# shell (a recorder registered as the prefix's web handler), an empty message
# opening the address at once, addresses that are not web addresses refused,
# and a quit message that ends the dialog and reaches the loop around it.
. "$(dirname "$0")/lib.sh"

# The prefix's handler of web addresses records what it is asked to open.
cp "$E2E_BIN/urlrecord.exe" "$scratch/"
opened="$scratch/opened.txt"
for scheme in http https; do
  wine_quiet reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "\"$(winpath "$scratch/urlrecord.exe")\" \"%1\"" /f >/dev/null
done

out="$scratch/demo.out" bot_out="$scratch/bot.out"
show() { "$WINE_RUN" "$E2E_BIN/boxdemo.exe" inform "$@" > "$out" 2>/dev/null & demo=$!; }
bot() { "$WINE_RUN" "$E2E_BIN/uibot.exe" --class=VRichEditBox "$@" 2>/dev/null | tr -d '\r' > "$bot_out"; }
finished() { wait "$demo"; tr -d '\r' < "$out" > "$out.txt"; }
opened_has() {  # opened_has TEXT WHAT: the recorder was asked to open TEXT
  for _ in $(seq 1 50); do grep -qF -- "$1" "$opened" 2>/dev/null && return 0; sleep 0.1; done
  fail "$2: the shell was not asked to open $1"
}

# 1. A message and a web address: text above the 43-pixel band, the 160 x 25
#    button centred 33 pixels above the bottom; the button opens the address
#    and closes the dialog.
show "Version 2 is out" --url=" http://example.test/news " --caption="New Version" --button=Download --size=600,400
bot --geometry --click=Download --gone=10000
finished
expect_grep "$bot_out" '^window class=VRichEditBox x=[0-9]+ y=[0-9]+ w=600 h=400 ' "outer size"
client_h=$(sed -nE 's/^client w=([0-9]+) h=([0-9]+)$/\2/p' "$bot_out")
client_w=$(sed -nE 's/^client w=([0-9]+) h=([0-9]+)$/\1/p' "$bot_out")
expect_grep "$bot_out" "^child class=RICHEDIT x=3 y=0 w=$((client_w - 3)) h=$((client_h - 43)) " "text control above the band"
expect_grep "$bot_out" "^child class=Button x=$(((client_w - 160) / 2)) y=$((client_h - 33)) w=160 h=25 " "button centred in the band"
expect_grep "$bot_out" '^text\[RICHEDIT\]=Version 2 is out$' "the message"
expect_grep "$bot_out" '^button=Download focused default$' "the button has the focus"
expect_grep "$out.txt" '^shown=TRUE$' "result"
opened_has "http://example.test/news" "the button"

# 2. Rich Text without an address: shown formatted, no band, the text fills
#    the client area; closing the window ends the dialog with TRUE.
show '{\rtf1\ansi {\b Bold} news\par}'
bot --geometry --bold --close --gone=10000
finished
expect_grep "$bot_out" '^text\[RICHEDIT\]=Bold news' "formatted text, not its source"
expect_grep "$bot_out" '^bold=Bold_' "the bold word"
grep -q '^child class=Button' "$bot_out" && fail "a button without an address"
expect_grep "$bot_out" "^child class=RICHEDIT x=3 y=0 w=[0-9]+ h=$(sed -nE 's/^client w=[0-9]+ h=([0-9]+)$/\1/p' "$bot_out") " "text over the full height"
expect_grep "$out.txt" '^shown=TRUE$' "closed by the user"

# 3. An empty message with an address opens it at once; with neither,
#    nothing is shown.
"$WINE_RUN" "$E2E_BIN/boxdemo.exe" inform "" --url=https://example.test/at-once 2>/dev/null | tr -d '\r' > "$out.txt"
expect_grep "$out.txt" '^shown=TRUE$' "empty message with an address"
opened_has "https://example.test/at-once" "an empty message"
"$WINE_RUN" "$E2E_BIN/boxdemo.exe" inform "" 2>/dev/null | tr -d '\r' > "$out.txt"
expect_grep "$out.txt" '^shown=FALSE$' "neither message nor address"

# 4. An address that is a program path comes from a downloaded file: the
#    button closes the dialog but nothing is opened.
before=$(wc -l < "$opened")
show "Click me" --url='C:\windows\system32\notepad.exe'
bot --click=Download --gone=10000
finished
sleep 1
[ "$(wc -l < "$opened")" = "$before" ] || fail "a program path was handed to the shell"

# 5. A quit message while the dialog is open ends it and is kept for the
#    loop around the dialog.
show "Waiting" --quit-after=1500
bot --none
wait_for 20 process_ended "$demo" || fail "the quit message did not end the dialog"
finished
expect_grep "$out.txt" '^quit=TRUE$' "the quit message reached the outer loop"
echo "inform_dialog: ok"
