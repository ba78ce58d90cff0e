#!/usr/bin/env bash
# What an install puts where, that the desktop's own validators accept its menu entry and
# metainfo, and that uninstalling takes it all away again and nothing else.
#
#   files.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for tool in desktop-file-validate appstreamcli ldd; do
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
for file in lib/numo/numo bin/numo; do
    check "$file is an executable" test -f "$ROOT/$file" -a -x "$ROOT/$file"
done
for file in lib/numo/libsmfplayer.so lib/numo/dat/asa.mid share/numo/dat/stat.bmp share/numo/dat/numo.bmp \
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
    cmp -s "$BUILD/game/dat/stat.bmp" "$ROOT/share/numo/dat/stat.bmp"
# The build folder's save file holds the developer's plays; a player starts from nothing.
check "the save file installed is a fresh one" same_bytes "$ROOT/share/numo/dat/sav.dat" '0\r\n0\r\n0\r\n'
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
check "the installed entry starts the launcher on the PATH" grep -qx 'Exec=numo' "$entry"
check "the installed entry names the window's class" grep -qx 'StartupWMClass=numo' "$entry"
check "the installed entry's icon is the hicolor one" grep -qx 'Icon=numo' "$entry"
check "appstreamcli validate accepts the metainfo" quietly appstreamcli validate --no-net "${metainfo[0]}"
# The tree's check, of an install below /usr where it looks, also finds the desktop entry
# that the metainfo launches.
install_into "$WORK/usr-stage" /usr
check "appstreamcli validate-tree accepts the installation" quietly appstreamcli validate-tree --no-net "$WORK/usr-stage"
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
check "uninstalling removes the game's own folders" test ! -e "$ROOT/lib/numo" -a ! -e "$ROOT/share/numo"
check "uninstalling leaves the folders others use" test -d "$ROOT/share/applications" -a -d "$ROOT/bin"
summary
