#!/usr/bin/env bash
# Makes the Debian package numo from the game's build, in a copy of debian/ below it, so
# that nothing is written beside the work tree.
#
#   deb.sh BUILD    ->  BUILD/deb/numo_VERSION_ARCH.deb (and the build's log, deb.log)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: deb.sh BUILD}" && pwd)
out=$build/deb
for tool in dpkg-buildpackage dh fakeroot; do
    command -v "$tool" >/dev/null || { echo "make deb needs $tool: run make deps" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out/numo"
cp -r "$root/debian" "$out/numo/"
if ! (cd "$out/numo" && NUMO_SOURCE=$root NUMO_BUILD=$build dpkg-buildpackage -b --no-sign) >"$out/deb.log" 2>&1; then
    tail -n 30 "$out/deb.log" >&2
    echo "the package build failed; its whole log: $out/deb.log" >&2
    exit 1
fi
for deb in "$out"/numo_*.deb; do echo "package: $deb"; done
