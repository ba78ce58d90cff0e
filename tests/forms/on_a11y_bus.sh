#!/usr/bin/env bash
# Runs a test program where a screen reader could listen: a virtual display of its own, a
# session bus of its own with the desktop's accessibility bus on it, and Qt told to join
# that bus as the game tells it.
#
#   on_a11y_bus.sh PROGRAM [ARG...]
set -u
if [ -z "${NUMO_A11Y_BUS_RUN:-}" ]; then
    for tool in dbus-run-session dbus-send Xvfb; do
        command -v "$tool" >/dev/null || { echo "FAIL: '$tool' is missing: run 'make deps'" >&2; exit 1; }
    done
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/numo-a11y-bus.XXXXXX")
    env NUMO_A11Y_BUS_RUN=1 XDG_RUNTIME_DIR="$runtime" HOME="$runtime" dbus-run-session -- bash "$0" "$@"
    rc=$?
    rm -rf "$runtime"
    exit "$rc"
fi
ready=$XDG_RUNTIME_DIR/display
xvfb=""
for try in 1 2 3; do
    : >"$ready"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$ready" >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 </dev/null &
    xvfb=$!
    for _ in $(seq 300); do
        [ -s "$ready" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$ready" ] && kill -0 "$xvfb" 2>/dev/null && break
    kill "$xvfb" 2>/dev/null
    xvfb=""
done
[ -n "$xvfb" ] || { echo "FAIL: no virtual display could be started" >&2; exit 1; }
trap 'kill "$xvfb" 2>/dev/null' EXIT
export DISPLAY=:$(head -n 1 "$ready")
# The bus starts when first asked for, as a desktop's session starts it.
for try in $(seq 10); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    [ "$try" = 10 ] && { echo "FAIL: the accessibility bus did not start (at-spi2-core missing?)" >&2; exit 1; }
    sleep 1
done
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
