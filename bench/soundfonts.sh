#!/usr/bin/env bash
# Sourced by the benchmarks. The two General MIDI SoundFonts they play with, by path. The
# large one (FluidR3, 148 MB) is unpacked from its Debian package into the build folder
# instead of being installed: installing it would make it the machine's default SoundFont,
# and so change what the game, and every other program, plays with.

SMALL_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2  # timgm6mb-soundfont, from scripts/deps.sh

# Prints the large SoundFont's path, fetching the package first if need be (once per build
# folder). Fails, saying why, when it cannot be had.
large_soundfont() {
  local dir="$1/soundfonts" sf2="$1/soundfonts/FluidR3_GM.sf2"
  if [ ! -s "$sf2" ]; then
    mkdir -p "$dir"
    rm -f "$dir"/fluid-soundfont-gm_*.deb
    # An older machine may have no package lists yet; fetching them changes nothing installed.
    (cd "$dir" && { apt-get download -q fluid-soundfont-gm >/dev/null 2>&1 ||
      { apt-get update -qq >/dev/null 2>&1 && apt-get download -q fluid-soundfont-gm >/dev/null 2>&1; }; }) ||
      { echo "bench: cannot download fluid-soundfont-gm" >&2; return 1; }
    dpkg-deb --fsys-tarfile "$dir"/fluid-soundfont-gm_*.deb |
      tar -xO ./usr/share/sounds/sf2/FluidR3_GM.sf2 >"$sf2.part" &&
      mv "$sf2.part" "$sf2" || { rm -f "$sf2.part"; echo "bench: cannot unpack FluidR3_GM.sf2" >&2; return 1; }
    rm -f "$dir"/fluid-soundfont-gm_*.deb
  fi
  echo "$sf2"
}
