#!/usr/bin/env bash
# How the Windows game's start screen under Wine differs from the Linux game's, pixel for
# pixel, each in a window on a display of our own:
#
#   bench/win32/screens.sh BUILD_WIN LINUX_BUILD [OUT_DIR]
#
# Prints the number of client-area pixels that differ and the box they lie in; OUT_DIR
# (default: a temporary folder, removed) keeps both screens and the two side by side.
set -uo pipefail
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$here/../..
work=$(mktemp -d)
out=${3:-$work/out}
mkdir -p "$out" "$work/linux" "$work/win" "$work/xdg"
chmod 700 "$work/xdg"
cp -r "$linux/game/." "$work/linux/"
cp -r "$win/game/." "$work/win/"
cp "$repo/data/sav.dat" "$work/linux/dat/"
cp "$repo/data/sav.dat" "$work/win/dat/"
export LC_ALL=C.UTF-8 WINEPREFIX=$win/bench-wine WINEDEBUG=-all WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree,mshtml='

exec 8< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 60 number <&8 || { echo "screens.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
game=""
trap 'kill $game 2>/dev/null; wineserver -k >/dev/null 2>&1; kill $wm $xvfb 2>/dev/null; [ -n "${3:-}" ] || rm -rf "$work"' EXIT
bash "$repo/cmake/wine-run.sh" --prefix "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1

# shot SEARCH... FILE: the client area of the first visible window SEARCH finds, as PPM.
shot() {
  local file=${*: -1} w="" x y
  for _ in $(seq 120); do
    w=$(xdotool search --onlyvisible "${@:1:$#-1}" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.5
  done
  [ -n "$w" ] || { echo "screens.sh: no window for $*" >&2; exit 1; }
  sleep 2  # drawn
  x=$(xwininfo -id "$w" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$w" | sed -n 's/.*Absolute upper-left Y: *//p')
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut "$x" "$y" 256 257 >"$file"
}
(cd "$work/linux" && XDG_RUNTIME_DIR=$work/xdg exec ./numo >/dev/null 2>&1) &
game=$!
shot --class '^numo$' "$out/linux.ppm"
kill $game; wait $game 2>/dev/null
(cd "$work/win" && exec wine numo.exe >/dev/null 2>&1) &
game=$!
shot --class 'numo.exe' "$out/windows.ppm"
pnmcat -lr "$out/linux.ppm" "$out/windows.ppm" | pnmtopng >"$out/side-by-side.png"
python3 - "$out/linux.ppm" "$out/windows.ppm" <<'PY'
import sys
def read(path):
    data = open(path, 'rb').read()
    tokens, i = [], 0
    while len(tokens) < 4:
        while data[i:i + 1].isspace(): i += 1
        j = i
        while not data[j:j + 1].isspace(): j += 1
        tokens.append(data[i:j]); i = j
    return int(tokens[1]), int(tokens[2]), (2 if int(tokens[3]) > 255 else 1), data[i + 1:]
w, h, step, a = read(sys.argv[1])
_, _, _, b = read(sys.argv[2])
px = lambda d, x, y: tuple(d[(3 * (y * w + x) + c) * step] for c in range(3))
diff = [(x, y) for y in range(h) for x in range(w) if px(a, x, y) != px(b, x, y)]
print(f"differing pixels: {len(diff)} of {w * h}")
if diff:
    xs, ys = [p[0] for p in diff], [p[1] for p in diff]
    print(f"within x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}")
PY
