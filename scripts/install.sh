#!/usr/bin/env bash
# make install: installs the game from its build, stripped, below PREFIX (in DESTDIR when
# given). Only a missing build is made first, and only by whoever owns the place: installing
# changes nothing in a build or a checkout that someone else owns, so sudo make install
# after a player's make game leaves the player's build folder theirs, and before it refuses
# and says how to build first.
#
#   install.sh BUILD PREFIX [DESTDIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: install.sh BUILD PREFIX [DESTDIR]}
prefix=${2:?usage: install.sh BUILD PREFIX [DESTDIR]}
destdir=${3:-}

built() { [ -f "$build/cmake_install.cmake" ] && [ -x "$build/game/numo" ] && [ -f "$build/game/libsmfplayer.so" ]; }
if ! built; then
    # Building as root in a player's folder would leave root's files there, which the player
    # can then neither rebuild nor remove: only the owner of the build folder builds in it,
    # and with no build folder yet, the owner of the folder it would be made in (the
    # checkout, for a fresh clone).
    place=$(realpath -m -- "$build")
    while [ ! -e "$place" ]; do place=$(dirname -- "$place"); done
    if [ "$(stat -c %u -- "$place")" != "$(id -u)" ]; then
        owner=$(stat -c %U -- "$place")
        echo "No finished build in $build, and $place belongs to $owner: run make game as $owner first, then make install again" >&2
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
