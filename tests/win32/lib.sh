# What the Windows build's real-window tests share (setup/, e2e/): the Linux tests' results,
# clean-up, display and window manager (tests/e2e/lib.sh), and on top of them Wine prefixes
# of the test's own, the game's windows under Wine, keys into a window that surely has the
# focus, and the texts of the message boxes that are open.
#
# Source it, set SCENARIO and LIMIT, call e2e_begin, start_display and start_wm; then
# new_prefix NAME for each Wine user the test needs. Every wait is long: a busy machine
# makes Wine slow, and a test that gives up early turns everyone's build red.
WIN_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$WIN_HERE/../e2e/lib.sh"

# The Linux tests' clean-up, with every Wine server of the test's prefixes ended first.
eval "linux_cleanup() $(declare -f cleanup | tail -n +2)"
PREFIXES=()
cleanup() {
    local p
    for p in "${PREFIXES[@]}"; do wine_in "$p" timeout 20 wineserver -k >/dev/null 2>&1; done
    linux_cleanup
}

export WINEDEBUG=-all
# No menu entries in the real home, no Mono or Gecko asked for.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
WAIT=${WIN_WAIT:-60}

# wine_in PREFIX COMMAND...: a Wine command in PREFIX on the test's display, its output in
# the test's logs.
# WINE_AS, when set, is the command that runs Wine as another (unprivileged) user: root may
# write where Windows' read-only files and folders forbid it.
WINE_AS=()
wine_in() {
    local prefix=$1
    shift
    if [ ${#WINE_AS[@]} -gt 0 ]; then
        env WINEPREFIX="$prefix" DISPLAY="$DISPLAY" HOME="$WORK/wine-home" timeout 120 "${WINE_AS[@]}" "$@" </dev/null
    else
        WINEPREFIX=$prefix DISPLAY=$DISPLAY timeout 120 "$@" </dev/null
    fi
}

# as_player: Wine runs as nobody from here on when the test runs as root, with the test's
# folder open to it. What Wine's programs write for the test goes to SCRATCH.
SCRATCH=""
as_player() {
    SCRATCH=$WORK
    [ "$(id -u)" -eq 0 ] || return 0
    need_tools setpriv
    WINE_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 755 "$WORK"
    mkdir -p "$WORK/wine-home"
    chown 65534:65534 "$WORK/wine-home"
    SCRATCH=$WORK/wine-home
}

# readable PATH...: sets READABLE to copies of the programs (each with the folder it lies in
# when it is a game folder's numo.exe) where the player may read them: a build folder below
# root's home is closed to nobody.
readable() {
    READABLE=()
    local f n=0
    for f in "$@"; do
        n=$((n + 1))
        mkdir -p "$WORK/programs/$n"
        if [ "$(basename "$f")" = numo.exe ]; then
            cp -r "$(dirname "$f")/." "$WORK/programs/$n/" || fail "cannot copy the game folder of $f"
            rm -f "$WORK/programs/$n/dat/sav.dat" "$WORK/programs/$n/スコア.txt"
        else
            cp "$f" "$WORK/programs/$n/" || fail "cannot copy $f"
        fi
        READABLE+=("$WORK/programs/$n/$(basename "$f")")
    done
    chmod -R a+rX "$WORK/programs"
}

# new_prefix DIR: a fresh Wine prefix, a Windows user of its own, set up as a Japanese
# Windows is: the design's face names mapped to the system's Japanese face, and a font link
# for the message boxes' Japanese texts. Tries three times: a first start under load can time out.
new_prefix() {
    local prefix=$1 try
    PREFIXES+=("$prefix")
    for try in 1 2 3; do
        rm -rf "$prefix"
        if [ ${#WINE_AS[@]} -gt 0 ]; then mkdir -p "$prefix" && chown 65534:65534 "$prefix"; fi
        if wine_in "$prefix" wine wineboot -i >>"$WORK/wine.log" 2>&1 && wine_in "$prefix" wineserver -w &&
            [ -f "$prefix/system.reg" ]; then
            local face
            for face in 'ＭＳ Ｐゴシック' 'MS PGothic' 'ＭＳ ゴシック' 'MS Gothic' 'MS UI Gothic'; do
                wine_in "$prefix" wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'Ume P Gothic' /f >>"$WORK/wine.log" 2>&1
            done
            local link
            for link in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'Segoe UI'; do
                wine_in "$prefix" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
                    /v "$link" /t REG_MULTI_SZ /d 'ume-ugo4.ttf,Ume UI Gothic' /f >>"$WORK/wine.log" 2>&1
            done
            wine_in "$prefix" wineserver -k >/dev/null 2>&1
            wine_in "$prefix" wineserver -w
            say "Wine prefix $prefix"
            return 0
        fi
        say "the Wine prefix could not be made (try $try): $(tail -n 1 "$WORK/wine.log")"
        wine_in "$prefix" wineserver -k >/dev/null 2>&1
        sleep 2
    done
    fail "no Wine prefix could be made (see wine.log)"
}

# The prefix's Unix path of a Windows user's folder, by its registry name.
user_folder() {  # user_folder PREFIX "AppData"|"Local AppData"|"Programs"
    local prefix=$1 user
    user=$(ls "$prefix/drive_c/users" | grep -vx Public | head -n 1)
    case $2 in
    AppData) echo "$prefix/drive_c/users/$user/AppData/Roaming" ;;
    "Local AppData") echo "$prefix/drive_c/users/$user/AppData/Local" ;;
    Programs) echo "$prefix/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" ;;
    esac
}

# windows_path UNIX: how Wine's programs name a Unix path (drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# --- windows and keys ------------------------------------------------------------------------

# focus W WHAT: waits until W has the keyboard focus, asking the window manager for it again
# every few seconds; Wine's windows can miss a first activation on a busy machine.
focus() {
    local w=$1 what=$2 deadline
    deadline=$(awk -v n="$EPOCHREALTIME" -v s="$WAIT" 'BEGIN { printf "%.3f", n + s }')
    until is_active "$w"; do
        awk -v n="$EPOCHREALTIME" -v d="$deadline" 'BEGIN { exit !(n > d) }' &&
            fail "waited ${WAIT}s for $what to have the keyboard focus (asked for it again and again)"
        x xdotool windowactivate --sync "$w" >/dev/null
        x xdotool windowfocus --sync "$w" >/dev/null
        sleep 0.5
    done
}

# keys_into W WHAT KEY...: the keys, as a player presses them, into W once it surely has the
# focus; never into whatever window happens to have it.
keys_into() {
    local w=$1 what=$2
    shift 2
    focus "$w" "$what"
    x xdotool key --delay 40 "$@" || fail "xdotool could not press $* into $what"
}

# until_or_else SECONDS COMMAND...: polls COMMAND until it succeeds; fails after SECONDS.
until_or_else() {
    local deadline
    deadline=$(awk -v n="$EPOCHREALTIME" -v s="$1" 'BEGIN { printf "%.3f", n + s }')
    shift
    until "$@"; do
        awk -v n="$EPOCHREALTIME" -v d="$deadline" 'BEGIN { exit !(n > d) }' && return 1
        sleep 0.2
    done
}

# await_window WHAT KNOWN...: sets NEW to the first game window (titled ぬも) not in KNOWN.
await_window() {
    local what=$1
    shift
    new_window "$WAIT" "$what" "$@"
}

# boxes PREFIX: one line for each message box that is open in PREFIX: its title, then the
# texts of its controls (the text, the buttons), separated by "|".
boxes() { wine_in "$1" wine "$BOXTEXT" 2>>"$WORK/wine.log" | tr -d '\r'; }

# await_box PREFIX WHAT TEXT...: waits until a box of the game's title with these texts of
# its controls is open, and sets BOX_WINDOW to its X window.
await_box() {
    local prefix=$1 what=$2 want
    shift 2
    want="ぬも|$(
        IFS='|'
        echo "$*"
    )"
    box_is_open() { boxes "$prefix" >"$WORK/boxes.out"; grep -qxF -- "$want" "$WORK/boxes.out"; }
    until_or_else "$WAIT" box_is_open ||
        fail "waited ${WAIT}s for $what: a box [$want]; open: [$(tr '\n' ';' <"$WORK/boxes.out")]"
    BOX_WINDOW=""
    find_box() {
        local w
        for w in $(game_windows); do
            [ "$(window_type "$w")" = NORMAL ] && continue
            BOX_WINDOW=$w
            return 0
        done
        BOX_WINDOW=$(game_windows | tail -n 1)
        [ -n "$BOX_WINDOW" ]
    }
    wait_until "$WAIT" "$what: the box's window" find_box
    say "ok: $what: [$want]"
}

# --- the game's windows ----------------------------------------------------------------------

# The client area's size, "WIDTH HEIGHT": Wine's X window is exactly the client area.
client_size() { client_area "$1" | awk '{ print $3, $4 }'; }
is_main_window() { [ "$(client_size "$1")" = "256 257" ]; }

# await_main KNOWN...: sets MAIN to the game's main window once it is shown (a new window of
# the game's title, 256 x 257 inside) and has the focus.
await_main() {
    MAIN=""
    find_main() {
        local w k
        for w in $(game_windows); do
            for k in "$@"; do [ "$w" = "$k" ] && continue 2; done
            is_main_window "$w" && MAIN=$w && return 0
        done
        return 1
    }
    until_or_else "$WAIT" find_main "$@" ||
        fail "waited ${WAIT}s for the main window (256 x 257 inside); the game's windows: [$(echo $(game_windows))]"
    focus "$MAIN" "the main window"
    say "ok: main window $MAIN, 256 x 257 inside, focused"
}

# await_dialog WHAT KNOWN...: sets DIALOG to a new window of the game's title that is not the
# main window (the questionnaire, a reply box, an error box), focused.
await_dialog() {
    local what=$1
    shift
    DIALOG=""
    find_dialog() {
        local w k
        for w in $(game_windows); do
            for k in "$@"; do [ "$w" = "$k" ] && continue 2; done
            is_main_window "$w" && continue
            DIALOG=$w && return 0
        done
        return 1
    }
    until_or_else "$WAIT" find_dialog "$@" ||
        fail "waited ${WAIT}s for $what; the game's windows: [$(echo $(game_windows))]"
    focus "$DIALOG" "$what"
    say "ok: $what $DIALOG is up and focused"
}

# game_gone PREFIX: every program of PREFIX has ended (the game, and the launcher before it).
game_gone() { wine_in "$1" timeout 5 wineserver -w 2>/dev/null; }

# close_game PREFIX W WHAT: Alt+F4 into the focused window W; the game ends.
close_game() {
    keys_into "$2" "$3" alt+F4
    until_or_else "$WAIT" game_gone "$1" || fail "the game did not end within ${WAIT}s after Alt+F4 into $3"
    say "ok: the game ended after Alt+F4"
}

# win_play_to_the_end: in the main window MAIN, the first key starts play and the answers go
# in while the sums are small; waits for a new report in GAME and sets SCORE to the high score
# saved, a plain number no greater than the answers given. Sets PLAY_SECONDS.
ANSWERS=${ANSWERS:-40}
win_play_to_the_end() {
    local started keys=(a) i report
    report=$(report_state)
    for ((i = 0; i < ANSWERS; i++)); do
        if ((i % 2)); then keys+=(9 space); else keys+=(9 Return); fi
    done
    focus "$MAIN" "the main window before play"
    started=$EPOCHREALTIME
    x xdotool key --delay 15 "${keys[@]}" || fail "xdotool could not type the answers"
    say "typed 'a' and $ANSWERS answers"
    wait_until 200 "the end of play (the score report)" report_written "$report"
    PLAY_SECONDS=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    say "play ended ${PLAY_SECONDS}s after the first key"
    awk -v t="$PLAY_SECONDS" 'BEGIN { exit !(t >= 60) }' || fail "play ended after ${PLAY_SECONDS}s, before its minute was up"
    # Keys after the end change nothing, and the end of play does not come again.
    keys_into "$MAIN" "the main window after play" 5 Return
    sleep 2.5
    is_visible "$MAIN" || fail "the main window went away after the end of play"
    SCORE=$(sed -n 2p "$GAME/dat/sav.dat" | tr -d '\r')
    [[ $SCORE =~ ^(0|[1-9][0-9]*)$ ]] || fail "the saved high score '$SCORE' is not a plain non-negative number"
    ((SCORE <= ANSWERS)) || fail "the saved high score $SCORE is more than the $ANSWERS answers given"
    say "score $SCORE"
}
