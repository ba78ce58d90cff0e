#!/usr/bin/env bash
# Runs each fuzz target for the given seconds, starting from its seed corpus.
# A crash, leak or undefined behaviour makes libFuzzer exit non-zero, and this script with it;
# so does a target or a seed corpus that is missing, since a run without it checks nothing.
set -euo pipefail
build=$(cd "$1" && pwd); seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
targets=(records bitmap player_files)
status=0
for name in "${targets[@]}"; do
  target=$build/${name}_fuzz
  corpus=$here/corpus/$name
  if [ ! -x "$target" ]; then
    echo "fuzz target $target is missing: build it with make fuzz-build" >&2; status=1; continue
  fi
  if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    echo "seed corpus $corpus is missing or empty" >&2; status=1; continue
  fi
  work=$(mktemp -d)
  cp -r "$corpus/." "$work/"
  # Pictures at the pixel limit take a good part of a second each: only a long run starts
  # from them, where a brief one would do little else.
  if [ "$name" = bitmap ] && [ "$seconds" -ge 60 ]; then cp -r "$here/corpus/bitmap-largest/." "$work/"; fi
  # Inputs as large as the readers accept: the player takes tunes up to 1 MiB
  # (kMaxTuneBytes in smfplayer/src/core/TunePrograms.h); the bitmap target sizes its inputs
  # itself, up to the biggest picture file the game reads, and its biggest pictures need
  # more than libFuzzer's default memory; the others get 64 KiB.
  flags=(-max_len=65536)
  [ "$name" = player_files ] && flags=(-max_len=1048576)
  [ "$name" = bitmap ] && flags=(-rss_limit_mb=3072)
  echo "fuzzing $name for ${seconds}s (${flags[*]})"
  if ! (cd "$work" && "$target" -max_total_time="$seconds" "${flags[@]}" -print_final_stats=0 "$work" >"$work.log" 2>&1); then
    tail -n 40 "$work.log"; status=1
  else
    grep -E 'Done [0-9]+ runs' "$work.log" || tail -n 2 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
exit $status
