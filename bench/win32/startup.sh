#!/usr/bin/env bash
# The Windows game's start-up time and memory under Wine against a bare Win32 window of the
# same size, measured from outside by the Linux build's first_paint on a display of our own:
#
#   bench/win32/startup.sh BUILD_WIN LINUX_BUILD [PAIRS]
#
# Runs game and bare window in turn, PAIRS times (default 5), after one warm-up each, with
# one Wine server kept up for all of them, and prints each run and the medians.
set -uo pipefail
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
pairs=${3:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
first_paint=$linux/bench/first_paint
[ -x "$first_paint" ] || { echo "startup.sh: build first_paint in $linux first" >&2; exit 1; }
export WINEPREFIX=$win/bench-wine WINEDEBUG=-all WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree,mshtml='
export LC_ALL=C.UTF-8

exec 8< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 60 number <&8 || { echo "startup.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'wineserver -k >/dev/null 2>&1; kill $wm $xvfb 2>/dev/null' EXIT
bash "$here/../../cmake/wine-run.sh" --prefix "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1
wineserver -p  # kept up between the runs, as on a desktop where Wine is already running

work=$(mktemp -d)
cp -r "$win/game/." "$work/"
cp "$win/bench/win32/bare_window.exe" "$work/"
run() { "$first_paint" --hold 1000 --timeout 60000 "$work" wine "$@" 2>/dev/null; sleep 0.5; }
run numo.exe >/dev/null
run bare_window.exe >/dev/null
game=() bare=()
for _ in $(seq "$pairs"); do
  game+=("$(run numo.exe)")
  bare+=("$(run bare_window.exe)")
done
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for i in "${!game[@]}"; do echo "pair $((i + 1)): numo ${game[$i]} | bare ${bare[$i]}"; done
for key in paint_ms maxrss_kb; do
  g=$(for l in "${game[@]}"; do field "$l" $key; done | median)
  b=$(for l in "${bare[@]}"; do field "$l" $key; done | median)
  echo "median $key: numo.exe $g, bare window $b"
done
rm -rf "$work"
