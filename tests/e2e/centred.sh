#!/usr/bin/env bash
# Where the questionnaire and its reply box stand under a real window manager: the whole
# box, its frame included, in the middle of the screen, within a pixel.
#
#   centred.sh NUMO
set -uo pipefail

NUMO=${1:-}
SCENARIO=boxes-centred
[ -n "$NUMO" ] && [ -x "$NUMO" ] || { echo "FAIL: no game program at '$NUMO'" >&2; echo "0 passed, 1 failed"; exit 1; }
NUMO=$(cd "$(dirname "$NUMO")" && pwd)/$(basename "$NUMO")
STAGED_DAT=$(dirname "$NUMO")/dat
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo awk timeout
LIMIT=${E2E_LIMIT:-90}
e2e_begin
GAME=$WORK/game
mkdir -p "$GAME/dat"
cp "$STAGED_DAT/stat.bmp" "$STAGED_DAT/numo.bmp" "$GAME/dat/" || fail "cannot copy the pictures"
printf '3\r\n-1\r\n0\r\n' >"$GAME/dat/sav.dat"

# The frame's outer box of window W: "X Y WIDTH HEIGHT", the client area grown by the
# frame extents the window manager set.
outer_box() {
    local area extents
    area=$(client_area "$1")
    extents=$(x xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
    [ -n "$extents" ] || return 1
    awk -v a="$area" -v e="$extents" 'BEGIN { split(a, c, " "); split(e, f, " ");
        print c[1] - f[1], c[2] - f[3], c[3] + f[1] + f[2], c[4] + f[3] + f[4] }'
}

screen_size() { x xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2]; exit }'; }

# expect_centred W WHAT: the middle of W's outer box is within 1 px of the screen's.
expect_centred() {
    local box screen
    wait_until 30 "$2 to get its frame" outer_box "$1"
    sleep 0.3  # any later move by the window manager or the game has happened by now
    box=$(outer_box "$1")
    screen=$(screen_size)
    awk -v b="$box" -v s="$screen" 'BEGIN { split(b, o, " "); split(s, d, " ");
        dx = o[1] + o[3] / 2 - d[1] / 2; dy = o[2] + o[4] / 2 - d[2] / 2;
        exit !(dx <= 1 && dx >= -1 && dy <= 1 && dy >= -1) }' ||
        fail "$2's frame ($box) is not centred on the $screen screen"
    say "ok: $2's frame ($box: x y width height) is centred on the $screen screen"
}

say "scenario $SCENARIO with $NUMO (limit ${LIMIT}s)"
start_display
start_wm
start_game "$GAME" "$NUMO"
await_questionnaire
expect_centred "$QUESTION" "the questionnaire"
press y
new_window 15 "the reply box after answering Y" "$QUESTION"
REPLY=$NEW
wait_until 30 "the reply box to have the keyboard focus" is_active "$REPLY"
expect_centred "$REPLY" "the reply box"
press Return
wait_until 30 "the reply box to close on Return" is_gone "$REPLY"
await_main_window "$QUESTION" "$REPLY"
close_window "$MAIN" "the main window"
expect_exit_0
finish
