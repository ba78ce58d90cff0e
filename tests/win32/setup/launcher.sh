#!/usr/bin/env bash
# The setup program and the Start menu entry's launcher under Wine, case by case: a silent
# install into a fresh Wine user, the uninstall entry read back from the registry, then the
# launcher started as the Start menu starts it (the shortcut, its target and working
# folder), with a stand-in for the game that notes the folder it was started in. Each
# failure must show the game's error box with its text; an uninstall at the end leaves the
# player's folder byte for byte.
#
#   launcher.sh SETUP.exe STANDIN.exe BOXTEXT.exe
set -uo pipefail

SETUP=${1:-}
STANDIN=${2:-}
BOXTEXT=${3:-}
SCENARIO=win-launcher
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_tools Xvfb openbox xdotool xprop xdpyinfo xwininfo wine wineserver awk cmp timeout
for f in "$SETUP" "$STANDIN" "$BOXTEXT"; do
    [ -f "$f" ] || { echo "FAIL: '$f' is missing: make windows builds the setup program, the test programs come with the build" >&2; echo "0 passed, 1 failed"; exit 1; }
done
LIMIT=${E2E_LIMIT:-400}
e2e_begin
# Installed and played by an ordinary user: as nobody when the test runs as root.
as_player
readable "$SETUP" "$STANDIN" "$BOXTEXT"
SETUP=${READABLE[0]}
STANDIN=${READABLE[1]}
BOXTEXT=${READABLE[2]}
start_display
start_wm
source "$(dirname "${BASH_SOURCE[0]}")/installs.sh"

PREFIX=$WORK/wine
new_prefix "$PREFIX"
install_game "$PREFIX" "the first install"
expect_installed "$PREFIX"
expect_uninstall_entry "$PREFIX"

# The game's place taken by the stand-in: the launcher starts whatever lies there.
cp "$STANDIN" "$INSTALLED/numo.exe" || fail "cannot put the stand-in in the game's place"
GAME=$(user_folder "$PREFIX" AppData)/numo
PLAYERS_FOLDER=$(c_path "$PREFIX" "$GAME")
LOG=$SCRATCH/standin.log
export NUMO_STANDIN_LOG
NUMO_STANDIN_LOG=$(windows_path "$LOG")

# start_standin WHAT: the Start menu entry, as Explorer starts it; the stand-in ends at once,
# and with it every program of the prefix.
start_standin() {
    rm -f "$LOG"
    start_from_menu "$PREFIX"
    wine_in "$PREFIX" wineserver -w
    [ -f "$LOG" ] || fail "$1: the game was not started (no note from the stand-in)"
    [ "$(cat "$LOG")" = "$PLAYERS_FOLDER" ] || fail "$1: the game was started in '$(cat "$LOG")', not in $PLAYERS_FOLDER"
    local picture
    for picture in stat.bmp numo.bmp; do
        cmp -s "$INSTALLED/fresh/$picture" "$GAME/dat/$picture" || fail "$1: the player's $picture is not the installed one"
    done
    say "ok: $1: started in $PLAYERS_FOLDER, the pictures the installed ones"
}

# refused WHAT TEXT: the launcher shows TEXT in the game's error box and starts nothing; the
# box closes with Return and the launcher ends.
refused() {
    rm -f "$LOG"
    start_from_menu "$PREFIX"
    await_box "$PREFIX" "$1" "$2" OK
    keys_into "$BOX_WINDOW" "the launcher's error box" Return
    wait_until "$WAIT" "the launcher's error box to close on Return" is_gone "$BOX_WINDOW"
    wine_in "$PREFIX" wineserver -w
    [ -f "$LOG" ] && fail "$1: the game was started all the same"
    say "ok: $1: refused in the error box"
}

# --- a new player: the game folder made with the pictures and a fresh save -----------------
start_standin "the first start"
expect_bytes "$GAME/dat/sav.dat" "the first start's fresh save" <"$INSTALLED/fresh/sav.dat"
expect_listing "$GAME" dat
expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp

# --- records are never replaced; a picture that changed is refreshed ----------------------
printf '7\r\n12\r\n1\r\nkept\r\n' >"$GAME/dat/sav.dat"
printf 'a report' >"$GAME/スコア.txt"
printf 'x' >>"$GAME/dat/stat.bmp"
touch -d @978307200 "$GAME/dat/numo.bmp"
start_standin "a start with records"
expect_bytes "$GAME/dat/sav.dat" "the records after a start" < <(printf '7\r\n12\r\n1\r\nkept\r\n')
expect_bytes "$GAME/スコア.txt" "the report after a start" < <(printf 'a report')
[ "$(stat -c %Y "$GAME/dat/numo.bmp")" = 978307200 ] || fail "a picture that had not changed was copied again"
expect_listing "$GAME/dat" numo.bmp sav.dat stat.bmp
say "ok: the records kept, the changed picture refreshed, the other left alone"

# --- a lost save file: a fresh one -------------------------------------------------------------
rm "$GAME/dat/sav.dat"
start_standin "a start without a save file"
expect_bytes "$GAME/dat/sav.dat" "the fresh save in place of a lost one" <"$INSTALLED/fresh/sav.dat"

# --- what keeps the game from starting, each said in the error box --------------------------
rm "$GAME/dat/numo.bmp" && mkdir "$GAME/dat/numo.bmp"
refused "a folder in a picture's place" \
    "\"$PLAYERS_FOLDER\\dat\\numo.bmp\" is not a regular file: remove it, and the next start copies the installed one there"
rmdir "$GAME/dat/numo.bmp"

if [ ${#WINE_AS[@]} -gt 0 ] || [ "$(id -u)" -ne 0 ]; then
    # Only root writes where the folder forbids it.
    printf 'x' >>"$GAME/dat/stat.bmp"
    chmod a-w "$GAME/dat"
    refused "a picture to refresh in a read-only folder" \
        "cannot copy $(c_path "$PREFIX" "$INSTALLED")\\fresh\\stat.bmp into the game folder \"$PLAYERS_FOLDER\""
    chmod u+w "$GAME/dat"
    ls "$GAME/dat" | grep -q '\.new\.' && fail "the failed copy left a file behind: $(ls "$GAME/dat")"
fi

mv "$INSTALLED/numo.exe" "$WORK/game.exe"
refused "the game missing from the install" \
    "the game \"$(c_path "$PREFIX" "$INSTALLED")\\numo.exe\" is missing or cannot be run: install the game again"
mv "$WORK/game.exe" "$INSTALLED/numo.exe"

mv "$GAME" "$GAME.kept"
rm "$INSTALLED/fresh/sav.dat"
refused "the fresh save missing from the install" \
    "the installed file \"$(c_path "$PREFIX" "$INSTALLED")\\fresh\\sav.dat\" is missing or not a regular file: install the game again"
rm -rf "$GAME"
printf 'not a folder' >"$GAME"
refused "a file in the game folder's place" \
    "cannot make or write the game folder \"$PLAYERS_FOLDER\": the game keeps its pictures and records there"
rm -f "$GAME"
mv "$GAME.kept" "$GAME"

# --- a re-install mends the install and leaves the records ---------------------------------
printf '7\r\n12\r\n1\r\nkept\r\n' >"$GAME/dat/sav.dat"
RECORDS=$(folder_digest "$GAME")
install_game "$PREFIX" "the re-install"
expect_installed "$PREFIX"
[ "$(folder_digest "$GAME")" = "$RECORDS" ] || fail "the re-install changed the player's folder"
say "ok: the re-install mended the install and left the player's folder"

# --- the uninstall takes the game away and leaves the records --------------------------------
uninstall_game "$PREFIX"
[ "$(folder_digest "$GAME")" = "$RECORDS" ] || fail "the uninstall changed the player's folder"
expect_bytes "$GAME/dat/sav.dat" "the records after the uninstall" < <(printf '7\r\n12\r\n1\r\nkept\r\n')
say "ok: the uninstall left the player's folder byte for byte"
finish
