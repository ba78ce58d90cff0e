#!/usr/bin/env bash
# make install as a player and as root on one build folder: the player's first make install
# builds the game and installs it for them; sudo make install then installs that build as it
# is, stripped, and sudo make uninstall removes it, both leaving the folder the player's, so
# that their next make game works. A
# build folder that someone else owns and that holds no build is not built in by root.
# Needs root, to be both; without root it is skipped (exit code 77).
#
#   as-root.sh BUILD JOBS
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
JOBS=${2:-4}
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to install as root and build as a player"; exit 77; }
for tool in setpriv readelf make; do
    command -v "$tool" >/dev/null || { echo "FAIL: '$tool' is missing: run 'make deps'"; echo "0 passed, 1 failed"; exit 1; }
done

chmod 755 "$WORK"
PLAYER=65534
HOME_DIR=$WORK/home USER_BUILD=$WORK/player-build
mkdir -p "$HOME_DIR" "$USER_BUILD" "$WORK/logs"
chown "$PLAYER:$PLAYER" "$HOME_DIR" "$USER_BUILD" "$WORK/logs"
# make_as WHO LOG TARGET [VAR=VALUE...]: make in the sources, as the player or as root.
make_as() {
    local who=$1 log=$2
    shift 2
    local as=()
    [ "$who" = player ] && as=(setpriv --reuid=$PLAYER --regid=$PLAYER --clear-groups env HOME="$HOME_DIR")
    "${as[@]}" make --no-print-directory -C "$SOURCE" "$@" BUILD="$USER_BUILD" JOBS="$JOBS" >"$WORK/logs/$log" 2>&1
}
# stripped FILE: an ELF file without its symbol table and debug information.
stripped() { [ -f "$1" ] && ! readelf -S -W "$1" | grep -qE ' \.(symtab|debug_info) '; }
not_stripped() { [ -f "$1" ] && readelf -S -W "$1" | grep -qE ' \.debug_info '; }
owned_by_others() { find "$USER_BUILD" ! -user "$PLAYER" | head -n 5 | paste -sd' ' -; }

# --- the player's own install, with no build yet ---
make_as player player-install.log install PREFIX="$HOME_DIR/.local"
check "the player's make install without a build succeeds (see player-install.log: $(tail -n 3 "$WORK/logs/player-install.log"))" test $? -eq 0
check "the player's make install built the game first" test -x "$USER_BUILD/game/numo"
# A player's machine has only the game's packages: no gtest for the tests.
check "the player's make install built no tests" grep -qx 'BUILD_TESTING:BOOL=OFF' "$USER_BUILD/CMakeCache.txt"
check "the player's make install installed it in their home" test -x "$HOME_DIR/.local/lib/numo/numo" -a -x "$HOME_DIR/.local/bin/numo"
check "the build's program keeps its debug information" not_stripped "$USER_BUILD/game/numo"
for file in lib/numo/numo lib/numo/libsmfplayer.so; do
    check "the installed $file is stripped" stripped "$HOME_DIR/.local/$file"
done

# --- root installs the player's build ---
# As after a make game alone: the list of installed files is written anew, not overwritten.
rm -f "$USER_BUILD/install_manifest.txt"
touch -d @978307200 "$USER_BUILD/game/numo" "$USER_BUILD/game/libsmfplayer.so"
make_as root root-install.log install DESTDIR="$WORK/stage" PREFIX=/usr/local
check "sudo make install succeeds (see root-install.log: $(tail -n 3 "$WORK/logs/root-install.log"))" test $? -eq 0
check "sudo make install installed into the stage" test -x "$WORK/stage/usr/local/lib/numo/numo" -a -s "$WORK/stage/usr/local/share/man/man6/numo.6"
for file in lib/numo/numo lib/numo/libsmfplayer.so; do
    check "the installed $file is stripped" stripped "$WORK/stage/usr/local/$file"
done
check "sudo make install built nothing: the program and the player library are the player's build" \
    test "$(stat -c %Y "$USER_BUILD/game/numo") $(stat -c %Y "$USER_BUILD/game/libsmfplayer.so")" = "978307200 978307200"
check "no file in the player's build folder belongs to anyone else (found: $(owned_by_others))" test -z "$(owned_by_others)"
check "the install's list of files is the player's" test "$(stat -c %u "$USER_BUILD/install_manifest.txt" 2>/dev/null)" = "$PLAYER"

rm -f "$USER_BUILD/install_manifest.txt"
make_as root root-uninstall.log uninstall DESTDIR="$WORK/stage" PREFIX=/usr/local
check "sudo make uninstall succeeds (see root-uninstall.log: $(tail -n 3 "$WORK/logs/root-uninstall.log"))" test $? -eq 0
check "sudo make uninstall removed the game from the stage" test ! -e "$WORK/stage/usr/local/lib/numo"
check "after sudo make uninstall no file in the player's build folder belongs to anyone else (found: $(owned_by_others))" test -z "$(owned_by_others)"

make_as player player-game.log game
check "the player's next make game works (see player-game.log: $(tail -n 3 "$WORK/logs/player-game.log"))" test $? -eq 0
check "the player's next make game rebuilt the program, which was made to look old" \
    test "$(stat -c %Y "$USER_BUILD/game/numo")" != 978307200

# --- root and a player's folder without a build ---
USER_BUILD=$WORK/unbuilt
mkdir -p "$USER_BUILD"
chown "$PLAYER:$PLAYER" "$USER_BUILD"
make_as root root-unbuilt.log install DESTDIR="$WORK/stage2"
check "sudo make install on a player's folder without a build fails" test $? -ne 0
check "sudo make install on a player's folder without a build says who should build" \
    grep -qF "belongs to nobody: run make game as nobody first" "$WORK/logs/root-unbuilt.log"
check "sudo make install on a player's folder without a build leaves it empty" test -z "$(ls -A "$USER_BUILD")"
check "sudo make install on a player's folder without a build installs nothing" test ! -e "$WORK/stage2"
summary
