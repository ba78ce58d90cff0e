#!/usr/bin/env bash
# The label boxes of the Windows game at the pixels of the Linux game's: both games started
# in folders of their own on one virtual display, one after the other, their start, play
# and end screens read back from the screen. A label's box is where the screen differs from
# the picture under it; each box's place and size must be the same on both, whatever the
# two platforms' glyphs look like inside it. Only labels whose texts are the same in both
# runs are compared (the question is drawn at random, the clock is read as it ticks).
#
#   pixels.sh LINUX_NUMO NUMO.exe BOXTEXT.exe
set -uo pipefail

LINUX_NUMO=${1:-}
NUMO=${2:-}
BOXTEXT=${3:-}
SCENARIO=win-pixels
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo xwd xwdtopnm bmptopnm pamarith pnmtoplainpnm wine wineserver awk
[ -x "$LINUX_NUMO" ] || { echo "FAIL: no Linux game at '$LINUX_NUMO': make game builds it" >&2; echo "0 passed, 1 failed"; exit 1; }
[ -f "$NUMO" ] || { echo "FAIL: no Windows game at '$NUMO': make windows builds it" >&2; echo "0 passed, 1 failed"; exit 1; }
LINUX_NUMO=$(cd "$(dirname "$LINUX_NUMO")" && pwd)/$(basename "$LINUX_NUMO")
NUMO=$(cd "$(dirname "$NUMO")" && pwd)/$(basename "$NUMO")
STAGED_DAT=$(dirname "$NUMO")/dat
LIMIT=${E2E_LIMIT:-500}
e2e_begin
SCRATCH=$WORK
start_display
start_wm
PREFIX=$WORK/wine
new_prefix "$PREFIX"
bmptopnm "$STAGED_DAT/stat.bmp" >"$WORK/stat.ppm" 2>/dev/null || fail "cannot read the start picture"
bmptopnm "$STAGED_DAT/numo.bmp" >"$WORK/numo.ppm" 2>/dev/null || fail "cannot read the play picture"

# The search areas, "NAME LEFT TOP RIGHT BOTTOM", each holding one label's box and no other's.
AREAS='LBSCORE 0 0 127 31
LBtime 128 0 255 31
Label1 0 32 255 100
mondai 100 100 199 140
LBkotae 200 100 255 140
Label2 0 232 255 256'

# boxes SHOT PICTURE NAME...: for each named area, the box (LEFT TOP RIGHT BOTTOM) of the
# pixels where the window's shot SHOT differs from PICTURE, or "none".
boxes_of() {
    local shot=$1 picture=$2
    shift 2
    xwdtopnm "$shot" 2>/dev/null >"$shot.ppm" || fail "cannot read $shot"
    pamarith -difference "$shot.ppm" "$picture" 2>/dev/null | pnmtoplainpnm 2>/dev/null |
        awk -v areas="$AREAS" -v names="$*" '
            BEGIN {
                n = split(areas, lines, "\n")
                for (i = 1; i <= n; i++) { split(lines[i], f, " "); a[f[1]] = f[2] " " f[3] " " f[4] " " f[5] }
                k = split(names, want, " ")
            }
            NR == 1 { next }
            NR == 2 { w = $1; next }
            NR == 3 { next }
            { for (i = 1; i <= NF; i++) v[c++] = $i }
            END {
                for (j = 1; j <= k; j++) {
                    split(a[want[j]], r, " "); l = 1e9; t = 1e9; rr = -1; b = -1
                    for (y = r[2]; y <= r[4]; y++) for (x = r[1]; x <= r[3]; x++) {
                        p = 3 * (y * w + x)
                        if (v[p] + v[p + 1] + v[p + 2] > 0) {
                            if (x < l) l = x; if (x > rr) rr = x; if (y < t) t = y; if (y > b) b = y
                        }
                    }
                    print want[j], (rr < 0 ? "none" : l " " t " " rr " " b)
                }
            }'
}

# screens GAME_KIND: the game's three screens, each as the boxes of its labels, into
# $WORK/GAME_KIND.boxes. The game was started; MAIN is its focused main window.
screens() {
    local kind=$1 report
    x xwd -id "$MAIN" -silent -out "$WORK/$kind-start.xwd" || fail "$kind: cannot read the start screen back"
    keys_into "$MAIN" "$kind's main window" a 1 2
    sleep 1.5
    x xwd -id "$MAIN" -silent -out "$WORK/$kind-play.xwd" || fail "$kind: cannot read the play screen back"
    report_written() { [ -f "$GAME/スコア.txt" ]; }
    wait_until 200 "$kind: the end of play" report_written
    sleep 1.5
    x xwd -id "$MAIN" -silent -out "$WORK/$kind-end.xwd" || fail "$kind: cannot read the end screen back"
    {
        boxes_of "$WORK/$kind-start.xwd" "$WORK/stat.ppm" Label2 | sed 's/^/start /'
        boxes_of "$WORK/$kind-play.xwd" "$WORK/numo.ppm" LBSCORE LBkotae Label2 | sed 's/^/play /'
        boxes_of "$WORK/$kind-end.xwd" "$WORK/numo.ppm" LBSCORE LBtime Label1 mondai LBkotae Label2 | sed 's/^/end /'
    } >"$WORK/$kind.boxes"
    cp "$WORK"/$kind-*.xwd "$OUT/"
    say "$kind: $(tr '\n' ';' <"$WORK/$kind.boxes")"
}

new_folder() {
    GAME=$WORK/$1
    mkdir -p "$GAME/dat"
    cp "$STAGED_DAT/stat.bmp" "$STAGED_DAT/numo.bmp" "$GAME/dat/" || fail "cannot copy the pictures"
    printf '3\r\n-1\r\n1\r\n' >"$GAME/dat/sav.dat"
}

# --- the Linux game ---------------------------------------------------------------------------
new_folder linux
start_game "$GAME" "$LINUX_NUMO"
await_main
screens linux
keys_into "$MAIN" "the Linux game's main window" alt+F4
wait_until "$WAIT" "the Linux game to end" game_ended
NUMO_PID=""

# --- the Windows game --------------------------------------------------------------------------
new_folder windows
(cd "$GAME" && wine_in "$PREFIX" wine "$NUMO" >>"$WORK/numo.log" 2>&1) &
WRAPPER_PID=$!
await_main
screens windows
keys_into "$MAIN" "the Windows game's main window" alt+F4
wait_until "$WAIT" "the Windows game to end" bash -c '! kill -0 "$1" 2>/dev/null' _ "$WRAPPER_PID"
WRAPPER_PID=""

# The labels each screen shows (the others are hidden, on both): a comparison of nothing
# with nothing would prove nothing.
for due in "start Label2" "play LBSCORE" "play LBkotae" "play Label2" "end LBtime" "end Label1" "end mondai" "end Label2"; do
    grep -q "^$due [0-9]" "$WORK/linux.boxes" || fail "the Linux game shows no box for $due: $(tr '\n' ';' <"$WORK/linux.boxes")"
done
if ! cmp -s "$WORK/linux.boxes" "$WORK/windows.boxes"; then
    diff "$WORK/linux.boxes" "$WORK/windows.boxes" | sed 's/^/  /'
    fail "the Windows game's label boxes are not at the Linux game's pixels"
fi
say "ok: the label boxes of the start, play and end screens at the same pixels on both"
finish
