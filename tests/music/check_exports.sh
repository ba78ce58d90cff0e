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
