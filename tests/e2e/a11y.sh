#!/usr/bin/env bash
# The game as a screen reader finds it: a private session bus with the desktop's
# accessibility bus on it, switched on as a desktop does when a screen reader runs, the game
# in its own virtual display and window manager, and a client on the bus (a11y_client.py)
# that reads the tree and follows its events while real keys are typed.
#
#   a11y.sh NUMO [play|error-box]
#
# play       the questionnaire and its reply box, the start screen, a question and its
#            answer, the countdown and the end of play, then the window closed.
# error-box  the error box of a missing save file, then the start screen.
# orca       the desktop's screen reader itself, its speech written to its debug log
#            instead of a synthesiser: what it says for the questionnaire, the reply box
#            and the first question.
# orca-error-box  the same for the error box of a missing save file.
# orca-play  a whole play with Orca, braille on, questions known beforehand (FIXED_CLOCK,
#            a library preloaded into the game, fixes its seed): every announcement heard
#            and on the braille line, a repeated question twice, the score after right
#            answers only, the seconds at 10, 3, 2 and 1, flat review following the screen,
#            each announcement read right by a caching client; the figures of key to
#            utterance and of utterances in the play.
# orca-late  the game started before any screen reader, then Orca: it hears the play.
#
#   a11y.sh NUMO orca-play FIXED_CLOCK
#
# NUMO_A11Y_MEASURE=1 with orca-play: the play and the figures only, no checks, to compare
# builds (one of another revision included).
set -uo pipefail

NUMO=${1:-}
SCENARIO=${2:-play}
FIXED_CLOCK=${3:-}
case "$SCENARIO" in
play | error-box | orca | orca-error-box | orca-play | orca-late) ;;
*) echo "usage: a11y.sh NUMO [play|error-box|orca|orca-error-box|orca-play|orca-late] [FIXED_CLOCK]" >&2; echo "0 passed, 1 failed"; exit 2 ;;
esac
[ -n "$FIXED_CLOCK" ] && FIXED_CLOCK=$(cd "$(dirname "$FIXED_CLOCK")" && pwd)/$(basename "$FIXED_CLOCK")
# A session bus of our own, gone with the test.
# A session bus of our own, gone with the test, and a runtime folder of its own, where the
# accessibility bus puts its socket.
if [ -z "${NUMO_A11Y_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: 'dbus-run-session' is missing: run 'make deps'" >&2; echo "0 passed, 1 failed"; exit 1; }
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/numo-a11y.XXXXXX")
    mkdir -p "$runtime/home"
    env NUMO_A11Y_SESSION=1 XDG_RUNTIME_DIR="$runtime" HOME="$runtime/home" dbus-run-session -- bash "$0" "$@"
    rc=$?
    rm -rf "$runtime"
    exit "$rc"
fi
[ -n "$NUMO" ] && [ -x "$NUMO" ] || { echo "FAIL: no game program at '$NUMO'" >&2; echo "0 passed, 1 failed"; exit 1; }
NUMO=$(cd "$(dirname "$NUMO")" && pwd)/$(basename "$NUMO")
STAGED_DAT=$(dirname "$NUMO")/dat
SCENARIO=a11y-$SCENARIO
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
CLIENT=$E2E_HERE/a11y_client.py
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo dbus-send /usr/bin/python3 timeout
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "FAIL: python3-pyatspi is missing: run 'make deps'" >&2; echo "0 passed, 1 failed"; exit 1; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "FAIL: at-spi2-core is missing: run 'make deps'" >&2; echo "0 passed, 1 failed"; exit 1; }

LIMIT=${E2E_LIMIT:-$(case "$SCENARIO" in a11y-play | a11y-orca-play) echo 260 ;; *) echo 120 ;; esac)}
e2e_begin
GAME=$WORK/game
mkdir -p "$GAME/dat"
cp "$STAGED_DAT/stat.bmp" "$STAGED_DAT/numo.bmp" "$GAME/dat/" || fail "cannot copy the pictures"

# The accessibility bus, started on the session bus as a desktop starts it, and switched on
# the way a screen reader switches it on (but for orca-late, where Orca itself does so
# once the game runs).
start_a11y_bus() {
    local address
    address=$(x dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
    [ -n "$address" ] || fail "the accessibility bus did not start"
    [ "$SCENARIO" = a11y-orca-late ] && { say "accessibility bus at $address, not switched on"; return; }
    x dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
        fail "cannot switch the accessibility bus on"
    say "accessibility bus at $address"
}

say "scenario $SCENARIO with $NUMO (limit ${LIMIT}s)"
start_display
start_wm
start_a11y_bus
case "$SCENARIO" in
a11y-play) printf '3\r\n-1\r\n0\r\n' >"$GAME/dat/sav.dat" ;;
a11y-error-box) ;;  # no save file
esac
ORCA_PID=""
ORCA_LOG=$WORK/orca.log
eval "lib_$(declare -f cleanup)"
cleanup() { stop "$ORCA_PID"; lib_cleanup; }
# Orca as a player runs it, with preferences of its own and no speech synthesiser: what it
# would say it writes to its debug log as "SPEECH OUTPUT" lines.
start_orca() {  # start_orca [braille]: with braille, its lines go to the log too
    local braille=(--disable braille)
    [ "${1:-}" = braille ] && braille=()
    mkdir -p "$WORK/orca-prefs"
    # Orca allows one of itself per user on the whole machine, and one that ends stops the
    # others: wait for another test's (or run's) Orca to be gone first.
    local waited=0
    while pgrep -u "$(id -u)" -x orca >/dev/null && [ "$waited" -lt 120 ]; do
        sleep 1
        waited=$((waited + 1))
    done
    env -i PATH="$PATH" HOME="$WORK/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        orca --user-prefs "$WORK/orca-prefs" --disable speech "${braille[@]}" --debug-file "$ORCA_LOG" \
        >"$WORK/orca.out" 2>&1 </dev/null &
    ORCA_PID=$!
    # Its log is written in blocks: how far it got is known only once it has ended.
    sleep 3
    kill -0 "$ORCA_PID" 2>/dev/null || fail "Orca did not start (see orca.out)"
    say "orca $ORCA_PID"
}
spoken() { grep -a "SPEECH OUTPUT: '" "$ORCA_LOG" | sed "s/.*SPEECH OUTPUT: '\([^']*\)'.*/\1/"; }

orca_scenario() {
    start_orca
    printf '3\r\n0\r\n0\r\n' >"$GAME/dat/sav.dat"
    GAME_BUS=$DBUS_SESSION_BUS_ADDRESS start_game "$GAME" "$NUMO"
    await_questionnaire
    sleep 1
    press y
    new_window 15 "the reply box after answering Y" "$QUESTION"
    local reply=$NEW
    wait_until 30 "the reply box to have the keyboard focus" is_active "$reply"
    sleep 1
    press Return
    wait_until 30 "the reply box to close on Return" is_gone "$reply"
    await_main_window "$QUESTION" "$reply"
    sleep 1
    press a
    sleep 3
    close_window "$MAIN" "the main window"
    expect_exit_0
    kill -TERM "$ORCA_PID"
    wait "$ORCA_PID" 2>/dev/null
    ORCA_PID=""
    # What it said, in order: each box with its text and focused button, then the first
    # question once play starts.
    expect_spoken 'dialog 計算すき？$' 'はい\(Y\) push button' 'dialog そうだよね！$' 'OK push button' \
        'ぬも frame' 'notification ハイスコア：0 キーをおすと はじまるよ！' 'notification [0-9]+\+[0-9]+=$'
}

# expect_spoken PATTERN...: Orca, ended, said lines matching these, in this order.
expect_spoken() {
    spoken >"$WORK/spoken.txt"
    local line expected=("$@")
    local from=1 at
    for line in "${expected[@]}"; do
        at=$(tail -n +"$from" "$WORK/spoken.txt" | grep -nE -m 1 -- "$line" | cut -d: -f1)
        [ -n "$at" ] || { sed 's/^/  said: /' "$WORK/spoken.txt"; fail "Orca did not say '$line' after line $((from - 1)) of what it said"; }
        from=$((from + at))
    done
    say "ok: Orca said, in this order:"
    sed 's/^/  /' "$WORK/spoken.txt"
    finish
}
orca_error_box() {
    start_orca
    # No save file: the error box opens before the window.
    GAME_BUS=$DBUS_SESSION_BUS_ADDRESS start_game "$GAME" "$NUMO"
    new_window 30 "the error box"
    local box=$NEW
    wait_until 30 "the error box to have the keyboard focus" is_active "$box"
    sleep 1
    press Return
    await_main_window "$box"
    sleep 1
    close_window "$MAIN" "the main window"
    expect_exit_0
    kill -TERM "$ORCA_PID"
    wait "$ORCA_PID" 2>/dev/null
    ORCA_PID=""
    expect_spoken '^alert ぬも' '^ファイル \.\\dat\\sav\.dat は開けません\.$' 'OK push button' 'ぬも frame'
}

# Ends Orca, whose log is complete only then.
end_orca() {
    kill -TERM "$ORCA_PID"
    local waited=0
    while kill -0 "$ORCA_PID" 2>/dev/null && [ "$waited" -lt 30 ]; do sleep 1; waited=$((waited + 1)); done
    stop "$ORCA_PID"
    ORCA_PID=""
}

orca_play() {
    [ -f "$FIXED_CLOCK" ] || fail "no clock-fixing library at '$FIXED_CLOCK'"
    start_orca braille
    # The questionnaire answered: the window comes up at once.
    printf '3\r\n-1\r\n1\r\n' >"$GAME/dat/sav.dat"
    # Seed 12082 asks 6+7= first, and 6+7= again after a first answer within 3 s.
    GAME_BUS=$DBUS_SESSION_BUS_ADDRESS start_game "$GAME" env LD_PRELOAD="$FIXED_CLOCK" NUMO_FIXED_CLOCK=12082 "$NUMO"
    await_main_window
    env -i PATH="$PATH" HOME="$WORK/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        NUMO_A11Y_MEASURE="${NUMO_A11Y_MEASURE:-}" /usr/bin/python3 "$CLIENT" orca-play "$WORK/play.json" 2>"$WORK/client.log" | tee "$WORK/client.out" ||
        { cat "$WORK/client.log"; fail "the play with Orca did not go as expected"; }
    [ "${PIPESTATUS[0]}" = 0 ] || { cat "$WORK/client.log"; fail "the play with Orca did not go as expected"; }
    close_window "$MAIN" "the main window"
    expect_exit_0
    end_orca
    /usr/bin/python3 "$CLIENT" heard "$ORCA_LOG" "$WORK/play.json" 2>"$WORK/heard.log" ||
        { cat "$WORK/heard.log"; fail "Orca did not say what the play showed"; }
    finish
}

orca_late() {
    printf '3\r\n-1\r\n1\r\n' >"$GAME/dat/sav.dat"
    GAME_BUS=$DBUS_SESSION_BUS_ADDRESS start_game "$GAME" "$NUMO"
    await_main_window
    sleep 2
    start_orca
    # Orca finds the window once it is activated again, as a player's Alt+Tab does.
    sleep 3
    x xdotool windowactivate "$MAIN"
    sleep 2
    press a
    sleep 3
    close_window "$MAIN" "the main window"
    expect_exit_0
    end_orca
    expect_spoken 'notification [0-9]+\+[0-9]+=$'
}

[ "$SCENARIO" = a11y-orca ] && orca_scenario
[ "$SCENARIO" = a11y-orca-play ] && orca_play
[ "$SCENARIO" = a11y-orca-late ] && orca_late
[ "$SCENARIO" = a11y-orca-error-box ] && orca_error_box

GAME_BUS=$DBUS_SESSION_BUS_ADDRESS start_game "$GAME" "$NUMO"
env -i PATH="$PATH" HOME="$WORK/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    /usr/bin/python3 "$CLIENT" "${SCENARIO#a11y-}" 2>"$WORK/client.log" || { cat "$WORK/client.log"; fail "the screen reader's view is not as expected"; }
expect_running
await_main_window
close_window "$MAIN" "the main window"
expect_exit_0
finish
