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

# --- another program holding the package manager's locks ---
# The real apt-get on a package database of its own (APT_CONFIG: an empty status file, no
# sources), so that nothing of this system's is touched; a holder takes one of its locks
# the way apt and dpkg do (fcntl) and keeps it until told. deps.sh must say that it waits,
# go on waiting while the lock is held, and go on once it is free: there the install
# reaches the empty package lists and fails to find the packages, which shows that it got
# past the lock. Only root runs apt-get there.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: waiting for the package manager's locks (only root runs apt-get)"
elif ! command -v python3 >/dev/null; then
    echo "SKIP: waiting for the package manager's locks (python3, to hold a lock, is missing)"
else
    APT_ROOT=$WORK/apt
    mkdir -p "$APT_ROOT/dpkg/updates" "$APT_ROOT/lists/partial" "$APT_ROOT/cache/archives/partial" \
        "$APT_ROOT/etc/sources.list.d" "$APT_ROOT/etc/preferences.d" "$APT_ROOT/etc/apt.conf.d" "$APT_ROOT/log" \
        "$APT_ROOT/state" "$WORK/real-apt"
    : >"$APT_ROOT/dpkg/status"
    : >"$APT_ROOT/etc/sources.list"
    cat >"$APT_ROOT/apt.conf" <<CONF
Dir::State "$APT_ROOT/state/";
Dir::State::status "$APT_ROOT/dpkg/status";
Dir::State::Lists "$APT_ROOT/lists/";
Dir::Cache "$APT_ROOT/cache/";
Dir::Etc::sourcelist "$APT_ROOT/etc/sources.list";
Dir::Etc::sourceparts "$APT_ROOT/etc/sources.list.d/";
Dir::Etc::preferencesparts "$APT_ROOT/etc/preferences.d/";
Dir::Etc::parts "$APT_ROOT/etc/apt.conf.d/";
Dir::Log "$APT_ROOT/log/";
CONF
    # Every package missing, and apt-get the real one.
    cp "$WORK/bin/dpkg-query" "$WORK/real-apt/"
    cat >"$WORK/holder.py" <<'HOLDER'
import fcntl, os, sys, time
with open(sys.argv[1], "w") as lock:
    fcntl.lockf(lock, fcntl.LOCK_EX)
    open(sys.argv[2], "w").close()
    while not os.path.exists(sys.argv[3]):
        time.sleep(0.1)
HOLDER
    # wait_until SECONDS COMMAND...: COMMAND succeeded before SECONDS ran out.
    wait_until() {
        local tenths=$(($1 * 10))
        shift
        until "$@"; do
            [ "$tenths" -gt 0 ] || return 1
            sleep 0.1
            tenths=$((tenths - 1))
        done
    }
    running() { kill -0 "$DEPS_PID" 2>/dev/null; }
    ended() { ! running; }
    said_waiting() { grep -q '^deps.sh: another program is using the package manager' "$WORK/logs/lock-out"; }
    said_or_ended() { said_waiting || ended; }
    # hold LOCK: the holder has taken LOCK (below the private database), until release.
    hold() {
        rm -f "$WORK/held" "$WORK/release"
        python3 "$WORK/holder.py" "$APT_ROOT/$1" "$WORK/held" "$WORK/release" &
        HOLDER_PID=$!
        wait_until 60 test -e "$WORK/held" || echo "FAIL: the holder did not take $1"
    }
    release() { touch "$WORK/release"; wait "$HOLDER_PID"; }
    deps_waiting() {
        env PATH="$WORK/real-apt:/usr/bin:/bin" APT_CONFIG="$APT_ROOT/apt.conf" "$@" bash "$SOURCE/scripts/deps.sh" game \
            >"$WORK/logs/lock-out" 2>"$WORK/logs/lock-err" &
        DEPS_PID=$!
    }
    # the lock | what takes it
    while IFS='|' read -r lock what; do
        hold "$lock"
        deps_waiting
        wait_until 120 said_or_ended
        check "$what: deps.sh says that it waits ($(cat "$WORK/logs/lock-out" "$WORK/logs/lock-err"))" said_waiting
        # A deps.sh that did not wait would have ended at once, with apt-get's complaint.
        sleep 3
        check "$what: deps.sh is still waiting while the lock is held ($(cat "$WORK/logs/lock-err"))" running
        release
        released=$(date +%s)
        check "$what: deps.sh ends once the lock is free" wait_until 300 ended
        echo "$what: deps.sh went on $(($(date +%s) - released)) s after the lock was freed"
        kill "$DEPS_PID" 2>/dev/null
        wait "$DEPS_PID"
        check "$what: apt-get never found the lock taken ($(cat "$WORK/logs/lock-err"))" \
            test -z "$(grep -e 'Could not get lock' -e 'Unable to acquire' -e 'Unable to lock' "$WORK/logs/lock-err")"
        check "$what: the install went on past the lock ($(cat "$WORK/logs/lock-err"))" \
            grep -q 'Unable to locate package cmake' "$WORK/logs/lock-err"
        check "$what: deps.sh says it once" test "$(grep -c '^deps.sh: another program' "$WORK/logs/lock-out")" -eq 1
    done <<'CASES'
lists/lock|the package lists' lock (an update running)
dpkg/lock-frontend|dpkg's front-end lock (an install running)
dpkg/lock|dpkg's own lock (dpkg running alone)
CASES
    # A lock held for longer than deps.sh waits: it gives up with a message, and nothing else.
    hold dpkg/lock-frontend
    deps_waiting DEPS_LOCK_WAIT=2
    check "a lock held too long: deps.sh gives up" wait_until 120 ended
    kill "$DEPS_PID" 2>/dev/null
    wait "$DEPS_PID"
    RC=$?
    release
    check "a lock held too long: exit code 1 (was $RC)" test "$RC" -eq 1
    check "a lock held too long: says why ($(cat "$WORK/logs/lock-err"))" \
        grep -qF "deps.sh: the package manager is still in use after 2 seconds ($APT_ROOT/dpkg/lock-frontend is locked)" \
        "$WORK/logs/lock-err"
    check "a lock held too long: the install is not tried" test -z "$(grep 'Unable to locate' "$WORK/logs/lock-err")"
fi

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
