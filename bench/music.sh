#!/usr/bin/env bash
# Figures for the background music: how long start-up waits for the player, and what
# playing costs in CPU next to FluidSynth's own command-line player.
# Usage: bench/music.sh BUILD_DIR      Prints "name: value" lines only.
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/music.sh BUILD_DIR}" && pwd)
SMALL_SF=/usr/share/sounds/sf2/TimGM6mb.sf2
LARGE_SF=/usr/share/sounds/sf2/FluidR3_GM.sf2

# The large SoundFont is only needed here, so it is installed here and nowhere else.
if ! dpkg-query -W -f='${Status}' fluid-soundfont-gm 2>/dev/null | grep -q 'install ok installed'; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends fluid-soundfont-gm >/dev/null
fi
