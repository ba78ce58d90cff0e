#!/usr/bin/env bash
# The launcher of an installed game, case by case, without a display: the program behind
# it is a stand-in that notes the folder it was started in and exits with a chosen code, and
# its error box a stand-in that notes the text it was to show. Each case has a player of its
# own; run as root, the cases run as nobody.
#
#   launcher.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# An install moved to a folder whose name has every character a shell may trip on.
install_into "$WORK/stage" /opt/numo
INSTALL="$WORK/"$'moved -x \'it\' "$HOME" `id` * [a] \\ \nend'
mv "$WORK/stage/opt/numo" "$INSTALL"
LAUNCHER=$INSTALL/$BINDIR/numo
SHARED=$INSTALL/share/games/numo
cat >"$INSTALL/lib/numo/numo" <<'STANDIN'
#!/bin/sh
here=$(pwd -P && echo .)
printf '%s' "${here%?.}" >"$STANDIN_LOG"
# As the game's end of play does: the report and the save file written through links.
if [ -n "${STANDIN_WRITES-}" ]; then
    printf 'report' >スコア.txt
    printf '1\r\n5\r\n1\r\n' >dat/sav.dat
fi
exit "${STANDIN_EXIT:-0}"
STANDIN
check "the error box is installed beside the game" test -x "$INSTALL/lib/numo/numo-message"
cat >"$INSTALL/lib/numo/numo-message" <<'STANDIN'
#!/bin/sh
printf '%s' "$*" >"$BOX_LOG"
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
# with only these variables, the umask LAUNCH_UMASK (022) and files no bigger than
# LAUNCH_FILE_LIMIT blocks of 1 KiB (unlimited), as the user LAUNCH_AS (RUN_AS). Sets RC (124 when it hung), BOX
# to the error box's text when it showed one, and STARTED_IN when the program was started.
launch() {
    rm -f "$WORK/logs/standin" "$WORK/logs/box"
    local as=("${RUN_AS[@]}")
    [ -z "${LAUNCH_AS-}" ] || read -r -a as <<<"$LAUNCH_AS"
    # A file too big is a write error, not a signal that kills the writer.
    (cd "$WORK" && umask "${LAUNCH_UMASK:-022}" && ulimit -f "${LAUNCH_FILE_LIMIT:-unlimited}" && trap '' XFSZ &&
        timeout 10 env -i PATH=/usr/bin:/bin STANDIN_LOG="$WORK/logs/standin" BOX_LOG="$WORK/logs/box" "$@" \
            "${as[@]}" "$LAUNCHER") >"$WORK/logs/out" 2>"$WORK/logs/err"
    RC=$?
    STARTED_IN=$(cat "$WORK/logs/standin" 2>/dev/null && echo .) && STARTED_IN=${STARTED_IN%.} || STARTED_IN=""
    BOX=$(cat "$WORK/logs/box" 2>/dev/null && echo .) && BOX=${BOX%.} || BOX=""
}
said() { grep -qF -- "$1" "$WORK/logs/err"; }

# expect_refused WHAT TEXT: the launcher ended at once with exit code 1, the program not
# started, TEXT on stderr after "numo: " and the same text in the error box (a display is set).
expect_refused() {
    check "$1: exit code 1 (was $RC: $(cat "$WORK/logs/err"))" test "$RC" -eq 1
    check "$1: the program is not started" test -z "$STARTED_IN"
    check "$1: says so on stderr" said "numo: $2"
    local err
    err=$(cat "$WORK/logs/err")
    check "$1: the box shows the message (was '$BOX')" test "$BOX" = "${err#*numo: }"
    check "$1: the box says so" grep -qF -- "$2" "$WORK/logs/box"
}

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
launch HOME="$home" DISPLAY=:99
expect_game_folder "$home/.local/share/numo" "a new player"
check "a new player: a fresh save file" same_bytes "$home/.local/share/numo/dat/sav.dat" '0\r\n0\r\n0\r\n'
check "a new player: no box" test ! -e "$WORK/logs/box"
check "a new player: the folders are the player's alone" test "$(stat -c %a "$home/.local/share/numo" "$home/.local/share/numo/dat" | tr '\n' ' ')" = "700 700 "
# Even with a umask that lets everyone write, the folders made are the player's alone, and
# the folders made above them writable by no one else.
home=$WORK/umask; player_folder "$home"
LAUNCH_UMASK=000 launch HOME="$home"
expect_game_folder "$home/.local/share/numo" "umask 000"
check "umask 000: the folders made are the player's alone" \
    test "$(stat -c %a "$home/.local/share/numo" "$home/.local/share/numo/dat" | tr '\n' ' ')" = "700 700 "
check "umask 000: the folders made above are not writable by others" \
    test "$(stat -c %a "$home/.local" "$home/.local/share" | tr '\n' ' ')" = "755 755 "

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
launch HOME="$WORK/new" XDG_DATA_HOME="$WORK/a-file" DISPLAY=:99
expect_refused "a folder that cannot be made" "cannot make or write the game folder \"$WORK/a-file/numo\""
# The player is never root here, so a folder without write permission stays so: dat/, or
# the folder the report goes into.
for locked in numo/dat numo; do
    home=$WORK/locked-${locked//\//-}; player_folder "$home"
    mkdir -p "$home/.local/share/numo/dat"
    [ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$home/.local"
    chmod 555 "$home/.local/share/$locked"
    launch HOME="$home" DISPLAY=:99
    expect_refused "$locked not writable" "cannot make or write the game folder \"$home/.local/share/numo\""
done
launch DISPLAY=:99
expect_refused "neither HOME nor XDG_DATA_HOME" "cannot find the player's folder: neither HOME nor XDG_DATA_HOME is set"

# --- the box, by the desktop there is ---
# Without a display there is no box, only stderr; Wayland alone is a desktop too; without
# its box program the launcher still says why on stderr.
launch HOME="$WORK/new" XDG_DATA_HOME="$WORK/a-file"
check "no display: exit code 1 (was $RC)" test "$RC" -eq 1
check "no display: says so on stderr" said "numo: cannot make or write the game folder"
check "no display: no box" test ! -e "$WORK/logs/box"
launch HOME="$WORK/new" XDG_DATA_HOME="$WORK/a-file" WAYLAND_DISPLAY=wayland-0
expect_refused "Wayland alone" "cannot make or write the game folder \"$WORK/a-file/numo\""
mv "$INSTALL/lib/numo/numo-message" "$WORK/numo-message"
launch HOME="$WORK/new" XDG_DATA_HOME="$WORK/a-file" DISPLAY=:99
check "no box program: exit code 1 (was $RC)" test "$RC" -eq 1
check "no box program: says so on stderr" said "numo: cannot make or write the game folder"
mv "$WORK/numo-message" "$INSTALL/lib/numo/numo-message"

# --- the program itself ---
mv "$INSTALL/lib/numo/numo" "$WORK/numo-program"
launch HOME="$WORK/new" DISPLAY=:99
expect_refused "the program missing" "the game \"$INSTALL/lib/numo/numo\" is missing or cannot be run"
mv "$WORK/numo-program" "$INSTALL/lib/numo/numo"

# --- a game folder that is not the player's own ---
# As ssh refuses a key folder that others may write: owned by another user, or writable by
# every user or by its group, the game folder or its dat/, or a link to such a folder. Nothing
# is put into a refused folder. A folder an older launcher made (0755) is fine.
OTHER=65533
# other_folder PATH MODE: a folder of another user, with a dat/ of theirs.
other_folder() {
    mkdir -p "$1/dat"
    chmod "$2" "$1" "$1/dat"
    chown "$OTHER:$OTHER" "$1" "$1/dat"
}
# own_folder PATH MODE [DATMODE]: the player's folder and dat/.
own_folder() {
    mkdir -p "$1/dat"
    [ ${#RUN_AS[@]} -eq 0 ] || chown 65534:65534 "$1" "$1/dat"
    chmod "$2" "$1"
    chmod "${3:-$2}" "$1/dat"
}
# own_link LINK TARGET: a link that the player made.
own_link() {
    ln -s "$2" "$1"
    [ ${#RUN_AS[@]} -eq 0 ] || chown -h 65534:65534 "$1"
}
PLAYER_UID=$(stat -c %u "$WORK/logs")
# name | needs root (another user's own folder) | setup of $folder | the refusal ("@" for the
# folder's path), or nothing when accepted
ownership_cases=(
    "owned by another user|root|other_folder \$folder 755|refusing the game folder \"@\": it belongs to user $OTHER, not to you (user $PLAYER_UID)"
    "owned by another user, writable by all|root|other_folder \$folder 777|refusing the game folder \"@\": it belongs to user $OTHER"
    "dat/ owned by another user|root|own_folder \$folder 755; rmdir \$folder/dat; other_folder \$folder/dat 1777|refusing the game folder \"@/dat\": it belongs to user $OTHER"
    "writable by every user|-|own_folder \$folder 777|refusing the game folder \"@\": every user may write it (mode 777)"
    "writable by every user, sticky|-|own_folder \$folder 1777|refusing the game folder \"@\": every user may write it (mode 1777)"
    "dat/ writable by every user|-|own_folder \$folder 755 757|refusing the game folder \"@/dat\": every user may write it (mode 757)"
    "a link to another user's folder|root|other_folder \$WORK/theirs-\$n 755; own_link \$folder \$WORK/theirs-\$n|refusing the game folder \"@\": it belongs to user $OTHER"
    "dat/ a link to another user's folder|root|own_folder \$folder 755; rmdir \$folder/dat; other_folder \$WORK/theirs-\$n 777; own_link \$folder/dat \$WORK/theirs-\$n|refusing the game folder \"@/dat\": it belongs to user $OTHER"
    "a link to the system's root folder|-|own_link \$folder /|refusing the game folder \"@\": it belongs to user 0"
    "writable by the player's group|-|own_folder \$folder 775 755|refusing the game folder \"@\": its group may write it (mode 775)"
    "dat/ writable by the player's group|-|own_folder \$folder 755 770|refusing the game folder \"@/dat\": its group may write it (mode 770)"
    "writable by the group, setgid|-|own_folder \$folder 2770 700|refusing the game folder \"@\": its group may write it (mode 2770)"
    "made by an older launcher (0755)|-|own_folder \$folder 755|"
    "readable by the group, setgid|-|own_folder \$folder 2750 700|"
    "a link to a folder of the player's elsewhere|-|own_folder \$WORK/mine-\$n 755; own_link \$folder \$WORK/mine-\$n|"
)
n=0
for row in "${ownership_cases[@]}"; do
    IFS='|' read -r what needs setup refusal <<<"$row"
    n=$((n + 1))
    if [ "$needs" = root ] && [ ${#RUN_AS[@]} -eq 0 ]; then
        echo "SKIP: $what (only root can make another user's folder)"
        continue
    fi
    home=$WORK/own-$n; player_folder "$home"
    mkdir -p "$home/.local/share"
    [ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$home/.local"
    folder=$home/.local/share/numo
    eval "$setup"
    refusal=${refusal//@/$folder}
    real=$(realpath "$folder")
    [ "$real" = / ] || listing=$(cd "$real" && find . | sort)
    launch HOME="$home" DISPLAY=:99
    if [ -n "$refusal" ]; then
        expect_refused "$what" "$refusal"
        [ "$real" = / ] || check "$what: nothing is put into it" test "$(cd "$real" && find . | sort)" = "$listing"
    else
        expect_game_folder "$real" "$what"
        check "$what: no box" test ! -e "$WORK/logs/box"
    fi
done

# --- another user of the player's group ---
# The attack on a shared folder: a member of the folder's group links the report's name, or
# the save file's in a shared dat/, to a file of the player's, which the end of play would
# then replace. The launcher refuses the folder before the game starts, and the file stays
# as it was. Two users need root; the player is nobody, the other user 65533, both in the
# group 65530 (numbers alone: no account is made).
GROUP=65530
# planted TARGET: the file of the player's that the other user's link points to.
attack_cases=(
    "the report linked in a folder the group may write|775|755|スコア.txt|.profile"
    "the save file linked in a dat/ the group may write|755|775|dat/sav.dat|notes.txt"
)
if [ ${#RUN_AS[@]} -eq 0 ]; then
    echo "SKIP: another user of the player's group (only root can be two users)"
else
    n=0
    for row in "${attack_cases[@]}"; do
        IFS='|' read -r what mode datmode link target <<<"$row"
        n=$((n + 1))
        home=$WORK/shared-$n
        folder=$home/.local/share/numo
        mkdir -p "$folder/dat"
        printf 'the player\x27s own' >"$home/$target"
        chown -R 65534:65534 "$home"
        chown 65534:$GROUP "$folder" "$folder/dat"
        chmod "$mode" "$folder"
        chmod "$datmode" "$folder/dat"
        setpriv --reuid=65533 --regid=65533 --groups=$GROUP ln -s "$home/$target" "$folder/$link"
        check "$what: the other user could plant the link" test -L "$folder/$link"
        LAUNCH_AS="setpriv --reuid=65534 --regid=65534 --groups=$GROUP" launch HOME="$home" DISPLAY=:99 STANDIN_WRITES=1
        if [ "$mode" = 755 ]; then refused=$folder/dat shown=$datmode; else refused=$folder shown=$mode; fi
        expect_refused "$what" "refusing the game folder \"$refused\": its group may write it (mode $shown)"
        check "$what: the player's $target is as it was" same_bytes "$home/$target" "the player's own"
        check "$what: the link is left as it was" test "$(readlink "$folder/$link")" = "$home/$target"
    done
fi

# --- files that are not regular files ---
# A FIFO would hang cmp or cp, a device feed them without end: each is refused at once
# (timeout gives 124 when it hangs), in the installed folder and in the player's dat/.
mkfifo "$WORK/fifo"
perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die' "$WORK/socket"
# name | where (installed or player) | file | how to make it (FILE is its path)
special_cases=(
    "an installed picture as a FIFO|installed|stat.bmp|mkfifo \"\$FILE\""
    "an installed picture as a link to /dev/zero|installed|numo.bmp|ln -s /dev/zero \"\$FILE\""
    "an installed picture missing|installed|stat.bmp|:"
    "the installed save file as a FIFO, for a new player|installed|sav.dat|mkfifo \"\$FILE\""
    "the player's picture as a FIFO|player|stat.bmp|mkfifo \"\$FILE\""
    "the player's picture as a link to a FIFO|player|numo.bmp|ln -s \"\$WORK/fifo\" \"\$FILE\""
    "the player's picture as a device|player|stat.bmp|ln -s /dev/null \"\$FILE\""
    "the player's picture as a folder|player|numo.bmp|mkdir \"\$FILE\""
    "the player's picture as a socket|player|stat.bmp|ln -s \"\$WORK/socket\" \"\$FILE\""
)
n=0
for row in "${special_cases[@]}"; do
    IFS='|' read -r what where name make <<<"$row"
    n=$((n + 1))
    home=$WORK/special-$n; player_folder "$home"
    folder=$home/.local/share/numo
    if [ "$where" = installed ]; then
        FILE=$SHARED/$name
        mv "$FILE" "$WORK/kept"
        expected="the installed file \"$FILE\" is missing or not a regular file"
    else
        FILE=$folder/dat/$name
        mkdir -p "$folder/dat"
        expected="\"$FILE\" is not a regular file"
    fi
    eval "$make"
    [ ${#RUN_AS[@]} -eq 0 ] || chown -R -h 65534:65534 "$home"
    launch HOME="$home" DISPLAY=:99
    expect_refused "$what" "$expected"
    if [ "$where" = installed ]; then
        rm -rf "$FILE"
        mv "$WORK/kept" "$FILE"
    else
        check "$what: it is left where it was" test -e "$FILE" -o -L "$FILE"
    fi
done
# A copy that fails half-way (here the file size limit, as a full disk would) leaves the
# picture the player had, and no half-written copy beside it.
home=$WORK/failed-copy; player_folder "$home"
folder=$home/.local/share/numo
mkdir -p "$folder/dat"
printf 'an older picture' >"$folder/dat/stat.bmp"
[ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$home"
LAUNCH_FILE_LIMIT=8 launch HOME="$home" DISPLAY=:99
expect_refused "a copy that fails" "cannot copy $SHARED/stat.bmp into the game folder \"$folder\""
check "a copy that fails: the player's picture is as it was" same_bytes "$folder/dat/stat.bmp" 'an older picture'
check "a copy that fails: no part of the copy is left (found: $(cd "$folder/dat" && echo *))" \
    test "$(cd "$folder/dat" && echo *)" = stat.bmp
# Only a new player needs the installed save file, and the player's own is the game's to read.
home=$WORK/special-sav; player_folder "$home"
mkdir -p "$home/.local/share/numo/dat"
printf '1\r\n2\r\n1\r\n' >"$home/.local/share/numo/dat/sav.dat"
[ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$home"
mv "$SHARED/sav.dat" "$WORK/kept"
mkfifo "$SHARED/sav.dat"
launch HOME="$home" DISPLAY=:99
expect_game_folder "$home/.local/share/numo" "a player's records beside an installed save file that is a FIFO"
rm "$SHARED/sav.dat"
mv "$WORK/kept" "$SHARED/sav.dat"
home=$WORK/special-own-sav; player_folder "$home"
mkdir -p "$home/.local/share/numo/dat"
mkfifo "$home/.local/share/numo/dat/sav.dat"
[ ${#RUN_AS[@]} -eq 0 ] || chown -R 65534:65534 "$home"
launch HOME="$home" DISPLAY=:99
expect_game_folder "$home/.local/share/numo" "the player's save file as a FIFO, left to the game"
check "the player's save file as a FIFO is left as it is" test -p "$home/.local/share/numo/dat/sav.dat"
summary
