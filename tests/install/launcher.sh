#!/usr/bin/env bash
# The launcher of an installed game, case by case, without a display: the program behind
# it is a stand-in that notes the folder it was started in and exits with a chosen code.
# Each case has a player of its own; run as root, the cases run as nobody.
#
#   launcher.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# An install moved to a folder whose name has every character a shell may trip on.
install_into "$WORK/stage" /opt/numo
INSTALL="$WORK/"$'moved -x \'it\' "$HOME" `id` * [a] \\ \nend'
mv "$WORK/stage/opt/numo" "$INSTALL"
LAUNCHER=$INSTALL/bin/numo
SHARED=$INSTALL/share/numo/dat
cat >"$INSTALL/lib/numo/numo" <<'STANDIN'
#!/bin/sh
here=$(pwd -P && echo .)
printf '%s' "${here%?.}" >"$STANDIN_LOG"
exit "${STANDIN_EXIT:-0}"
STANDIN

chmod 755 "$WORK"
RUN_AS=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "FAIL: setpriv (util-linux) is missing"; echo "0 passed, 1 failed"; exit 1; }
    RUN_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# player_folder NAME: a folder the player owns.
player_folder() {
    mkdir -p "$1"
    [ ${#RUN_AS[@]} -eq 0 ] || chown 65534:65534 "$1"
}
player_folder "$WORK/logs"

# launch [NAME=VALUE...]: the launcher, as the player, from a folder that is not the game's,
# with only these variables. Sets RC, and STARTED_IN when the program was started.
launch() {
    rm -f "$WORK/logs/standin"
    (cd "$WORK" && env -i PATH=/usr/bin:/bin STANDIN_LOG="$WORK/logs/standin" "$@" "${RUN_AS[@]}" "$LAUNCHER") \
        >"$WORK/logs/out" 2>"$WORK/logs/err"
    RC=$?
    STARTED_IN=$(cat "$WORK/logs/standin" 2>/dev/null && echo .) && STARTED_IN=${STARTED_IN%.} || STARTED_IN=""
}
said() { grep -qF -- "$1" "$WORK/logs/err"; }

# expect_game_folder FOLDER: the game was started in FOLDER, which holds the installed
# pictures, belongs to the player, and the launcher passed on the program's exit code 0.
expect_game_folder() {
    check "$2: exit code 0 (was $RC: $(cat "$WORK/logs/err"))" test "$RC" -eq 0
    check "$2: started in the game folder (was '$STARTED_IN')" test "$STARTED_IN" = "$1"
    local picture
    for picture in stat.bmp numo.bmp; do
        check "$2: $picture is the installed one" cmp -s "$SHARED/$picture" "$1/dat/$picture"
    done
    check "$2: the folder belongs to the player" test "$(stat -c %u "$1/dat")" = "$(stat -c %u "$WORK/logs")"
}

# --- a new player ---
home=$WORK/new; player_folder "$home"
launch HOME="$home"
expect_game_folder "$home/.local/share/numo" "a new player"
check "a new player: a fresh save file" same_bytes "$home/.local/share/numo/dat/sav.dat" '0\r\n0\r\n0\r\n'

# --- the program's exit code ---
for code in 3 255; do
    launch HOME="$home" STANDIN_EXIT=$code
    check "the program's exit code $code is passed on (was $RC)" test "$RC" -eq "$code"
done

# --- a player with records ---
home=$WORK/records; player_folder "$home"
folder=$home/.local/share/numo
mkdir -p "$folder/dat"
printf '7\r\n12\r\n1\r\n' >"$folder/dat/sav.dat"
printf 'report' >"$folder/スコア.txt"
printf 'an older picture' >"$folder/dat/stat.bmp"
touch -d @978307200 "$folder/dat/sav.dat"
[ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$folder"
launch HOME="$home"
expect_game_folder "$folder" "a player with records"
check "the save file is kept" same_bytes "$folder/dat/sav.dat" '7\r\n12\r\n1\r\n'
check "the save file is not even rewritten" test "$(stat -c %Y "$folder/dat/sav.dat")" = 978307200
check "the report is kept" same_bytes "$folder/スコア.txt" 'report'
check "nothing else is left in the folder" test "$(cd "$folder" && find . | sort | tr '\n' ' ')" = ". ./dat ./dat/numo.bmp ./dat/sav.dat ./dat/stat.bmp ./スコア.txt "

# A save file that is a link to somewhere not there now: records elsewhere, not replaced.
home=$WORK/linked; player_folder "$home"
folder=$home/.local/share/numo
mkdir -p "$folder/dat"
ln -s "$WORK/unmounted/sav.dat" "$folder/dat/sav.dat"
[ ${#RUN_AS[@]} -eq 0 ] || chown -R -h 65534:65534 "$folder"
launch HOME="$home"
check "a save file linked elsewhere is left as it is" test "$(readlink "$folder/dat/sav.dat")" = "$WORK/unmounted/sav.dat"

# --- where the game folder is ---
player_folder "$WORK/data"
for name in "with space" $'line\nbreak\n' "quote'\"\$HOME\`id\`*?[a]" "-dash" 'back\slash'; do
    home=$WORK/home-$RANDOM; player_folder "$home"
    launch HOME="$home" XDG_DATA_HOME="$WORK/data/$name"
    expect_game_folder "$WORK/data/$name/numo" "XDG_DATA_HOME named '$name'"
    check "XDG_DATA_HOME named '$name': nothing made in HOME" test ! -e "$home/.local"
done
home=$WORK/relative; player_folder "$home"
launch HOME="$home" XDG_DATA_HOME=relative/data
expect_game_folder "$home/.local/share/numo" "a relative XDG_DATA_HOME is ignored"

# Started through a link elsewhere, it still finds the installation.
mkdir -p "$WORK/links"
ln -s "$LAUNCHER" "$WORK/links/numo"
home=$WORK/through-link; player_folder "$home"
LAUNCHER=$WORK/links/numo launch HOME="$home"
expect_game_folder "$home/.local/share/numo" "started through a link"

# --- no game folder to be had ---
printf 'x' >"$WORK/a-file"
launch HOME="$WORK/new" XDG_DATA_HOME="$WORK/a-file"
check "a folder that cannot be made: exit code 1 (was $RC)" test "$RC" -eq 1
check "a folder that cannot be made: the program is not started" test -z "$STARTED_IN"
check "a folder that cannot be made: says so" said "cannot make or write the game folder \"$WORK/a-file/numo\""
# The player is never root here, so a folder without write permission stays so: dat/, or
# the folder the report goes into.
for locked in numo/dat numo; do
    home=$WORK/locked-${locked//\//-}; player_folder "$home"
    mkdir -p "$home/.local/share/numo/dat"
    [ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$home/.local"
    chmod 555 "$home/.local/share/$locked"
    launch HOME="$home"
    check "$locked not writable: exit code 1 (was $RC)" test "$RC" -eq 1
    check "$locked not writable: the program is not started" test -z "$STARTED_IN"
    check "$locked not writable: says so" said "cannot make or write the game folder \"$home/.local/share/numo\""
done
launch
check "neither HOME nor XDG_DATA_HOME: exit code 1 (was $RC)" test "$RC" -eq 1
check "neither HOME nor XDG_DATA_HOME: says so" said "neither HOME nor XDG_DATA_HOME is set"
summary
