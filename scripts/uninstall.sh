#!/usr/bin/env bash
# Removes what make install put below PREFIX (in DESTDIR, when given): the files an
# install from this build puts there, learnt by installing into a throwaway stage, and
# then the game's own folders once empty. A player's records are never removed, whatever
# the build installed and whatever the environment.
#
#   uninstall.sh BUILD PREFIX [DESTDIR]
set -euo pipefail

build=${1:?usage: uninstall.sh BUILD PREFIX [DESTDIR]}
prefix=${2:?usage: uninstall.sh BUILD PREFIX [DESTDIR]}
root=${3:-}$prefix
[ -f "$build/cmake_install.cmake" ] || { echo "no build in $build to learn the installed files from: run make game" >&2; exit 1; }

stage=$(mktemp -d "${TMPDIR:-/tmp}/numo-uninstall.XXXXXX")
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null

# Whose a file is, is read from the files alone, never from the environment of the moment:
# a build configured before the installed data had a folder of its own put its pictures and
# fresh save file into PREFIX/share/numo/dat, which for PREFIX=$HOME/.local was the game
# folder of whoever played with the XDG_DATA_HOME of the time, and which folder that was,
# the caller's XDG_DATA_HOME of now cannot tell. So a save file, a report, and whatever lies
# in a folder shaped like a game folder's dat/ (NAME/numo/dat) are removed only while they
# are still, byte for byte, the regular file the install put there: once played, or made a
# link, they are a player's records.
may_be_players() {
    case $1 in
    */numo/dat/* | */sav.dat | */スコア.txt) return 0 ;;
    esac
    return 1
}

cd "$stage$prefix"
find . ! -type d -print0 | while IFS= read -r -d '' file; do
    file=${file#./}
    [ -e "$root/$file" ] || [ -L "$root/$file" ] || continue
    if may_be_players "$root/$file" && ! { [ -f "$root/$file" ] && [ ! -L "$root/$file" ] && cmp -s -- "$file" "$root/$file"; }; then
        echo "kept $root/$file: it is not the file the install put there, and may be a player's records"
        continue
    fi
    rm -f -- "$root/$file"
    echo "removed $root/$file"
done
find . -depth -type d -path '*/numo*' -print0 | while IFS= read -r -d '' dir; do
    rmdir --ignore-fail-on-non-empty -- "$root/${dir#./}" 2>/dev/null || true
done
