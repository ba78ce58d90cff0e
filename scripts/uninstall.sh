#!/usr/bin/env bash
# Removes what make install put below PREFIX (in DESTDIR, when given): the files an
# install from this build puts there, learnt by installing into a throwaway stage, and
# then the game's own folders once empty. Players' game folders are left alone: nothing is
# removed from the caller's own, whatever the build installed.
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

# The caller's own game folder, found as the launcher finds it. No install from this build
# puts a file there, but a build configured before the installed data had a folder of its
# own put its pictures and fresh save file into PREFIX/share/numo/dat, which for
# PREFIX=$HOME/.local is that very folder: those files are the player's now.
case ${XDG_DATA_HOME-} in
/*) players=$XDG_DATA_HOME/numo ;;
*) players=${HOME:+$HOME/.local/share/numo} ;;
esac
[ -z "$players" ] || players=$(realpath -m -- "$players")
# is_players PATH: PATH is where the caller keeps a file of theirs there (dat/ and what is
# in it, the report), or the folder itself. Links on the way are followed, not PATH itself.
is_players() {
    [ -n "$players" ] || return 1
    case $(realpath -m -- "$(dirname -- "$1")")/$(basename -- "$1") in
    "$players" | "$players/dat" | "$players/dat/"* | "$players/スコア.txt") return 0 ;;
    esac
    return 1
}

cd "$stage$prefix"
find . ! -type d -print0 | while IFS= read -r -d '' file; do
    file=${file#./}
    if is_players "$root/$file"; then
        if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then
            echo "kept $root/$file: it lies in your game folder, with your records"
        fi
        continue
    fi
    if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then
        rm -f -- "$root/$file"
        echo "removed $root/$file"
    fi
done
find . -depth -type d -path '*/numo*' -print0 | while IFS= read -r -d '' dir; do
    is_players "$root/${dir#./}" && continue
    rmdir --ignore-fail-on-non-empty -- "$root/${dir#./}" 2>/dev/null || true
done
