#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the game need,
# but only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev libfontconfig-dev libfluidsynth-dev libgtest-dev libgmock-dev
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # the game at run time: the font cache, General MIDI SoundFont, X11 platform plugin (its
  # fonts are read from font-packages below)
  fontconfig timgm6mb-soundfont libqt6gui6 qt6-qpa-plugins
  # the real-window test: a virtual display, a window manager, real key events, and
  # xwd for its screenshots
  xvfb xauth xdotool openbox x11-utils x11-apps
  # offline rendering check of the tune, and benchmarks
  fluidsynth hyperfine
  # the installed game's checks and the Debian package: its files' validators, the
  # unprivileged player, the window's picture read back, and the package tools
  desktop-file-utils appstream util-linux netpbm debhelper dpkg-dev fakeroot lintian
)
while read -r font; do
  case $font in '' | '#'*) ;; *) packages+=("$font") ;; esac
done <"$(dirname "${BASH_SOURCE[0]}")/font-packages"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Please run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y --no-install-recommends "${missing[@]}"
