#!/usr/bin/env bash
# What an install puts where, that the desktop's own validators accept its menu entry and
# metainfo, and that uninstalling takes it all away again and nothing else.
#
#   files.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for tool in desktop-file-validate appstreamcli ldd gio; do
    command -v "$tool" >/dev/null || { echo "FAIL: '$tool' is missing: run 'make deps'"; echo "0 passed, 1 failed"; exit 1; }
done

# A prefix with a space in it, below a stage that already holds another program's entry.
STAGE=$WORK/stage
PREFIX="/opt/the game"
ROOT=$STAGE$PREFIX
mkdir -p "$ROOT/share/applications"
printf '[Desktop Entry]\n' >"$ROOT/share/applications/other.desktop"
install_into "$STAGE" "$PREFIX"

# --- the layout ---
for file in lib/numo/numo lib/numo/numo-message $BINDIR/numo; do
    check "$file is an executable" test -f "$ROOT/$file" -a -x "$ROOT/$file"
done
for file in lib/numo/libsmfplayer.so lib/numo/dat/asa.mid share/games/numo/stat.bmp share/games/numo/numo.bmp \
    share/applications/numo.desktop share/icons/hicolor/48x48/apps/numo.png share/icons/hicolor/256x256/apps/numo.png \
    share/man/man6/numo.6; do
    check "$file is installed" test -s "$ROOT/$file"
done
# A menu icon for every size an icon theme asks for, and the scalable one.
for icon in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
    check "the $icon menu icon is installed" test -s "$ROOT/share/icons/hicolor/$icon/apps/numo.png"
done
check "the scalable menu icon is installed" test -s "$ROOT/share/icons/hicolor/scalable/apps/numo.svg"
check "the pictures are the ones the build drew" \
    cmp -s "$BUILD/game/dat/stat.bmp" "$ROOT/share/games/numo/stat.bmp"
# The build folder's save file holds the developer's plays; a player starts from nothing.
check "the save file installed is a fresh one" same_bytes "$ROOT/share/games/numo/sav.dat" '0\r\n0\r\n0\r\n'
check "nothing is installed into a folder named like a game folder's dat/" \
    test -z "$(cd "$ROOT" && find . -path '*/numo/dat' ! -path ./lib/numo/dat)"
check "the installed program finds the player library beside it" \
    grep -qF "=> $ROOT/lib/numo/libsmfplayer.so" <(ldd "$ROOT/lib/numo/numo")
metainfo=("$ROOT"/share/metainfo/*.metainfo.xml)
check "one metainfo file is installed" test "${#metainfo[@]}" -eq 1 -a -f "${metainfo[0]}"

# --- the validators ---
# quietly COMMAND...: its output shown only when it fails.
quietly() { "$@" >"$WORK/quietly.log" 2>&1 || { cat "$WORK/quietly.log"; return 1; }; }
entry=$ROOT/share/applications/numo.desktop
check "desktop-file-validate accepts the installed entry" quietly desktop-file-validate "$entry"
check "desktop-file-validate accepts the build folder's entry" quietly desktop-file-validate "$BUILD/game/numo.desktop"
# The prefix's path, not the stage's: the stage is moved to the prefix before it runs.
check "the installed entry starts the launcher by the prefix's full path (was $(grep '^Exec=' "$entry"))" \
    grep -qxF "Exec=\"$PREFIX/$BINDIR/numo\"" "$entry"
check "the installed entry names the window's class" grep -qx 'StartupWMClass=numo' "$entry"
check "the installed entry's icon is the hicolor one" grep -qx 'Icon=numo' "$entry"
# A player who reads no Japanese finds the game by English words in a menu search; the
# Japanese ones stay for the Japanese desktop. (The game's own name stays ぬも.)
for key in GenericName Comment Keywords; do
    english=$(sed -n "s/^$key=//p" "$entry")
    check "the installed entry's $key is English (was '$english')" \
        test -n "$english" -a -z "$(printf '%s' "$english" | LC_ALL=C tr -d '\040-\176')"
    check "the installed entry's $key has a Japanese one beside it" grep -q "^$key\[ja\]=.*[^ -~]" "$entry"
done
for word in "mental arithmetic" addition math quiz; do
    check "the installed entry's Keywords hold '$word'" grep -q "^Keywords=\(.*;\)\{0,1\}$word;" "$entry"
done
# The project has no homepage: AppStream 1.0 and later warn of that, and let a component
# without one say so (tests/packaging/metainfo.py holds the metainfo to every other rule).
no_homepage=()
[ "$(appstreamcli --version | sed -n 's/^AppStream version: *\([0-9]*\)\..*/\1/p')" -lt 1 ] ||
    no_homepage=(--override=url-homepage-missing=info)
check "appstreamcli validate accepts the metainfo" quietly appstreamcli validate --no-net "${no_homepage[@]}" "${metainfo[0]}"
# The tree's check, of an install below /usr where it looks, also finds the desktop entry
# that the metainfo launches.
install_into "$WORK/usr-stage" /usr
check "appstreamcli validate-tree accepts the installation" quietly appstreamcli validate-tree --no-net "${no_homepage[@]}" "$WORK/usr-stage"
check "the metainfo lies where validate-tree looks" test -f "$WORK/usr-stage/usr/share/metainfo/${metainfo[0]##*/}"

# --- uninstalling ---
# A player's game folder in the same stage, which uninstalling must leave.
mkdir -p "$STAGE/home/player/.local/share/numo/dat"
printf '5\r\n9\r\n1\r\n' >"$STAGE/home/player/.local/share/numo/dat/sav.dat"
bash "$SOURCE/scripts/uninstall.sh" "$BUILD" "$PREFIX" "$STAGE" >"$WORK/uninstall.log" 2>&1
check "uninstall.sh succeeds" test $? -eq 0
left=$(cd "$STAGE" && find . ! -type d | sort)
wanted=$(printf '%s\n' "./home/player/.local/share/numo/dat/sav.dat" ".$PREFIX/share/applications/other.desktop" | sort)
check "uninstalling leaves only what was there before (left: $(echo $left))" test "$left" = "$wanted"
check "uninstalling removes the game's own folders" test ! -e "$ROOT/lib/numo" -a ! -e "$ROOT/share/games/numo"
check "uninstalling leaves the folders others use" test -d "$ROOT/share/applications" -a -d "$ROOT/$BINDIR"

# --- the menu entry, whatever PATH the desktop has ---
# Installed for real below prefixes with characters the entry's quoting must carry; the
# launcher is a stand-in that notes it ran. GLib's own launcher reads the entry as a desktop
# does, with a PATH that lacks the launcher's folder. ("%" is left out, as GLib looks for the
# program before it undoes the doubling, and "\\", below which CMake cannot install.)
for name in "plain" "with space" "quote'\"\$HOME\`id\`" 'semi;amp&|<>~*?#()'; do
    prefix=$WORK/real/$name
    install_into "" "$prefix"
    entry=$prefix/share/applications/numo.desktop
    check "prefix '$name': desktop-file-validate accepts the entry" quietly desktop-file-validate "$entry"
    # Desktops differ in how they read a lone backslash; this is the form every one reads alike.
    [[ $name == quote* ]] && check "prefix '$name': the entry's quoting (was $(grep '^Exec=' "$entry"))" \
        grep -qxF "Exec=\"$WORK/real/quote'"'\\"\\$HOME\\`id\\`'"/$BINDIR/numo\"" "$entry"
    printf '#!/bin/sh\nprintf %%s "$0" >"$RAN"\n' >"$prefix/$BINDIR/numo"
    rm -f "$WORK/ran"
    (cd / && env -i PATH=/usr/bin:/bin HOME="$WORK" RAN="$WORK/ran" gio launch "$entry") >"$WORK/gio.log" 2>&1
    check "prefix '$name': gio launch succeeds ($(cat "$WORK/gio.log"))" test $? -eq 0
    for _ in $(seq 50); do [ -s "$WORK/ran" ] && break; sleep 0.1; done
    check "prefix '$name': the entry started the installed launcher (ran '$(cat "$WORK/ran" 2>/dev/null)')" \
        test "$(cat "$WORK/ran" 2>/dev/null)" = "$prefix/$BINDIR/numo"
done

# --- a player's own install, PREFIX=$HOME/.local ---
# The player's game folder holds records and the pictures the launcher copied; installing,
# installing again and uninstalling leave every byte of them, wherever XDG_DATA_HOME puts
# the folder: also where it is the installed data's or the program's own folder.
# snapshot FOLDER: each of the player's files there: kind, size, change time and bytes.
snapshot() {
    local file
    for file in dat/sav.dat dat/stat.bmp dat/numo.bmp スコア.txt; do
        printf '%s %s\n' "$(stat -c '%n %F %s %Z' -- "$1/$file" 2>&1)" "$(sha256sum -- "$1/$file" 2>&1 | cut -d " " -f 1)"
    done
}
for xdg in "" .local/share/games .local/lib; do
    home=$WORK/players/home-${xdg//\//-}
    mkdir -p "$home"
    if [ -n "$xdg" ]; then data=$home/$xdg; else data=$home/.local/share; fi
    folder=$data/numo
    mkdir -p "$folder/dat"
    printf '2\r\n17\r\n1\r\n' >"$folder/dat/sav.dat"
    printf 'report' >"$folder/スコア.txt"
    cp "$BUILD/game/dat/stat.bmp" "$BUILD/game/dat/numo.bmp" "$folder/dat/"
    before=$(snapshot "$folder")
    what="XDG_DATA_HOME '${xdg:-unset}'"
    per_player() {
        env HOME="$home" ${xdg:+XDG_DATA_HOME="$home/$xdg"} "$@" >>"$WORK/per-player.log" 2>&1
    }
    : >"$WORK/per-player.log"
    per_player cmake --install "$BUILD" --prefix "$home/.local"
    check "$what: installed" test -x "$home/.local/$BINDIR/numo"
    per_player cmake --install "$BUILD" --prefix "$home/.local"
    check "$what: installing twice names none of the player's files" \
        test -z "$(grep -e "$folder/dat/sav.dat" -e "$folder/dat/stat.bmp" -e "$folder/dat/numo.bmp" -e "$folder/スコア.txt" "$WORK/per-player.log")"
    per_player bash "$SOURCE/scripts/uninstall.sh" "$BUILD" "$home/.local"
    check "$what: uninstall.sh succeeds" test $? -eq 0
    check "$what: the game folder is as it was, byte for byte" test "$(snapshot "$folder")" = "$before"
    check "$what: the launcher is gone" test ! -e "$home/.local/$BINDIR/numo"
done

# A build configured before the installed data had a folder of its own puts the pictures and
# a fresh save file into share/numo/dat: for PREFIX=$HOME/.local the game folder of whoever
# played with XDG_DATA_HOME unset. Uninstalling with it, as a player does after updating the
# sources but not the build, keeps the records whatever XDG_DATA_HOME and HOME say then, and
# removes only the files that are still the ones it put there.
old=$WORK/old-build
mkdir -p "$old/files"
printf '0\r\n0\r\n0\r\n' >"$old/files/sav.dat"
printf 'picture' >"$old/files/stat.bmp"
printf 'tool' >"$old/files/numo"
cat >"$old/cmake_install.cmake" <<OLD
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/share/numo/dat" TYPE FILE FILES "$old/files/sav.dat" "$old/files/stat.bmp")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/bin" TYPE PROGRAM FILES "$old/files/numo")
OLD
# the environment at uninstall time ("@" for the player's home)
old_cases=(
    "HOME=@"
    "HOME=@ XDG_DATA_HOME=@/elsewhere"
    "HOME=@/another-home XDG_DATA_HOME=@/another-home/.local/share"
    "HOME=@ XDG_DATA_HOME=relative"
    "XDG_DATA_HOME=/nonexistent"
    ""
)
n=0
for environment in "${old_cases[@]}"; do
    n=$((n + 1))
    what="an older build's uninstall with '${environment:-no HOME}'"
    home=$WORK/players/old-$n
    folder=$home/.local/share/numo
    mkdir -p "$folder/dat" "$home/.local/bin"
    printf '4\r\n30\r\n2\r\n' >"$folder/dat/sav.dat"
    printf 'my picture' >"$folder/dat/stat.bmp"
    printf 'report' >"$folder/スコア.txt"
    printf 'tool' >"$home/.local/bin/numo"
    before=$(snapshot "$folder")
    (cd / && env -i PATH=/usr/bin:/bin ${environment//@/$home} bash "$SOURCE/scripts/uninstall.sh" "$old" "$home/.local") \
        >"$WORK/old.log" 2>&1
    check "$what: succeeds ($(cat "$WORK/old.log"))" test $? -eq 0
    check "$what: keeps the player's records and pictures" test "$(snapshot "$folder")" = "$before"
    check "$what: says what it kept" grep -qF "kept $folder/dat/sav.dat" "$WORK/old.log"
    check "$what: removes the rest" test ! -e "$home/.local/bin/numo"
done

# What is still as the install put it is removed: the save file of a player who never
# played, an unchanged picture. A link in the save file's place is the player's, whatever
# it points at, and so is the report.
home=$WORK/players/old-unplayed
folder=$home/.local/share/numo
mkdir -p "$folder/dat" "$WORK/players/records"
cp "$old/files/sav.dat" "$folder/dat/sav.dat"
cp "$old/files/stat.bmp" "$folder/dat/stat.bmp"
env -i PATH=/usr/bin:/bin HOME="$home" bash "$SOURCE/scripts/uninstall.sh" "$old" "$home/.local" >"$WORK/old.log" 2>&1
check "an older build's uninstall, never played: succeeds ($(cat "$WORK/old.log"))" test $? -eq 0
check "an older build's uninstall, never played: the fresh save file and the picture are removed, and their folders" \
    test ! -e "$home/.local/share/numo"
cp "$old/files/sav.dat" "$WORK/players/records/sav.dat"
mkdir -p "$folder/dat"
ln -s "$WORK/players/records/sav.dat" "$folder/dat/sav.dat"
printf 'report' >"$folder/スコア.txt"
env -i PATH=/usr/bin:/bin HOME="$home" bash "$SOURCE/scripts/uninstall.sh" "$old" "$home/.local" >"$WORK/old.log" 2>&1
check "an older build's uninstall, a linked save file: succeeds ($(cat "$WORK/old.log"))" test $? -eq 0
check "an older build's uninstall, a linked save file: the link is kept" \
    test "$(readlink "$folder/dat/sav.dat")" = "$WORK/players/records/sav.dat"
check "an older build's uninstall, a linked save file: the records it points at are kept" \
    same_bytes "$WORK/players/records/sav.dat" '0\r\n0\r\n0\r\n'
check "an older build's uninstall, a linked save file: the report is kept" same_bytes "$folder/スコア.txt" 'report'
summary
