#!/usr/bin/env bash
# The Debian package is the same, byte for byte, whatever folder it is built in and whether
# its tests ran: builds it once more, without the tests (nocheck), in a folder whose path
# has another length, and compares every package with the checked build's in BUILD/deb
# (make deb). Where they differ, says which files inside do.
#
#   deb-same.sh BUILD [JOBS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: deb-same.sh BUILD [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
first=$build/deb
ls "$first"/numo_*.deb >/dev/null 2>&1 || { echo "deb-same: no package in $first to compare with: run make deb first" >&2; exit 1; }
again=$build/deb-again/in-a-folder-of-another-length
rm -rf "$build/deb-again"
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" bash "$root/scripts/deb.sh" "$again" "$jobs" >/dev/null

differ=0
for deb in "$first"/*.deb; do
    other=$again/deb/${deb##*/}
    if [ ! -f "$other" ]; then
        echo "deb-same: the nocheck build in another folder made no ${deb##*/}" >&2
        differ=1
    elif cmp -s "$deb" "$other"; then
        echo "same: ${deb##*/} $(sha256sum <"$deb" | cut -d' ' -f1)"
    else
        differ=1
        echo "deb-same: ${deb##*/} differs between $first and $again/deb; the files inside that differ:" >&2
        mkdir -p "$build/deb-again/x/a" "$build/deb-again/x/b"
        dpkg-deb -R "$deb" "$build/deb-again/x/a"
        dpkg-deb -R "$other" "$build/deb-again/x/b"
        diff -rq "$build/deb-again/x/a" "$build/deb-again/x/b" | head -n 10 >&2 || true
        rm -rf "$build/deb-again/x"
    fi
done
for deb in "$again"/deb/*.deb; do
    [ -f "$first/${deb##*/}" ] || { echo "deb-same: the nocheck build made ${deb##*/}, which the checked one did not" >&2; differ=1; }
done
[ "$differ" -eq 0 ] || exit 1
rm -rf "$build/deb-again"
