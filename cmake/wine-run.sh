#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, for ctest and the tests' scripts:
#
#   wine-run.sh [--prefix DIR] PROGRAM.exe ARGS...
#
# The prefix (default $WINEPREFIX, else build-win/wine) is made once, under a lock, by the
# first caller; the others wait for it. The program's output goes through a file: Wine's
# server outlives the program and holds on to inherited pipes, which would keep ctest
# waiting for their end. The program's exit code is this script's.
set -uo pipefail

prefix=${WINEPREFIX:-}
if [ "${1:-}" = --prefix ]; then
  prefix=$2
  shift 2
fi
[ -n "$prefix" ] || prefix=$(pwd)/build-win/wine
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix DIR] PROGRAM ARGS..." >&2; exit 2; }

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries in the real home, no Mono or Gecko asked for.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree,mshtml=}
# Japanese file names need a UTF-8 locale on the Unix side.
case "${LC_ALL:-${LANG:-}}" in
  *UTF-8* | *utf8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
# No window of the tests should meet the player's desktop.
[ -n "${NUMO_WINE_DISPLAY:-}" ] && export DISPLAY=$NUMO_WINE_DISPLAY

make_prefix() {
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.made" ]; then
    local try
    for try in 1 2 3; do
      if DISPLAY= wine wineboot -i >/dev/null 2>&1 && wineserver -w && [ -f "$WINEPREFIX/system.reg" ]; then
        touch "$WINEPREFIX/.made"
        break
      fi
      wineserver -k >/dev/null 2>&1
      sleep 2
    done
  fi
  flock -u 9
  exec 9>&-
  [ -f "$WINEPREFIX/.made" ] || { echo "wine-run.sh: could not make the Wine prefix $WINEPREFIX" >&2; exit 125; }
}
[ -f "$WINEPREFIX/.made" ] || make_prefix

out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err" </dev/null
rc=$?
cat "$out"
# Wine's own complaints about a missing display or sound card are noise for the tests.
grep -v -e '^[0-9a-f]*:err:' -e '^[0-9a-f]*:fixme:' "$err" >&2
exit $rc
