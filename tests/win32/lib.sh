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
    for p in "${PREFIXES[@]}"; do WINEPREFIX=$p timeout 20 wineserver -k >/dev/null 2>&1; done
    linux_cleanup
}

export WINEDEBUG=-all
# No menu entries in the real home, no Mono or Gecko asked for.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
WAIT=${WIN_WAIT:-60}

# wine_in PREFIX COMMAND...: a Wine command in PREFIX on the test's display, its output in
# the test's logs.
wine_in() {
    local prefix=$1
    shift
    WINEPREFIX=$prefix DISPLAY=$DISPLAY timeout 120 "$@" </dev/null
}

# new_prefix DIR: a fresh Wine prefix, a Windows user of its own, set up as a Japanese
# Windows is: the design's face names mapped to the system's Japanese face, and a font link
# for the message boxes' Japanese texts. Tries three times: a first start under load can time out.
new_prefix() {
    local prefix=$1 try
    PREFIXES+=("$prefix")
    for try in 1 2 3; do
        rm -rf "$prefix"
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
