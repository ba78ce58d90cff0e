#!/usr/bin/env bash
# Removes what make install put below PREFIX (in DESTDIR, when given): the files an
# install from this build puts there, learnt by installing into a throwaway stage, and
# then the game's own folders once empty. Players' game folders are left alone.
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

cd "$stage$prefix"
find . ! -type d -print0 | while IFS= read -r -d '' file; do
    file=${file#./}
    if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then
        rm -f -- "$root/$file"
        echo "removed $root/$file"
    fi
done
find . -depth -type d -path '*/numo*' -print0 | while IFS= read -r -d '' dir; do
    rmdir --ignore-fail-on-non-empty -- "$root/${dir#./}" 2>/dev/null || true
done
