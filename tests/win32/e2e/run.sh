#!/usr/bin/env bash
# The Windows game in real windows under Wine, played with real keys: a display, a window
# manager, a Wine prefix and a game folder of the test's own, and the files a player is left
# with checked byte for byte against what the Linux game writes (tests/e2e/).
#
#   run.sh NUMO.exe BOXTEXT.exe HOLD.exe SCENARIO
#
# play            the questionnaire answered with Y, the reply box closed with Return, one
#                 whole play, the end of play, the window closed with Alt+F4.
# questionnaire   the questionnaire's texts, then answered with N, with Esc and closed
#                 with Alt+F4, each in a folder of its own: the reply box's text and the
#                 save file's line 2.
# errors          the error boxes of start-up, their texts read from the boxes: no save
#                 file, no start picture, a play count that is no number, a save file held
#                 open by another program without sharing; each time the window follows.
# held-report     a whole play with the score report held open by another program without
#                 sharing: the box says the report cannot be made, and nothing is lost.
# read-only       the questionnaire due in a read-only folder: the box says the save file
#                 cannot be made, and the question comes again at the next start.
# second-start    the game started again in its folder, while the first is minimised and
#                 while it is behind another program: the running one comes to the
#                 front, the second ends at once, and nothing in the folder changes.
set -uo pipefail

NUMO=${1:-}
BOXTEXT=${2:-}
HOLD=${3:-}
SCENARIO=${4:-}
case "$SCENARIO" in
play | questionnaire | errors | held-report | read-only | second-start) ;;
*) echo "usage: run.sh NUMO.exe BOXTEXT.exe HOLD.exe play|questionnaire|errors|held-report|read-only|second-start" >&2; echo "0 passed, 1 failed"; exit 2 ;;
esac
SCENARIO=win-$SCENARIO
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo xwd wine wineserver iconv awk cmp timeout
for f in "$NUMO" "$BOXTEXT" "$HOLD"; do
    [ -f "$f" ] || { echo "FAIL: '$f' is missing: build the Windows game first (make windows)" >&2; echo "0 passed, 1 failed"; exit 1; }
done
NUMO=$(cd "$(dirname "$NUMO")" && pwd)/$(basename "$NUMO")
STAGED_DAT=$(dirname "$NUMO")/dat
LIMIT=${E2E_LIMIT:-400}
e2e_begin
# Root may write where a read-only folder forbids it: that case plays as nobody.
if [ "$SCENARIO" = win-read-only ]; then
    as_player
    readable "$NUMO" "$BOXTEXT" "$HOLD"
    NUMO=${READABLE[0]} BOXTEXT=${READABLE[1]} HOLD=${READABLE[2]}
    STAGED_DAT=$(dirname "$NUMO")/dat
else
    SCRATCH=$WORK
fi
start_display
start_wm
PREFIX=$WORK/wine
new_prefix "$PREFIX"

# make_game_folder SAVE: the pictures the build staged and a save file of these bytes, in a
# new folder of its own (GAME).
FOLDERS=0
make_game_folder() {
    FOLDERS=$((FOLDERS + 1))
    GAME=$WORK/game$FOLDERS
    mkdir -p "$GAME/dat"
    cp "$STAGED_DAT/stat.bmp" "$STAGED_DAT/numo.bmp" "$GAME/dat/" || fail "cannot copy the pictures"
    printf '%b' "$1" >"$GAME/dat/sav.dat"
    touch -d @978307200 "$GAME/dat/sav.dat"
    if [ ${#WINE_AS[@]} -gt 0 ]; then chown -R 65534:65534 "$GAME"; fi
}

# start_numo: the game started in GAME, as a double click in its folder starts it; its exit
# code lands in numo.rc.
start_numo() {
    rm -f "$WORK/numo.rc"
    (
        cd "$GAME" || exit 1
        wine_in "$PREFIX" wine "$NUMO" >>"$WORK/numo.log" 2>&1
        echo $? >"$WORK/numo.rc"
    ) &
    WRAPPER_PID=$!
    say "numo started in $GAME"
}
numo_ended() { [ -s "$WORK/numo.rc" ]; }
expect_exit_0() {
    wait_until "$WAIT" "numo to end" numo_ended
    [ "$(cat "$WORK/numo.rc")" = 0 ] || fail "numo ended with code $(cat "$WORK/numo.rc") (see numo.log)"
    say "ok: numo ended with code 0"
}
close_main() {
    keys_into "$MAIN" "the main window" alt+F4
    expect_exit_0
}
folder_state() { (cd "$GAME" && find . -printf '%p %y %s %T@ %m\n' | sort && find . -type f -exec cat {} + | sha256sum); }

QUESTIONNAIRE=(計算すき？ 'はい(&Y)' 'いいえ(&N)')

play() {
    make_game_folder '3\r\n-1\r\n0\r\n'
    start_numo
    await_box "$PREFIX" "the questionnaire" "${QUESTIONNAIRE[@]}"
    await_dialog "the questionnaire"
    local question=$DIALOG
    keys_into "$question" "the questionnaire" y
    await_box "$PREFIX" "the reply box after Y" そうだよね！ OK
    await_dialog "the reply box" "$question"
    local reply=$DIALOG
    keys_into "$reply" "the reply box" Return
    wait_until "$WAIT" "the reply box to close on Return" is_gone "$reply"
    await_main "$question" "$reply"
    expect_bytes "$GAME/dat/sav.dat" "the Y answer before play" < <(printf '3\r\n-1\r\n1\r\n')
    expect_listing "$GAME" dat
    win_play_to_the_end
    expect_records 4 1 "after play"
    close_main
    expect_records 4 1 "after the close"
    expect_listing "$GAME" dat スコア.txt
    expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
    say "figures: play ended ${PLAY_SECONDS}s after the first key"
}

questionnaire() {
    local keys reply line
    while IFS=' ' read -r keys reply line; do
        make_game_folder '3\r\n-1\r\n0\r\n'
        start_numo
        await_box "$PREFIX" "the questionnaire" "${QUESTIONNAIRE[@]}"
        await_dialog "the questionnaire"
        local question=$DIALOG known=("$DIALOG")
        keys_into "$question" "the questionnaire" "$keys"
        wait_until "$WAIT" "the questionnaire to close on $keys" is_gone "$question"
        if [ "$reply" != - ]; then
            await_box "$PREFIX" "the reply box after $keys" "$reply" OK
            await_dialog "the reply box after $keys" "$question"
            known+=("$DIALOG")
            keys_into "$DIALOG" "the reply box" Escape
            wait_until "$WAIT" "the reply box to close on Esc" is_gone "$DIALOG"
        fi
        await_main "${known[@]}"
        [ "$(stat -c %Y "$GAME/dat/sav.dat")" != 978307200 ] || fail "$keys: the save file was not written after the questionnaire"
        expect_bytes "$GAME/dat/sav.dat" "the save after $keys" < <(printf '3\r\n-1\r\n%s\r\n' "$line")
        close_main
        [ -e "$GAME/スコア.txt" ] && fail "$keys: a score report without play"
        say "ok: $keys: reply [$reply], line 2 \"$line\""
    done <<'EOF'
n 計算大嫌い！ 2
Escape 計算大嫌い！ 2
alt+F4 - 0
EOF
}

errors() {
    local what save remove message before
    while IFS='|' read -r what save remove message; do
        make_game_folder "$save"
        [ "$remove" = - ] || rm "$GAME/$remove"
        before=$(folder_state)
        start_numo
        await_box "$PREFIX" "$what" "$message" OK
        keys_into "$BOX_WINDOW" "the error box" Return
        wait_until "$WAIT" "the error box to close on Return" is_gone "$BOX_WINDOW"
        await_main "$BOX_WINDOW"
        close_main
        [ "$(folder_state)" = "$before" ] || fail "$what: the game changed its folder"
        say "ok: $what"
    done <<'EOF'
no save file|3\r\n-1\r\n0\r\n|dat/sav.dat|ファイル .\dat\sav.dat は開けません.
no start picture|3\r\n-1\r\n0\r\n|dat/stat.bmp|ファイル .\dat\stat.bmp は開けません.
a play count that is no number|abc\r\n5\r\n0\r\n|-|'abc' is not a valid integer value.
an empty save file||-|'' is not a valid integer value.
EOF

    # Held open by another program, with no sharing: the game cannot even read it.
    make_game_folder '3\r\n-1\r\n0\r\n'
    hold_file "$GAME/dat/sav.dat"
    before=$(folder_state)
    start_numo
    await_box "$PREFIX" "a save file held by another program" 'ファイル .\dat\sav.dat は開けません.' OK
    keys_into "$BOX_WINDOW" "the error box" Return
    await_main "$BOX_WINDOW"
    close_main
    release_file
    [ "$(folder_state)" = "$before" ] || fail "the game changed its folder while its save was held"
    say "ok: a save file held by another program"
}

# hold_file FILE: another Windows program holds FILE open without sharing until release_file.
hold_file() {
    rm -f "$SCRATCH/held" "$SCRATCH/release"
    wine_in "$PREFIX" wine "$HOLD" "$(windows_path "$1")" "$(windows_path "$SCRATCH/held")" "$(windows_path "$SCRATCH/release")" \
        >>"$WORK/hold.log" 2>&1 &
    HELD_PID=$!
    wait_until "$WAIT" "the other program to hold $(basename "$1")" test -e "$SCRATCH/held"
}
release_file() {
    : >"$SCRATCH/release"
    wait_until "$WAIT" "the other program to let go" bash -c '! kill -0 "$1" 2>/dev/null' _ "$HELD_PID"
    HELD_PID=""
}

held_report() {
    make_game_folder '3\r\n-1\r\n1\r\n'
    printf 'the last report' >"$GAME/スコア.txt"
    hold_file "$GAME/スコア.txt"
    start_numo
    await_main
    win_play_to_the_end_of_a_held_report
    await_box "$PREFIX" "the report held by another program" 'ファイル スコア.txt を作成できません.' OK
    keys_into "$BOX_WINDOW" "the error box" Return
    wait_until "$WAIT" "the error box to close on Return" is_gone "$BOX_WINDOW"
    release_file
    expect_bytes "$GAME/スコア.txt" "the held report" < <(printf 'the last report')
    SCORE=$(sed -n 2p "$GAME/dat/sav.dat" | tr -d '\r')
    expect_bytes "$GAME/dat/sav.dat" "the save file, written before the report" < <(printf '4\r\n%s\r\n1\r\n' "$SCORE")
    close_main
    expect_listing "$GAME" dat スコア.txt
    expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
}

# The end of play cannot replace the held report: it shows as the save file's new play count.
win_play_to_the_end_of_a_held_report() {
    local keys=(a) i
    for ((i = 0; i < 20; i++)); do keys+=(9 Return); done
    focus "$MAIN" "the main window before play"
    x xdotool key --delay 15 "${keys[@]}" || fail "xdotool could not type the answers"
    played() { [ "$(head -n 1 "$GAME/dat/sav.dat" | tr -d '\r')" = 4 ]; }
    wait_until 200 "the end of play (the save file's new play count)" played
}

read_only() {
    make_game_folder '3\r\n-1\r\n0\r\n'
    chmod a-w "$GAME/dat/sav.dat" "$GAME/dat" "$GAME"
    local before
    before=$(folder_state)
    local round
    for round in 1 2; do
        start_numo
        await_box "$PREFIX" "the questionnaire (start $round)" "${QUESTIONNAIRE[@]}"
        await_dialog "the questionnaire"
        local question=$DIALOG
        keys_into "$question" "the questionnaire" y
        await_box "$PREFIX" "the reply box" そうだよね！ OK
        await_dialog "the reply box" "$question"
        local reply=$DIALOG
        keys_into "$reply" "the reply box" Return
        await_box "$PREFIX" "a save file in a read-only folder" 'ファイル .\dat\sav.dat を作成できません.' OK
        keys_into "$BOX_WINDOW" "the error box" Return
        await_main "$question" "$reply" "$BOX_WINDOW"
        close_main
        [ "$(folder_state)" = "$before" ] || fail "the game changed its read-only folder"
        say "ok: start $round: the questionnaire, its answer not saved, the folder unchanged"
    done
}

# run_second_copy WHEN: the game started once more in GAME; it must end by itself with code
# 0, having changed nothing in the folder, and leave the first copy's one window.
run_second_copy() {
    local before rc
    before=$(folder_state)
    (cd "$GAME" && wine_in "$PREFIX" wine "$NUMO" >>"$WORK/second.log" 2>&1)
    rc=$?
    [ "$rc" = 124 ] && fail "the copy started $1 did not end within 120s"
    [ "$rc" = 0 ] || fail "the copy started $1 ended with code $rc (see second.log)"
    [ "$(folder_state)" = "$before" ] || fail "the copy started $1 changed the game folder"
    say "ok: the copy started $1 ended with code 0 and changed nothing"
}

second_start() {
    make_game_folder '3\r\n-1\r\n1\r\n'
    start_numo
    await_main
    local first=$MAIN

    # Minimised, the running copy's window is brought back, in front and focused.
    x xdotool windowminimize "$first" || fail "xdotool could not minimise the main window"
    wait_until "$WAIT" "the main window to be minimised" is_gone "$first"
    run_second_copy "while the first one is minimised"
    wait_until "$WAIT" "the running copy's window to come back from the task bar" is_visible "$first"
    wait_until "$WAIT" "the running copy's window to have the focus again" is_active "$first"
    [ "$(game_windows)" = "$first" ] || fail "the game's windows are [$(echo $(game_windows))], not only $first"
    say "ok: the running copy came back from the task bar"

    # Behind another program's window, that has the focus: in front and focused again.
    env -i PATH="$PATH" DISPLAY="$DISPLAY" xlogo -geometry 400x400+200+150 >>"$WORK/xlogo.log" 2>&1 </dev/null &
    OTHER_PID=$!
    local other=""
    find_other() { other=$(x xdotool search --onlyvisible --class "^xlogo$" | head -n 1); [ -n "$other" ]; }
    wait_until "$WAIT" "another program's window" find_other
    focus "$other" "the other program's window"
    run_second_copy "behind another program's window"
    wait_until "$WAIT" "the running copy's window to come to the front with the focus" is_active "$first"
    say "ok: the running copy came to the front of another window"
    stop "$OTHER_PID"
    OTHER_PID=""
    MAIN=$first
    close_main
}

say "scenario $SCENARIO with $NUMO (limit ${LIMIT}s)"
case "$SCENARIO" in
win-play) play ;;
win-questionnaire) questionnaire ;;
win-errors) errors ;;
win-held-report) held_report ;;
win-read-only) read_only ;;
win-second-start) second_start ;;
esac
finish
