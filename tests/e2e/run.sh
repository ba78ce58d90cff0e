#!/usr/bin/env bash
# The game in a real X window, played with real key events: its own virtual display and
# window manager, a game folder of its own, and the files a player is left with checked
# byte for byte.
#
#   run.sh NUMO [play|questionnaire-closed|second-start]
#
# play                  the questionnaire answered with Y, the reply box closed with
#                       Return, one whole play, the window closed with Alt+F4.
# questionnaire-closed  the questionnaire closed by its close box (Alt+F4), then the main
#                       window closed at once, before any play.
# second-start          the game started again in its folder while it shows the
#                       questionnaire and while its window is minimised: the running
#                       one comes to the front, the second ends, nothing in the folder
#                       changes and the play is saved; then, with the folder held by a
#                       process that cannot answer, a start shows a box and ends.
#
# Everything it starts is ended on the way out, whatever happens. Logs, the game folder
# and screenshots (when xwd is there) go to ./e2e-SCENARIO/ in the current directory.
set -uo pipefail

NUMO=${1:-}
SCENARIO=${2:-play}

case "$SCENARIO" in
play | questionnaire-closed | second-start) ;;
*) echo "usage: run.sh NUMO [play|questionnaire-closed|second-start]" >&2; echo "0 passed, 1 failed"; exit 2 ;;
esac
[ -n "$NUMO" ] && [ -x "$NUMO" ] || { echo "FAIL: no game program at '$NUMO'" >&2; echo "0 passed, 1 failed"; exit 1; }
NUMO=$(cd "$(dirname "$NUMO")" && pwd)/$(basename "$NUMO")
STAGED_DAT=$(dirname "$NUMO")/dat
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo xwd xwdtopnm pamcut pamtopnm iconv awk cmp timeout flock find xlogo
for picture in stat.bmp numo.bmp; do
    [ -f "$STAGED_DAT/$picture" ] || { echo "FAIL: $STAGED_DAT/$picture is missing: build the game first" >&2; echo "0 passed, 1 failed"; exit 1; }
done

LIMIT=${E2E_LIMIT:-$([ "$SCENARIO" = questionnaire-closed ] && echo 90 || echo 200)}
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
    wait_until 30 "the reply box to have the keyboard focus" is_active "$reply"
    say "ok: reply box $reply is up and focused"
    press Return
    wait_until 30 "the reply box to close on Return" is_gone "$reply"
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
    wait_until 30 "the questionnaire to close on Alt+F4" is_gone "$QUESTION"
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

# Every file and folder below GAME with its type, size, time stamp and mode.
folder_state() { (cd "$GAME" && find . -printf '%p %y %s %T@ %m\n' | sort); }

# run_second_copy WHEN: the game started once more in GAME, as the first copy was; it must
# end by itself with code 0, having changed nothing in the folder.
run_second_copy() {
    local before rc
    before=$(folder_state)
    (
        cd "$GAME" || exit 1
        exec env -i PATH="/usr/local/bin:/usr/bin:/bin" HOME="$WORK/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" \
            QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime" timeout 30 "$NUMO" >>"$WORK/second.log" 2>&1 </dev/null
    )
    rc=$?
    [ "$rc" = 124 ] && fail "the copy started $1 did not end within 30s"
    [ "$rc" = 0 ] || fail "the copy started $1 ended with code $rc (see second.log)"
    [ "$(folder_state)" = "$before" ] || fail "the copy started $1 changed the game folder: $(diff <(echo "$before") <(folder_state) | tr '\n' ' ')"
    say "ok: the copy started $1 ended with code 0 and changed nothing"
}

expect_one_window() {
    local windows
    windows=$(game_windows)
    [ "$windows" = "$1" ] || fail "the game's windows are [$(echo $windows)], not only $1"
}

second_start() {
    make_game_folder '3\r\n-1\r\n0\r\n'
    start_game "$GAME" "$NUMO"
    await_questionnaire
    run_second_copy "during the questionnaire"
    expect_running
    expect_one_window "$QUESTION"
    wait_until 30 "the questionnaire to keep the keyboard focus" is_active "$QUESTION"
    [ "$(stat -c %Y "$GAME/dat/sav.dat")" = "$OLD_STAMP" ] || fail "the save file was written before the questionnaire was answered"

    press y
    new_window 15 "the reply box after answering Y" "$QUESTION"
    local reply=$NEW
    wait_until 30 "the reply box to have the keyboard focus" is_active "$reply"
    press Return
    wait_until 30 "the reply box to close on Return" is_gone "$reply"
    await_main_window "$QUESTION" "$reply"
    expect_bytes "$GAME/dat/sav.dat" "the Y answer before play" < <(printf '3\r\n-1\r\n1\r\n')

    # Minimised, the running copy's window is brought back, in front and focused.
    x xdotool windowminimize "$MAIN" || fail "xdotool could not minimise the main window"
    wait_until 30 "the main window to be minimised" is_gone "$MAIN"
    run_second_copy "while the first one is minimised"
    wait_until 30 "the running copy's window to come back" is_visible "$MAIN"
    wait_until 30 "the running copy's window to have the keyboard focus" is_active "$MAIN"
    expect_one_window "$MAIN"
    expect_running
    say "ok: the running copy came back from the task bar"

    # Behind another program's window, that has the focus: in front and focused again.
    env -i PATH="$PATH" DISPLAY="$DISPLAY" xlogo -geometry 400x400+200+150 >>"$WORK/xlogo.log" 2>&1 </dev/null &
    OTHER_PID=$!
    local other=""
    find_other() { other=$(x xdotool search --onlyvisible --class "^xlogo$" | head -n 1); [ -n "$other" ]; }
    wait_until 15 "another program's window" find_other
    wait_until 30 "the other window to have the keyboard focus" is_active "$other"
    run_second_copy "behind another program's window"
    wait_until 30 "the running copy's window to have the keyboard focus again" is_active "$MAIN"
    stop "$OTHER_PID"
    OTHER_PID=""
    wait_until 30 "the main window to have the keyboard focus" is_active "$MAIN"
    say "ok: the running copy came to the front of another window"

    play_to_the_end
    expect_records 4 1 "after play"
    close_window "$MAIN" "the main window"
    expect_exit_0
    expect_listing "$GAME" dat スコア.txt
    expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp

    # A folder held by a process that does not answer (another user's game, say): a box
    # titled as the game says so, and the copy ends when it is closed.
    local before
    before=$(folder_state)
    flock -n "$GAME" sleep 120 &
    HELD_PID=$!
    wait_until 30 "flock to hold the game folder" bash -c '! flock -n "$1" true' _ "$GAME"
    start_game "$GAME" "$NUMO"
    new_window 20 "the box saying that the game already runs"
    [ "$(window_type "$NEW")" = DIALOG ] || fail "a $(window_type "$NEW") window came, not a box"
    [ "$(window_name "$NEW")" = "ぬも" ] || fail "the box is titled '$(window_name "$NEW")'"
    wait_until 30 "the box to have the keyboard focus" is_active "$NEW"
    press Return
    wait_until 30 "numo to exit after its box was closed" game_ended
    [ "$(cat "$WORK/numo.rc")" = 0 ] || fail "numo exited with code $(cat "$WORK/numo.rc") after the box"
    NUMO_PID=""
    stop "$HELD_PID"
    HELD_PID=""
    [ "$(folder_state)" = "$before" ] || fail "the copy that showed the box changed the game folder"
    say "ok: a folder held by a copy that cannot answer: a box, then exit 0, nothing changed"
}

say "scenario $SCENARIO with $NUMO (limit ${LIMIT}s)"
start_display
start_wm
case "$SCENARIO" in
play) play ;;
questionnaire-closed) questionnaire_closed ;;
second-start) second_start ;;
esac
finish
