#!/usr/bin/env bash
# make install: installs the game from its build, stripped, below PREFIX (in DESTDIR when
# given). Only a missing build is made first. Installing changes nothing in a build that
# someone else owns: sudo make install after a player's make game leaves the player's
# build folder theirs.
#
#   install.sh BUILD PREFIX [DESTDIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: install.sh BUILD PREFIX [DESTDIR]}
prefix=${2:?usage: install.sh BUILD PREFIX [DESTDIR]}
destdir=${3:-}

built() { [ -f "$build/cmake_install.cmake" ] && [ -x "$build/game/numo" ] && [ -f "$build/game/libsmfplayer.so" ]; }
if ! built; then
    # Building as root in a player's folder would leave root's files there: only the
    # folder's owner builds in it.
    if [ -e "$build" ] && [ "$(stat -c %u "$build")" != "$(id -u)" ]; then
        echo "$build holds no finished build and belongs to $(stat -c %U "$build"): run make game as $(stat -c %U "$build") first" >&2
        exit 1
    fi
    echo "No build in $build yet: building it first."
    "${MAKE:-make}" --no-print-directory -C "$root" game BUILD="$build"
fi

# cmake --install writes the list of installed files into the build folder; installing a
# build that is someone else's, that list is given to the folder's owner.
manifest=$build/install_manifest.txt
DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip
if [ -f "$manifest" ] && [ "$(stat -c %u "$manifest")" != "$(stat -c %u "$build")" ]; then
    chown --reference="$build" "$manifest"
fi
