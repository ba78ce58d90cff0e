#!/usr/bin/env bash
# The installed programs are linked for their installed place from the start: the game's
# RUNPATH is $ORIGIN alone, and installing copies the programs byte for byte. A build
# RUNPATH that named the build folder would be rewritten at install with its old length
# kept as padding, so that the package would differ with the folder it was built in
# (make deb-check builds the package in two folders and compares them).
#
#   runpath.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/../install/checks.sh"
command -v readelf >/dev/null && command -v objcopy >/dev/null || { echo "FAIL: readelf or objcopy (binutils) is missing"; echo "0 passed, 1 failed"; exit 1; }

# runpath FILE: its RUNPATH and RPATH entries, as readelf shows them.
runpath() { readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p'; }
check "the game's RUNPATH is \$ORIGIN alone (was '$(runpath "$BUILD/game/numo")')" \
    test "$(runpath "$BUILD/game/numo")" = 'RUNPATH $ORIGIN'
check "the error box has no RUNPATH (was '$(runpath "$BUILD/desktop/numo-message")')" \
    test -z "$(runpath "$BUILD/desktop/numo-message")"
# Only the debug information (which the package keeps apart, with the build folder mapped
# away) may name the build folder; the code and data the game loads never do.
for file in game/numo game/libsmfplayer.so desktop/numo-message; do
    objcopy --strip-debug "$BUILD/$file" "$WORK/loaded"
    check "$file names the build folder only in its debug information" test -z "$(grep -laF "$BUILD" "$WORK/loaded")"
done
install_into "$WORK/stage" /usr
for file in game/numo:lib/numo/numo desktop/numo-message:lib/numo/numo-message game/libsmfplayer.so:lib/numo/libsmfplayer.so; do
    check "installing copies ${file%%:*} byte for byte" cmp -s "$BUILD/${file%%:*}" "$WORK/stage/usr/${file#*:}"
done
summary
