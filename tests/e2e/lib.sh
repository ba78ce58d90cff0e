# What the real-window tests share (run.sh, installed.sh): their results, the clean-up of
# all they start, a virtual display with a window manager, the game's windows, real keys,
# one whole play, and the bytes of the files a player is left with.
#
# Source it, set SCENARIO and LIMIT, check the tools with need_tools, then call e2e_begin:
# it makes OUT (./e2e-SCENARIO/ for logs and screenshots) and WORK (a scratch folder), and
# ends everything started with the script. The caller then sets GAME, the game folder
# whose files are checked, and kept in OUT when the test fails.
export LC_ALL=C.UTF-8
E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
GAME=""

# --- results -----------------------------------------------------------------------------

T0=$EPOCHREALTIME
elapsed() { awk -v a="$T0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }
say() { printf '[%6ss] %s\n' "$(elapsed)" "$*"; }

FAILED=0
finish() {
    if [ "$FAILED" -eq 0 ]; then
        say "PASS: $SCENARIO"
        echo "1 passed, 0 failed"
        exit 0
    fi
    echo "0 passed, 1 failed"
    exit 1
}

fail() {
    FAILED=1
    say "FAIL ($SCENARIO): $*"
    screenshot failure
    show_logs
    finish
}

# need_tools TOOL...: the test cannot run without them.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: '$tool' is missing: run 'make deps'" >&2; echo "0 passed, 1 failed"; exit 1; }
    done
}

# --- clean-up: everything started here ends with the script ------------------------------

XVFB_PID="" WM_PID="" NUMO_PID="" WRAPPER_PID="" WATCHDOG_PID="" HELD_PID="" OTHER_PID=""

stop() {  # stop PID...: TERM, a moment's grace, then KILL
    local pid live=()
    for pid in "$@"; do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && live+=("$pid"); done
    [ ${#live[@]} -eq 0 ] && return
    kill -TERM "${live[@]}" 2>/dev/null
    for _ in $(seq 20); do
        local any=0
        for pid in "${live[@]}"; do kill -0 "$pid" 2>/dev/null && any=1; done
        [ "$any" -eq 0 ] && return
        sleep 0.1
    done
    kill -KILL "${live[@]}" 2>/dev/null
}

cleanup() {
    trap - EXIT TERM INT HUP
    stop "$NUMO_PID" "$HELD_PID" "$OTHER_PID"
    stop "$WRAPPER_PID" "$WM_PID"
    stop "$XVFB_PID"
    stop "$WATCHDOG_PID"
    cp "$WORK"/*.log "$WORK"/*.out "$OUT"/ 2>/dev/null
    if [ "$FAILED" -ne 0 ] && [ -d "$GAME" ]; then cp -r "$GAME" "$OUT/game"; fi
    rm -rf "$WORK"
}

e2e_begin() {
    OUT=$PWD/e2e-$SCENARIO
    rm -rf "$OUT"
    mkdir -p "$OUT"
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/numo-e2e.XXXXXX")
    mkdir -p "$WORK/home" "$WORK/runtime"
    chmod 700 "$WORK/runtime"
    trap cleanup EXIT
    trap 'fail "stopped by a signal"' INT HUP
    trap 'fail "the whole test took longer than its limit of ${LIMIT}s"' TERM
    # Every X client call is bounded, so the watchdog's TERM is acted on within seconds.
    bash -c 'sleep "$1" & s=$!; trap "kill $s 2>/dev/null; exit 0" TERM; wait $s && kill -TERM "$2"' \
        watchdog "$LIMIT" $$ >/dev/null 2>&1 </dev/null &
    WATCHDOG_PID=$!
}

# --- small tools ---------------------------------------------------------------------------

x() { timeout 10 "$@" 2>/dev/null; }

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local seconds=$1 what=$2 deadline
    shift 2
    deadline=$(awk -v n="$EPOCHREALTIME" -v s="$seconds" 'BEGIN { printf "%.3f", n + s }')
    until "$@"; do
        awk -v n="$EPOCHREALTIME" -v d="$deadline" 'BEGIN { exit !(n > d) }' && fail "waited ${seconds}s for $what"
        sleep 0.1
    done
}

screenshot() {
    command -v xwd >/dev/null || { say "note: xwd (x11-apps) is not installed, no screenshot"; return 0; }
    [ -n "${DISPLAY:-}" ] && x xwd -root -silent -out "$OUT/$1.xwd" && say "screenshot: $OUT/$1.xwd"
}

show_logs() {
    local f
    for f in "$WORK"/numo.log "$WORK"/openbox.log "$WORK"/xvfb.log; do
        [ -s "$f" ] || continue
        echo "--- $(basename "$f") (last lines)"
        tail -n 20 "$f"
    done
    [ -d "$GAME" ] && { echo "--- game folder"; (cd "$GAME" && find . -type f -print | sort); }
    echo "--- kept in $OUT"
}

game_windows() { x xdotool search --onlyvisible --name '^ぬも$'; }
is_visible() { game_windows | grep -qx "$1"; }
is_gone() { ! is_visible "$1"; }
is_active() { [ "$(x xdotool getactivewindow)" = "$1" ]; }
window_type() { x xprop -id "$1" _NET_WM_WINDOW_TYPE | sed -n 's/^[^=]*= *_NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p'; }  # the first, preferred type
window_name() { x xdotool getwindowname "$1"; }

# The client area as "X Y WIDTH HEIGHT" and the frame's top-left corner as "X Y".
client_area() {
    x xwininfo -id "$1" | awk '/Absolute upper-left X/ { a = $NF } /Absolute upper-left Y/ { b = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print a, b, w, h }'
}
outer_top_left() {
    local area extents
    area=$(client_area "$1")
    extents=$(x xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
    [ -n "$extents" ] || extents="0 0 0 0"
    awk -v a="$area" -v e="$extents" 'BEGIN { split(a, c, " "); split(e, f, " "); print c[1] - f[1], c[2] - f[3] }'
}

# new_window SECONDS WHAT KNOWN...: sets NEW to the first visible game window not in KNOWN.
new_window() {
    local seconds=$1 what=$2
    shift 2
    NEW=""
    find_new() {
        local w k
        for w in $(game_windows); do
            for k in "$@"; do [ "$w" = "$k" ] && continue 2; done
            NEW=$w
            return 0
        done
        return 1
    }
    wait_until "$seconds" "$what to appear" find_new "$@"
}

press() { x xdotool key --delay 40 "$@" || fail "xdotool could not press $*"; }

# expect_bytes FILE WHAT: FILE holds exactly the bytes on standard input.
expect_bytes() {
    local expected=$WORK/expected
    cat >"$expected"
    [ -f "$1" ] || fail "$2: $1 does not exist"
    cmp -s "$expected" "$1" && return 0
    echo "expected bytes:"; od -c "$expected" | sed 's/^/  /'
    echo "found bytes:"; od -c "$1" | sed 's/^/  /'
    fail "$2: $(basename "$1") is not as expected"
}

# expect_listing DIR NAME...: DIR holds exactly these files and folders.
expect_listing() {
    local dir=$1 found wanted
    shift
    found=$(cd "$dir" && ls -A | sort)
    wanted=$(printf '%s\n' "$@" | sort)
    [ "$found" = "$wanted" ] || fail "$dir holds [$(echo $found)], not [$(echo $wanted)]"
}

cp932() { iconv -f UTF-8 -t CP932 || fail "iconv cannot write CP932"; }

# --- the display, the window manager, the game ---------------------------------------------

# The server picks its display itself, the first number where no other server listens,
# and reports it once it listens there: a number chosen here could be taken by another
# test's server meanwhile, and one that answers could be that other server.
start_display() {
    local try ready
    unset DISPLAY XAUTHORITY
    for try in 1 2 3; do
        ready=$WORK/display.$try
        : >"$ready"
        env -i PATH="$PATH" Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 \
            3>"$ready" >>"$WORK/xvfb.log" 2>&1 </dev/null &
        XVFB_PID=$!
        for _ in $(seq 150); do
            [ -s "$ready" ] && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$ready" ] && kill -0 "$XVFB_PID" 2>/dev/null &&
            x xdpyinfo -display ":$(head -n 1 "$ready")" >/dev/null; then
            export DISPLAY=:$(head -n 1 "$ready")
            say "display $DISPLAY (Xvfb $XVFB_PID)"
            return 0
        fi
        say "Xvfb gave no display (try $try): $(tail -n 1 "$WORK/xvfb.log")"
        stop "$XVFB_PID"
        XVFB_PID=""
    done
    fail "no virtual display could be started (see xvfb.log)"
}

wm_ready() { x xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# An openbox that could not open the display is gone at once; it gets two more tries.
start_wm() {
    local try
    for try in 1 2 3; do
        env -i PATH="$PATH" HOME="$WORK/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" \
            openbox --config-file "$E2E_HERE/openbox-rc.xml" >>"$WORK/openbox.log" 2>&1 </dev/null &
        WM_PID=$!
        for _ in $(seq 300); do
            if wm_ready; then
                say "openbox $WM_PID"
                return 0
            fi
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$WM_PID" 2>/dev/null && fail "waited 30s for openbox to manage the display"
        say "openbox exited at start (try $try): $(tail -n 1 "$WORK/openbox.log")"
        sleep 0.5
    done
    fail "openbox could not start (see openbox.log)"
}

# start_game DIR COMMAND...: the game started in DIR with none of the caller's environment,
# as a fresh desktop session has: only GAME_PATH, GAME_HOME and GAME_RUNTIME (for PATH, HOME
# and XDG_RUNTIME_DIR), a UTF-8 locale and the display; and the session's message bus when
# GAME_BUS names one.
start_game() {
    local dir=$1
    shift
    rm -f "$WORK/numo.pid" "$WORK/numo.rc"
    (
        cd "$dir" || exit 1
        env -i PATH="${GAME_PATH:-/usr/local/bin:/usr/bin:/bin}" HOME="${GAME_HOME:-$WORK/home}" LANG=C.UTF-8 \
            DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="${GAME_RUNTIME:-$WORK/runtime}" \
            ${GAME_BUS:+DBUS_SESSION_BUS_ADDRESS="$GAME_BUS"} \
            "$@" >>"$WORK/numo.log" 2>&1 </dev/null &
        echo $! >"$WORK/numo.pid"
        wait $!
        echo $? >"$WORK/numo.rc"
    ) &
    WRAPPER_PID=$!
    wait_until 30 "the game to start" test -s "$WORK/numo.pid"
    NUMO_PID=$(cat "$WORK/numo.pid")
    say "numo $NUMO_PID started in $dir"
}

game_ended() { [ -s "$WORK/numo.rc" ]; }

expect_running() {
    game_ended && fail "numo exited early with code $(cat "$WORK/numo.rc") (see numo.log)"
    return 0
}

# close_window W WHAT: Alt+F4 as a player presses it, through the window manager.
close_window() {
    wait_until 30 "$2 to have the keyboard focus before closing it" is_active "$1"
    press alt+F4
}

expect_exit_0() {
    wait_until 30 "numo to exit after its window was closed" game_ended
    local rc
    rc=$(cat "$WORK/numo.rc")
    [ "$rc" = 0 ] || fail "numo exited with code $rc after the close (see numo.log)"
    NUMO_PID=""
    say "ok: numo exited with code 0"
}

# The questionnaire box: a dialog of its own, focused, before the main window shows.
await_questionnaire() {
    new_window 60 "the questionnaire"
    QUESTION=$NEW
    expect_running
    [ "$(window_type "$QUESTION")" = DIALOG ] ||
        fail "the first window is a $(window_type "$QUESTION") window (the main window?), not the questionnaire dialog"
    [ "$(window_name "$QUESTION")" = "ぬも" ] || fail "the questionnaire is titled '$(window_name "$QUESTION")'"
    wait_until 30 "the questionnaire to have the keyboard focus" is_active "$QUESTION"
    say "ok: questionnaire $QUESTION is up and focused"
}

# The main window: 256 x 257 inside, its frame's corner at 222,161, focused.
await_main_window() {
    new_window 20 "the main window" "$@"
    MAIN=$NEW
    local type area
    type=$(window_type "$MAIN")
    [ "$type" = NORMAL ] || fail "a $type window appeared where the main window was due"
    [ "$(window_name "$MAIN")" = "ぬも" ] || fail "the main window is titled '$(window_name "$MAIN")'"
    area=$(client_area "$MAIN")
    [ "${area#* * }" = "256 257" ] || fail "the main window's client area is ${area#* * }, not 256 257"
    [ "$(outer_top_left "$MAIN")" = "222 161" ] ||
        fail "the main window's frame starts at $(outer_top_left "$MAIN"), not 222 161"
    wait_until 30 "the main window to have the keyboard focus" is_active "$MAIN"
    # The program's icon, for the task bar and the task switcher.
    x xprop -id "$MAIN" _NET_WM_ICON | grep -q 'Icon (34 x 31)' ||
        fail "the main window carries no 34 x 31 icon: $(x xprop -id "$MAIN" _NET_WM_ICON | head -c 200)"
    say "ok: main window $MAIN, 256x257 at 222,161, focused, with its icon"
}

# --- one whole play ----------------------------------------------------------------------------

ANSWERS=40
PROBES=20

# seconds_since START N: N seconds or more have passed since START (an EPOCHREALTIME).
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" -v n="$2" 'BEGIN { exit !(b - a >= n) }'; }

# client_row X Y WIDTH: the main window's pixels from X to X + WIDTH - 1 on row Y, read back
# from the screen, one "R G B" word a pixel (255 255 255 is white).
client_row() {
    x xwd -id "$MAIN" -silent >"$WORK/row.xwd" || return 1
    xwdtopnm "$WORK/row.xwd" 2>/dev/null | pamcut -left "$1" -top "$2" -width "$3" -height 1 2>/dev/null |
        pamtopnm -plain 2>/dev/null | tail -n +4 | tr -s ' \n' ' ' | awk '{ for (i = 1; i + 2 <= NF; i += 3) print $i "," $(i + 1) "," $(i + 2) }'
}

# expect_question_clear_of_answer: on questions of two-digit operands (late in play), the
# question's white box must end before the answer's box at x = 200, or it hides the first
# digit typed. Each probe answers 0 and reads the top row of the two boxes back: x = 128
# and x = 200 white (the boxes), x = 199 the play picture between them.
expect_question_clear_of_answer() {
    local i row pixels
    for ((i = 0; i < PROBES; i++)); do
        press 0 Return
        sleep 0.2
        row=$(client_row 128 104 73) || fail "cannot read the main window back"
        mapfile -t pixels <<<"$row"
        [ "${#pixels[@]}" = 73 ] || fail "read ${#pixels[@]} pixels of the question's row back, not 73"
        [ "${pixels[0]}" = 255,255,255 ] || fail "probe $i: no question box at x = 128 (${pixels[0]})"
        [ "${pixels[72]}" = 255,255,255 ] || fail "probe $i: no answer box at x = 200 (${pixels[72]})"
        [ "${pixels[71]}" != 255,255,255 ] || { screenshot question-into-answer; fail "probe $i: the question's box reaches x = 199, into the answer's"; }
    done
    say "ok: $PROBES questions late in play end clear of the answer"
}

# The report's file, by its inode: each end of play writes a new file and renames it over
# the old one, so a second play's end shows as a new inode.
report_state() { stat -c %i "$GAME/スコア.txt" 2>/dev/null || echo none; }
report_written() { [ "$(report_state)" != "$1" ] && [ -f "$GAME/スコア.txt" ]; }

# play_to_the_end: in the focused main window, the first key starts play and the answers
# go in while the sums are small; waits for a new report in GAME (a first one, or one in
# place of the last play's) and sets SCORE to the high score saved, checked to be a plain
# number no greater than the answers given.
play_to_the_end() {
    local started=$EPOCHREALTIME keys=(a) i took report
    report=$(report_state)
    for ((i = 0; i < ANSWERS; i++)); do
        if ((i % 2)); then keys+=(9 space); else keys+=(9 Return); fi
    done
    x xdotool key --delay 15 "${keys[@]}" || fail "xdotool could not type the answers"
    say "typed 'a' and $ANSWERS answers"
    expect_running
    # With 20 seconds left the operands are drawn below 38.
    wait_until 50 "40 seconds of play" seconds_since "$started" 40
    expect_question_clear_of_answer

    wait_until 150 "the end of play (the score report)" report_written "$report"
    took=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    say "play ended ${took}s after the first key"
    # The clock ticks 61 times a second apart; it may run late on a busy machine, never early.
    awk -v t="$took" 'BEGIN { exit !(t >= 60) }' || fail "play ended after ${took}s, before its minute was up"
    screenshot end-of-play

    # Keys after the end change nothing, and the end of play is not run again as the clock
    # goes on ticking: a second run would count one play more.
    press 5 Return
    sleep 2.5
    expect_running

    SCORE=$(sed -n 2p "$GAME/dat/sav.dat" | tr -d '\r')
    [[ $SCORE =~ ^(0|[1-9][0-9]*)$ ]] || fail "the saved high score '$SCORE' is not a plain non-negative number"
    ((SCORE <= ANSWERS + PROBES)) || fail "the saved high score $SCORE is more than the $((ANSWERS + PROBES)) answers given"
    say "score $SCORE"
}

# expect_records PLAYS ANSWER WHAT: the save file in GAME holds PLAYS, SCORE and the
# questionnaire's ANSWER, and the report the same play count and high score.
expect_records() {
    expect_bytes "$GAME/dat/sav.dat" "$3" < <(printf '%s\r\n%s\r\n%s\r\n' "$1" "$SCORE" "$2")
    expect_bytes "$GAME/スコア.txt" "the score report $3" < <(printf 'ぬもりん ver 1.3\r\nハイスコア：%sIQ\r\nプレイ回数：%s回\r\n[かしこ！]' "$SCORE" "$1" | cp932)
}
