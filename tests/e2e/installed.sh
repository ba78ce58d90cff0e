#!/usr/bin/env bash
# The installed game, as a player meets it: installed for the player alone
# (PREFIX=$HOME/.local) into an empty home, started from the menu entry with a PATH that
# lacks the launcher's folder (as before the next login), by an unprivileged player, in a
# real window on its own virtual display.
#
#   installed.sh BUILD
#
# First start: the player's game folder is made with the pictures and a fresh save file,
# the window shows the start picture, one whole play writes the save file and the report
# into that folder. A re-install leaves them byte for byte. Second start: the questionnaire
# is due (the records were kept) and answered, and a second whole play counts on top of the
# first. A game folder of another user, and one that cannot be made, get the launcher's
# error box. Uninstalling takes the game away and leaves the records byte for byte. Logs,
# the player's folder and screenshots go to ./e2e-installed/ in the current directory.
set -uo pipefail

BUILD=${1:-}
[ -f "$BUILD/cmake_install.cmake" ] || { echo "FAIL: no build at '$BUILD'" >&2; echo "0 passed, 1 failed"; exit 1; }
BUILD=$(cd "$BUILD" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo xwd xwdtopnm bmptopnm pamcut pamtopnm iconv awk cmp timeout cmake
SCENARIO=installed
LIMIT=${E2E_LIMIT:-330}
e2e_begin

GAME_HOME=$WORK/player
GAME_RUNTIME=$WORK/player-runtime
GAME=$GAME_HOME/.local/share/numo
PREFIX=$GAME_HOME/.local
mkdir -p "$GAME_HOME" "$GAME_RUNTIME"
chmod 700 "$GAME_RUNTIME"
chmod 755 "$WORK"
# Run as root, the test plays as nobody; otherwise as the caller, already unprivileged.
RUN_AS=()
if [ "$(id -u)" -eq 0 ]; then
    need_tools setpriv
    chown 65534:65534 "$GAME_HOME" "$GAME_RUNTIME"
    RUN_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
PLAYER=$(stat -c %u "$GAME_HOME")

# make install PREFIX=$HOME/.local, as the player's own would leave it. (The build is the
# caller's: cmake notes what it installed there, so the install runs as the caller.)
install_for_the_player() {
    : >"$WORK/this-install.log"
    (cd / && env -i PATH=/usr/bin:/bin HOME="$GAME_HOME" cmake --install "$BUILD" --prefix "$PREFIX") \
        >"$WORK/this-install.log" 2>&1 || { cat "$WORK/this-install.log" >>"$WORK/install.log"; fail "the install failed (see install.log)"; }
    cat "$WORK/this-install.log" >>"$WORK/install.log"
    [ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$PREFIX"
    ! grep -F "$GAME" "$WORK/this-install.log" || fail "the install wrote into the player's game folder"
    say "installed below $PREFIX"
}

# make uninstall PREFIX=$HOME/.local.
uninstall_for_the_player() {
    (cd / && env -i PATH=/usr/bin:/bin HOME="$GAME_HOME" bash "$E2E_HERE/../../scripts/uninstall.sh" "$BUILD" "$PREFIX") \
        >"$WORK/uninstall.log" 2>&1 || fail "uninstalling failed (see uninstall.log)"
    ! grep -F "$GAME" "$WORK/uninstall.log" || fail "uninstalling touched the player's game folder"
    say "uninstalled from $PREFIX"
}

# start_from_the_menu [NAME=VALUE...]: the desktop entry's command, the launcher's full
# path, started with a PATH without it, and these variables besides the session's.
start_from_the_menu() {
    local exec
    exec=$(sed -n 's/^Exec=//p' "$PREFIX/share/applications/numo.desktop")
    [ "$exec" = "$PREFIX/bin/numo" ] || fail "the desktop entry starts '$exec', not $PREFIX/bin/numo"
    GAME_PATH="/usr/bin:/bin" start_game "$WORK" env "$@" "${RUN_AS[@]}" "$exec"
}

# The window's client area above the high score, read back, is the installed start picture.
start_picture_shown() {
    x xwd -id "$MAIN" -silent >"$WORK/window.xwd" || return 1
    xwdtopnm "$WORK/window.xwd" 2>/dev/null | pamcut -top 0 -height 240 >"$WORK/window.ppm" 2>/dev/null &&
        cmp -s "$WORK/window.ppm" "$WORK/start.ppm"
}
expect_start_picture() {
    bmptopnm "$PREFIX/share/games/numo/stat.bmp" 2>/dev/null | pamcut -top 0 -height 240 >"$WORK/start.ppm" ||
        fail "cannot read the installed start picture"
    wait_until 30 "the window to show the start picture" start_picture_shown
    say "ok: the window shows the start picture"
}

expect_players_folder() {
    expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
    local file
    for file in stat.bmp numo.bmp; do
        cmp -s "$PREFIX/share/games/numo/$file" "$GAME/dat/$file" || fail "the player's $file is not the installed one"
    done
    for file in "$GAME" "$GAME/dat" "$GAME/dat/sav.dat"; do
        [ "$(stat -c %u "$file")" = "$PLAYER" ] || fail "$file belongs to user $(stat -c %u "$file"), not to the player ($PLAYER)"
    done
}

# keep_records / expect_kept WHAT: the save file and the report, byte for byte.
keep_records() { cp "$GAME/dat/sav.dat" "$WORK/kept-sav.dat" && cp "$GAME/スコア.txt" "$WORK/kept-report.txt"; }
expect_kept() {
    expect_bytes "$GAME/dat/sav.dat" "$1" <"$WORK/kept-sav.dat"
    expect_bytes "$GAME/スコア.txt" "the score report $1" <"$WORK/kept-report.txt"
    say "ok: $1, the records are byte for byte as they were"
}

say "scenario installed from $BUILD (limit ${LIMIT}s)"
start_display
start_wm
install_for_the_player

start_from_the_menu
await_main_window
expect_running
expect_start_picture
expect_listing "$GAME" dat
expect_players_folder
expect_bytes "$GAME/dat/sav.dat" "a new player's save file" < <(printf '0\r\n0\r\n0\r\n')
play_to_the_end
FIRST=$SCORE
expect_records 1 0 "after the first play"
close_window "$MAIN" "the main window"
expect_exit_0
expect_listing "$GAME" dat スコア.txt
say "ok: the first play's records are in the player's folder"
keep_records

install_for_the_player
expect_kept "after a re-install"

# With one play counted the questionnaire is due: it comes only if the records were kept.
start_from_the_menu
await_questionnaire
press y
new_window 15 "the reply box after answering Y" "$QUESTION"
REPLY=$NEW
press Return
wait_until 30 "the reply box to close on Return" is_gone "$REPLY"
await_main_window "$QUESTION" "$REPLY"
expect_start_picture
expect_players_folder
play_to_the_end
((SCORE >= FIRST)) || fail "the high score fell from $FIRST to $SCORE"
expect_records 2 1 "after the second play"
close_window "$MAIN" "the main window"
expect_exit_0
expect_listing "$GAME" dat スコア.txt
say "ok: the second play counted on top of the first"
keep_records

# expect_launcher_box WHAT TEXT: started from the menu, the launcher shows its error box,
# focused, says TEXT on stderr as well, and ends with code 1 once the box is closed.
expect_launcher_box() {
    new_window 20 "the launcher's error box ($1)"
    local box=$NEW
    [ "$(window_type "$box")" = DIALOG ] || fail "$1: the launcher's box is a $(window_type "$box") window"
    wait_until 30 "the launcher's box to have the keyboard focus ($1)" is_active "$box"
    grep -qF "numo: $2" "$WORK/numo.log" || fail "$1: the launcher did not say '$2' on stderr"
    say "ok: $1: the launcher's error box $box is up, and its message on stderr"
    press Return
    wait_until 30 "the launcher to end once its box is closed ($1)" game_ended
    [ "$(cat "$WORK/numo.rc")" = 1 ] || fail "$1: the launcher exited with code $(cat "$WORK/numo.rc"), not 1"
    NUMO_PID=""
}
# A game folder of another user's (not root: one that every user may write), and a folder
# for the game folder that the player cannot write, as a home that cannot be written is.
OTHERS=$WORK/others
mkdir -p "$OTHERS/numo/dat"
chmod 755 "$WORK/others" "$OTHERS/numo" "$OTHERS/numo/dat"
[ ${#RUN_AS[@]} -eq 0 ] && chmod 777 "$OTHERS/numo"
start_from_the_menu XDG_DATA_HOME="$OTHERS"
expect_launcher_box "another user's game folder" "refusing the game folder \"$OTHERS/numo\""
expect_listing "$OTHERS/numo/dat"
LOCKED=$WORK/locked
mkdir -p "$LOCKED"
[ ${#RUN_AS[@]} -eq 0 ] && chmod 555 "$LOCKED"
start_from_the_menu XDG_DATA_HOME="$LOCKED"
expect_launcher_box "a folder that cannot be written" "cannot make or write the game folder \"$LOCKED/numo\""
[ ${#RUN_AS[@]} -eq 0 ] && chmod 755 "$LOCKED"
expect_listing "$LOCKED"
say "ok: nothing was put into the folders the launcher refused"

uninstall_for_the_player
for file in bin/numo lib/numo share/games/numo share/applications/numo.desktop share/man/man6/numo.6; do
    [ ! -e "$PREFIX/$file" ] || fail "uninstalling left $PREFIX/$file"
done
expect_listing "$GAME" dat スコア.txt
expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
expect_kept "after uninstalling"
finish
