#!/usr/bin/env bash
# sudo make install in a fresh clone that a player owns, with no build folder yet: it must
# not build as root there (the player's next make game and make clean would then fail on
# root's files), but refuse, say how to build first, and leave the clone as it was.
# Needs root, to be both; without root it is skipped (exit code 77).
#
#   fresh-clone-as-root.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to install as root in a player's clone"; exit 77; }

chmod 755 "$WORK"
PLAYER=65534
CLONE=$WORK/clone
bash "$SOURCE/scripts/copy-sources.sh" "$CLONE"
chown -R "$PLAYER:$PLAYER" "$CLONE"
before=$(cd "$CLONE" && find . | sort)
others() { find "$CLONE" ! -user "$PLAYER" | head -n 5 | paste -sd' ' -; }

# Once with the Makefile's own build folder, once with one named on the command line.
for build in "" "BUILD=my-build"; do
    what="sudo make install ${build:-with the default build folder}"
    make --no-print-directory -C "$CLONE" install ${build:+"$build"} DESTDIR="$WORK/stage" PREFIX=/usr/local \
        JOBS=2 >"$WORK/root.log" 2>&1
    check "$what in the player's fresh clone fails" test $? -ne 0
    check "$what says who should build, and how (said: $(tail -n 2 "$WORK/root.log"))" \
        grep -qF "belongs to nobody: run make game as nobody first, then make install again" "$WORK/root.log"
    check "$what leaves the clone's files as they were" test "$(cd "$CLONE" && find . | sort)" = "$before"
    check "$what leaves nothing of root's in the clone (found: $(others))" test -z "$(others)"
    check "$what installs nothing" test ! -e "$WORK/stage"
done
summary
