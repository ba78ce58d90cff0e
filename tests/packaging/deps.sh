#!/usr/bin/env bash
# Which packages each command asks for: scripts/deps.sh with each purpose against a system
# that lacks every package, and the purposes the Makefile's commands name. Nothing is
# installed: dpkg-query, apt-get and clang are stand-ins, and the script runs unprivileged.
#
#   deps.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/../install/checks.sh"
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

list() { sed 's/#.*//' "$SOURCE/scripts/packages/$1" | tr -s ' \t' '\n\n' | sed '/^$/d'; }
mkdir -p "$WORK/bin" "$WORK/logs"
# Every package is missing but those named in INSTALLED; apt-get must never be reached.
cat >"$WORK/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
for p in $INSTALLED; do [ "$p" = "$3" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
STANDIN
printf '#!/bin/sh\necho "apt-get was run: $*" >&2\nexit 99\n' >"$WORK/bin/apt-get"
printf '#!/bin/sh\necho 99.0.1\n' >"$WORK/bin/clang"
chmod 755 "$WORK" "$WORK/bin" "$WORK/bin"/*
RUN_AS=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "FAIL: setpriv (util-linux) is missing"; echo "0 passed, 1 failed"; exit 1; }
    RUN_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown 65534:65534 "$WORK/logs"
fi
# deps PURPOSE...: sets RC and ASKED, the packages of the apt-get line it printed, sorted.
deps() {
    "${RUN_AS[@]}" env PATH="$WORK/bin:/usr/bin:/bin" INSTALLED="${INSTALLED:-}" bash "$SOURCE/scripts/deps.sh" "$@" \
        >"$WORK/logs/out" 2>"$WORK/logs/err"
    RC=$?
    ASKED=$(sed -n 's/^  sudo apt-get install -y //p' "$WORK/logs/err" | tr ' ' '\n' | sort)
}
sorted() { printf '%s\n' "$@" | sed '/^$/d' | sort; }

# purposes | the lists they ask for | the runtime clang needs
while IFS='|' read -r purposes lists extra; do
    deps $purposes
    want=$(sorted $(for l in $lists; do list "$l"; done) $extra)
    check "deps.sh $purposes: exit code 1 without root (was $RC)" test "$RC" -eq 1
    check "deps.sh $purposes: one apt-get line with the lists $lists (asked: $(echo $ASKED))" test "$ASKED" = "$want"
    check "deps.sh $purposes: apt-get is not run" test -z "$(grep 'apt-get was run' "$WORK/logs/err")"
done <<'CASES'
game|game fonts|
game tests tests-extra|game fonts tests tests-extra|libclang-rt-99-dev
game tests tests-extra package|game fonts tests tests-extra package|libclang-rt-99-dev
CASES

INSTALLED="$(list game) $(list fonts) cmake"
deps game tests
check "only the missing packages are named (asked: $(echo $ASKED))" test "$ASKED" = "$(sorted $(list tests))"
INSTALLED="$(list game) $(list fonts)"
deps game
check "nothing missing: exit code 0 (was $RC)" test "$RC" -eq 0
check "nothing missing: nothing said" test ! -s "$WORK/logs/err" -a ! -s "$WORK/logs/out"
INSTALLED=
deps games
check "an unknown purpose: exit code 2 (was $RC)" test "$RC" -eq 2

# --- what the Makefile's commands ask for ---
# asks TARGET: the purposes of the deps.sh runs make TARGET would make.
asks() { make --no-print-directory -n -C "$SOURCE" "$1" BUILD="$WORK/no-build" 2>/dev/null | sed -n 's/^bash scripts\/deps.sh *//p' | sort -u | paste -sd'|' -; }
while IFS='|' read -r target want; do
    have=$(asks "$target")
    check "make $target asks for '$want' (asked for '$have')" test "$have" = "$want"
done <<'CASES'
game|game
run|game
install|game
unit-test|game|game tests tests-extra
CASES
# make test's full run names every list but the fonts', which comes with the game's.
every=$(cd "$SOURCE/scripts/packages" && ls | grep -vx fonts | sort | paste -sd' ' -)
check "make test asks for every list ($every)" grep -qx "$every" <(asks test | tr '|' '\n' | while read -r line; do tr ' ' '\n' <<<"$line" | sort | paste -sd' ' -; done)
check "make windows asks for the game's and the Windows build's lists" test "$(asks windows)" = "game windows"
summary
