#!/usr/bin/env bash
# The player library shows the game its six C functions and nothing else: anything more
# would let the game come to depend on the synthesizer behind it.
set -euo pipefail
expected="GGSAddList GGSFree GGSPlay GGSSetDevice GGSStop SmfPlayerRenderToWav"
actual=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TWVBDRi]$/ && $3 !~ /^(_init|_fini|_edata|_end|__.*)$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi

# Nor does loading it load FluidSynth: the player opens that itself, once music is wanted,
# so that its sixty-odd libraries stay out of the game's start-up.
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if ! grep -qx 'libc\.so\.6' <<<"$needed"; then
  echo "could not read the library's needed list:"
  readelf -d "$1"
  exit 1
fi
if grep -i 'fluidsynth' <<<"$needed"; then
  echo "the player library links FluidSynth at load time (above)"
  exit 1
fi
