#!/usr/bin/env bash
# Makes the Debian package numo the way a build service does: dpkg-buildpackage in a copy of
# the sources below the build folder, so that the package and its by-products land there
# and nothing is written beside the work tree. The tests run unless DEB_BUILD_OPTIONS has
# nocheck.
#
#   deb.sh BUILD [JOBS]  ->  BUILD/deb/numo_VERSION_ARCH.deb (and the build's log, deb.log)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "${1:?usage: deb.sh BUILD [JOBS]}"
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
out=$build/deb
for tool in dpkg-buildpackage dpkg-checkbuilddeps dh; do
    command -v "$tool" >/dev/null || { echo "make deb needs $tool: run make deps" >&2; exit 1; }
done
# What the build needs, named before anything is copied.
(cd "$root" && dpkg-checkbuilddeps) || { echo "make deb: install the packages named above (make deps installs them)" >&2; exit 1; }

rm -rf "$out"
src=$out/numo-$(cd "$root" && dpkg-parsechangelog -S Version)
mkdir -p "$src"
# The sources as a checkout has them: with the work not yet committed, without build folders.
bash "$root/scripts/copy-sources.sh" "$src"
(cd "$src" && find . -type f | sort) >"$out/sources.list"

if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b) >"$out/deb.log" 2>&1; then
    tail -n 40 "$out/deb.log" >&2
    echo "the package build failed; its whole log: $out/deb.log, its sources and build: $src" >&2
    exit 1
fi
# lintian cannot tell fortified binaries that need no checked calls from unfortified ones
# (debian/numo.lintian-overrides): every compile line of the package's build says it. A
# terse build does not show them.
unfortified=
case " ${DEB_BUILD_OPTIONS:-} " in *" terse "*) compiles="(terse)" ;; *)
compiles=$(grep -E '(^|&& )[^ ]*[cg]\+\+ .* -c [^ ]+\.cpp$' "$out/deb.log" || true)
unfortified=$(printf '%s\n' "$compiles" | grep -v -- '-D_FORTIFY_SOURCE=' || true) ;;
esac
if [ -z "$compiles" ] || [ -n "$unfortified" ]; then
    printf '%s\n' "$unfortified" | head -n 5 >&2
    echo "make deb: no compile line in $out/deb.log, or these without dpkg-buildflags' fortification" >&2
    exit 1
fi
# The package's clean leaves the sources as they came.
if ! (cd "$src" && debian/rules clean) >>"$out/deb.log" 2>&1 ||
    ! (cd "$src" && find . -type f | sort | cmp -s - "$out/sources.list"); then
    (cd "$src" && find . -type f | sort | diff "$out/sources.list" - | head -n 10) >&2
    echo "make deb: debian/rules clean did not take the sources back to what they were; its log: $out/deb.log" >&2
    exit 1
fi
rm -f "$out/sources.list"
# The copy and its build are many times the package's size.
rm -rf "$src"
for deb in "$out"/numo_*.deb; do echo "package: $deb"; done
