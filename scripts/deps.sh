#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the game need,
# but only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev libfontconfig-dev libfluidsynth-dev libgtest-dev libxcb1-dev
  # fuzzing and sanitizers; the runtime package for the installed clang is added below
  clang
  # the game at run time: the font cache, General MIDI SoundFont, X11 platform plugin (its
  # fonts are read from font-packages below)
  fontconfig timgm6mb-soundfont libqt6gui6 qt6-qpa-plugins
  # the real-window test: a virtual display, a window manager, real key events, and
  # xwd for its screenshots
  xvfb xauth xdotool openbox x11-utils x11-apps
  # offline rendering check of the tune
  fluidsynth
  # the installed game's checks and the Debian package: its files' validators, the
  # unprivileged player, the window's picture read back, and the package tools
  desktop-file-utils appstream util-linux netpbm debhelper dpkg-dev fakeroot lintian
  # the screen-reader tests: a private session bus, the accessibility bus, a client on it,
  # and Orca with speech-dispatcher, whose speech the tests read from Orca's log
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi gir1.2-atspi-2.0 orca speech-dispatcher
)
while read -r font; do
  case $font in '' | '#'*) ;; *) packages+=("$font") ;; esac
done <"$(dirname "${BASH_SOURCE[0]}")/font-packages"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# clang's sanitizer and libFuzzer runtimes come in a package named for its major version:
# the installed clang's, or else the one the clang package would bring.
clang_major() {
  if command -v clang >/dev/null; then
    clang -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}
major=$(clang_major)
[ -n "$major" ] && packages+=("libclang-rt-$major-dev")

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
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
# Without clang and without package lists the runtime's name was not known until now.
if [ -z "$major" ] && major=$(clang_major) && [ -n "$major" ] && ! installed "libclang-rt-$major-dev"; then
  apt-get install -y --no-install-recommends "libclang-rt-$major-dev"
fi
