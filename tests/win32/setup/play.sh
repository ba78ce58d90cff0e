#!/usr/bin/env bash
# The game as a Windows player meets it, under Wine: a silent install into a fresh Wine user,
# the game started from the Start menu entry, one whole play with real keys, a re-install,
# a second start (the questionnaire is due: the records were kept) and a second whole play,
# an uninstall. The records in the player's own folder %APPDATA%\numo are checked byte for
# byte at each step, and nothing of that folder goes away. A second Wine user, with a prefix
# of its own, gets a folder of its own that the first one's records never reach.
#
#   play.sh SETUP.exe BOXTEXT.exe
set -uo pipefail

SETUP=${1:-}
BOXTEXT=${2:-}
SCENARIO=win-setup-play
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo xwd wine wineserver iconv awk cmp timeout sha256sum
for f in "$SETUP" "$BOXTEXT"; do
    [ -f "$f" ] || { echo "FAIL: '$f' is missing: make windows builds the setup program, the test programs come with the build" >&2; echo "0 passed, 1 failed"; exit 1; }
done
LIMIT=${E2E_LIMIT:-800}
e2e_begin
# Installed and played by an ordinary user: as nobody when the test runs as root.
as_player
readable "$SETUP" "$BOXTEXT"
SETUP=${READABLE[0]}
BOXTEXT=${READABLE[1]}
start_display
start_wm
source "$(dirname "${BASH_SOURCE[0]}")/installs.sh"

# keep_records WHAT: the player's folder as it is now, to be compared after WHAT.
keep_records() { RECORDS=$(folder_digest "$GAME"); }
expect_records_kept() {
    [ "$(folder_digest "$GAME")" = "$RECORDS" ] ||
        fail "$1 changed the player's folder: $(diff <(echo "$RECORDS") <(folder_digest "$GAME") | tr '\n' ' ')"
    say "ok: $1 left the player's folder byte for byte"
}

# --- the first player ---------------------------------------------------------------------------
A=$WORK/wine-a
new_prefix "$A"
install_game "$A" "the first install"
FIRST_INSTALL=$INSTALL_SECONDS
expect_installed "$A"
expect_uninstall_entry "$A"
GAME=$(user_folder "$A" AppData)/numo
[ -e "$GAME" ] && fail "the install made the player's folder; only the first start does"

# First start: a fresh save (no play yet), so no questionnaire: the main window at once.
start_from_menu "$A"
await_main
expect_listing "$GAME" dat
expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
expect_bytes "$GAME/dat/sav.dat" "the fresh save at the first start" <"$INSTALLED/fresh/sav.dat"
win_play_to_the_end
FIRST_PLAY=$PLAY_SECONDS
expect_records 1 0 "after the first play"
close_game "$A" "$MAIN" "the main window"
expect_records 1 0 "after the first play's close"
expect_listing "$GAME" dat スコア.txt
keep_records

install_game "$A" "the re-install over the same version"
expect_installed "$A"
expect_records_kept "the re-install"

# Second start: one play on record and the questionnaire not answered: it is due.
start_from_menu "$A"
await_box "$A" "the questionnaire" 計算すき？ 'はい(&Y)' 'いいえ(&N)'
await_dialog "the questionnaire"
QUESTION=$DIALOG
keys_into "$QUESTION" "the questionnaire" y
await_dialog "the reply box after Y" "$QUESTION"
REPLY=$DIALOG
keys_into "$REPLY" "the reply box" Return
wait_until "$WAIT" "the reply box to close on Return" is_gone "$REPLY"
await_main "$QUESTION" "$REPLY"
expect_bytes "$GAME/dat/sav.dat" "the Y answer before the second play" < <(printf '1\r\n%s\r\n1\r\n' "$SCORE")
win_play_to_the_end
SECOND_PLAY=$PLAY_SECONDS
expect_records 2 1 "after the second play"
close_game "$A" "$MAIN" "the main window"
expect_listing "$GAME" dat スコア.txt
expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
keep_records

uninstall_game "$A"
expect_records_kept "the uninstall"
expect_records 2 1 "after the uninstall"
FIRST_RECORDS=$RECORDS
FIRST_GAME=$GAME

# --- a second player: a Wine user of their own ----------------------------------------------
B=$WORK/wine-b
new_prefix "$B"
install_game "$B" "the second player's install"
GAME=$(user_folder "$B" AppData)/numo
start_from_menu "$B"
await_main
expect_bytes "$GAME/dat/sav.dat" "the second player's fresh save" <"$INSTALLED/fresh/sav.dat"
close_game "$B" "$MAIN" "the second player's main window"
expect_listing "$GAME" dat
expect_bytes "$GAME/dat/sav.dat" "the second player's save after a start without play" <"$INSTALLED/fresh/sav.dat"
GAME=$FIRST_GAME
RECORDS=$FIRST_RECORDS
expect_records_kept "the second player's install and start"

say "figures: install ${FIRST_INSTALL}s, plays ${FIRST_PLAY}s and ${SECOND_PLAY}s after the first key"
finish
