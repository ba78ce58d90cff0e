#!/usr/bin/env bash
# Runs a Windows test program in real windows under Wine:
#
#   wine-window.sh [--dpi N] --prefix DIR PROGRAM.exe ARGS...
#
# The program gets a display of its own (Xvfb with openbox, so that windows are framed,
# placed and activated as on a desktop) and a Wine prefix set up as a Japanese Windows is
# by itself: the Windows Japanese faces mapped to the Ume faces, the message boxes' face
# linked to a face with Japanese glyphs, and the screen's density. The program's exit code
# is this script's.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run=$here/../../cmake/wine-run.sh
dpi=96
prefix=
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    *) break ;;
  esac
done
[ -n "$prefix" ] && [ $# -ge 1 ] || { echo "usage: wine-window.sh [--dpi N] --prefix DIR PROGRAM ARGS..." >&2; exit 2; }
for tool in Xvfb openbox wine wineserver; do
  command -v "$tool" >/dev/null || { echo "wine-window.sh: '$tool' is missing: run 'make deps'" >&2; exit 1; }
done

XVFB_PID="" WM_PID=""
cleanup() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  for pid in $WM_PID $XVFB_PID; do kill "$pid" 2>/dev/null; done
  for pid in $WM_PID $XVFB_PID; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

# A display of our own: Xvfb names the first free one.
exec 8< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
XVFB_PID=$!
read -r -t 60 number <&8 || { echo "wine-window.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number NUMO_WINE_DISPLAY=:$number
openbox --sm-disable >/dev/null 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.2
done

# The prefix is made by wine-run.sh; its settings once, marked as done.
bash "$run" --prefix "$prefix" cmd /c exit 0 >/dev/null 2>&1
if [ ! -f "$prefix/.numo-window-$dpi" ]; then
  reg() { WINEPREFIX=$prefix DISPLAY= wine reg add "$@" /f >/dev/null 2>&1; }
  for face in 'ＭＳ Ｐゴシック' 'MS PGothic'; do reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'Ume P Gothic'; done
  for face in 'ＭＳ ゴシック' 'MS Gothic'; do reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'Ume Gothic'; done
  for face in Tahoma 'MS Shell Dlg' 'MS Sans Serif'; do
    reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" /t REG_MULTI_SZ /d 'ume-ugo4.ttf,Ume UI Gothic'
  done
  reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
  reg 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi"
  WINEPREFIX=$prefix wineserver -w
  touch "$prefix/.numo-window-$dpi"
fi

bash "$run" --prefix "$prefix" "$@"
