#!/usr/bin/env bash
# The installed game, as a player meets it: an install into a stage, the launcher started
# the way the desktop entry starts it, by an unprivileged player with an empty home, in a
# real window on its own virtual display.
#
#   installed.sh BUILD
#
# First start: the player's game folder is made with the pictures and a fresh save file,
# the window shows the start picture, one whole play writes the save file and the report
# into that folder. Second start: the records are kept (the questionnaire is due and
# answered). After a re-install, a third start: still kept. Logs, the player's folder
# and screenshots go to ./e2e-installed/ in the current directory.
set -uo pipefail

BUILD=${1:-}
[ -f "$BUILD/cmake_install.cmake" ] || { echo "FAIL: no build at '$BUILD'" >&2; echo "0 passed, 1 failed"; exit 1; }
BUILD=$(cd "$BUILD" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo xwd xwdtopnm bmptopnm pamcut pamtopnm iconv awk cmp timeout cmake
SCENARIO=installed
LIMIT=${E2E_LIMIT:-240}
e2e_begin

# The stage's name has a space, as a player's folders may.
STAGE="$WORK/a stage"
GAME_HOME=$WORK/player
GAME_RUNTIME=$WORK/player-runtime
GAME=$GAME_HOME/.local/share/numo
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

install_stage() {
    DESTDIR=$STAGE cmake --install "$BUILD" --prefix /usr >>"$WORK/install.log" 2>&1 || fail "the install into the stage failed (see install.log)"
    say "installed into $STAGE"
}

# The desktop entry's command, found on a PATH that has the stage's launcher folder.
start_from_the_menu() {
    local exec
    exec=$(sed -n 's/^Exec=//p' "$STAGE/usr/share/applications/numo.desktop")
    [ "$exec" = numo ] || fail "the desktop entry starts '$exec', not numo"
    GAME_PATH="$STAGE/usr/bin:/usr/local/bin:/usr/bin:/bin" start_game "$WORK" "${RUN_AS[@]}" "$exec"
}

# The window's client area above the high score, read back, is the installed start picture.
start_picture_shown() {
    x xwd -id "$MAIN" -silent >"$WORK/window.xwd" || return 1
    xwdtopnm "$WORK/window.xwd" 2>/dev/null | pamcut -top 0 -height 240 >"$WORK/window.ppm" 2>/dev/null &&
        cmp -s "$WORK/window.ppm" "$WORK/start.ppm"
}
expect_start_picture() {
    bmptopnm "$STAGE/usr/share/numo/dat/stat.bmp" 2>/dev/null | pamcut -top 0 -height 240 >"$WORK/start.ppm" ||
        fail "cannot read the installed start picture"
    wait_until 10 "the window to show the start picture" start_picture_shown
    say "ok: the window shows the start picture"
}

expect_players_folder() {
    expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
    local file
    for file in stat.bmp numo.bmp; do
        cmp -s "$STAGE/usr/share/numo/dat/$file" "$GAME/dat/$file" || fail "the player's $file is not the installed one"
    done
    for file in "$GAME" "$GAME/dat" "$GAME/dat/sav.dat"; do
        [ "$(stat -c %u "$file")" = "$PLAYER" ] || fail "$file belongs to user $(stat -c %u "$file"), not to the player ($PLAYER)"
    done
}

say "scenario installed from $BUILD (limit ${LIMIT}s)"
start_display
start_wm
install_stage

start_from_the_menu
await_main_window
expect_running
expect_start_picture
expect_listing "$GAME" dat
expect_players_folder
expect_bytes "$GAME/dat/sav.dat" "a new player's save file" < <(printf '0\r\n0\r\n0\r\n')
play_to_the_end
expect_records 1 0 "after the first play"
close_window "$MAIN" "the main window"
expect_exit_0
expect_listing "$GAME" dat スコア.txt
say "ok: the first play's records are in the player's folder"

# With one play counted the questionnaire is due: it comes only if the records were kept.
start_from_the_menu
await_questionnaire
press y
new_window 15 "the reply box after answering Y" "$QUESTION"
REPLY=$NEW
press Return
wait_until 10 "the reply box to close on Return" is_gone "$REPLY"
await_main_window "$QUESTION" "$REPLY"
expect_start_picture
close_window "$MAIN" "the main window"
expect_exit_0
expect_players_folder
expect_records 1 1 "at the second start"
say "ok: the second start kept the records"

install_stage
start_from_the_menu
await_main_window
expect_start_picture
close_window "$MAIN" "the main window"
expect_exit_0
expect_listing "$GAME" dat スコア.txt
expect_players_folder
expect_records 1 1 "after a re-install"
say "ok: a re-install kept the records"
finish
