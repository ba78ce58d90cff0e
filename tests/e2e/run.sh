#!/usr/bin/env bash
# The game in a real X window, played with real key events: its own virtual display and
# window manager, a game folder of its own, and the files a player is left with checked
# byte for byte.
#
#   run.sh NUMO [play|questionnaire-closed]
#
# play                  the questionnaire answered with Y, the reply box closed with
#                       Return, one whole play, the window closed with Alt+F4.
# questionnaire-closed  the questionnaire closed by its close box (Alt+F4), then the main
#                       window closed at once, before any play.
#
# Everything it starts is ended on the way out, whatever happens. Logs, the game folder
# and screenshots (when xwd is there) go to ./e2e-SCENARIO/ in the current directory.
set -uo pipefail

NUMO=${1:-}
SCENARIO=${2:-play}

case "$SCENARIO" in
play | questionnaire-closed) ;;
*) echo "usage: run.sh NUMO [play|questionnaire-closed]" >&2; echo "0 passed, 1 failed"; exit 2 ;;
esac
[ -n "$NUMO" ] && [ -x "$NUMO" ] || { echo "FAIL: no game program at '$NUMO'" >&2; echo "0 passed, 1 failed"; exit 1; }
NUMO=$(cd "$(dirname "$NUMO")" && pwd)/$(basename "$NUMO")
STAGED_DAT=$(dirname "$NUMO")/dat
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo xwd xwdtopnm pamcut pamtopnm iconv awk cmp timeout
for picture in stat.bmp numo.bmp; do
    [ -f "$STAGED_DAT/$picture" ] || { echo "FAIL: $STAGED_DAT/$picture is missing: build the game first" >&2; echo "0 passed, 1 failed"; exit 1; }
done

LIMIT=${E2E_LIMIT:-$([ "$SCENARIO" = play ] && echo 200 || echo 90)}
e2e_begin
GAME=$WORK/game
mkdir -p "$GAME/dat"

OLD_STAMP=978307200  # 2001-01-01

# make_game_folder SAVE: the pictures the build staged and a save file of these bytes.
make_game_folder() {
    cp "$STAGED_DAT/stat.bmp" "$STAGED_DAT/numo.bmp" "$GAME/dat/" || fail "cannot copy the pictures"
    printf '%b' "$1" >"$GAME/dat/sav.dat"
    # An old time stamp shows whether the game wrote the file again.
    touch -d "@$OLD_STAMP" "$GAME/dat/sav.dat"
}

# --- the scenarios ---------------------------------------------------------------------------

play() {
    make_game_folder '3\r\n-1\r\n0\r\n'
    start_game "$GAME" "$NUMO"
    await_questionnaire
    press y
    new_window 15 "the reply box after answering Y" "$QUESTION"
    local reply=$NEW
    is_visible "$QUESTION" && fail "the questionnaire stayed open after Y"
    [ "$(window_type "$reply")" = DIALOG ] || fail "a $(window_type "$reply") window came after Y, not the reply box"
    wait_until 10 "the reply box to have the keyboard focus" is_active "$reply"
    say "ok: reply box $reply is up and focused"
    press Return
    wait_until 10 "the reply box to close on Return" is_gone "$reply"
    await_main_window "$QUESTION" "$reply"
    expect_running
    expect_bytes "$GAME/dat/sav.dat" "the Y answer before play" < <(printf '3\r\n-1\r\n1\r\n')
    expect_listing "$GAME" dat

    play_to_the_end
    expect_records 4 1 "after play"

    close_window "$MAIN" "the main window"
    expect_exit_0
    expect_records 4 1 "after the close"
    expect_listing "$GAME" dat スコア.txt
    expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
    say "ok: save file and score report as expected"
}

questionnaire_closed() {
    make_game_folder '3\r\n-1\r\n0\r\n'
    start_game "$GAME" "$NUMO"
    await_questionnaire
    close_window "$QUESTION" "the questionnaire"
    wait_until 10 "the questionnaire to close on Alt+F4" is_gone "$QUESTION"
    # No reply box: the next window is the main one.
    await_main_window "$QUESTION"
    expect_running
    [ "$(stat -c %Y "$GAME/dat/sav.dat")" -gt "$OLD_STAMP" ] || fail "the save file was not written again after the questionnaire"
    expect_bytes "$GAME/dat/sav.dat" "after the questionnaire was closed" < <(printf '3\r\n-1\r\n0\r\n')
    say "ok: no reply box, save file rewritten unanswered"

    close_window "$MAIN" "the main window"
    expect_exit_0
    [ -e "$GAME/スコア.txt" ] && fail "a score report was written without any play"
    expect_bytes "$GAME/dat/sav.dat" "after closing without play" < <(printf '3\r\n-1\r\n0\r\n')
    expect_listing "$GAME" dat
    expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
    say "ok: no score report, save file unchanged"
}

say "scenario $SCENARIO with $NUMO (limit ${LIMIT}s)"
start_display
start_wm
case "$SCENARIO" in
play) play ;;
questionnaire-closed) questionnaire_closed ;;
esac
finish
