#!/usr/bin/env bash
# Runs every built fuzz target for the given seconds, starting from its seed corpus.
# A crash, leak or undefined behaviour makes libFuzzer exit non-zero, and this script with it.
set -euo pipefail
build=$(cd "$1" && pwd); seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in "$build"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  cp -r "$here/corpus/$name/." "$work/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  if ! (cd "$work" && "$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$work" >"$work.log" 2>&1); then
    tail -n 40 "$work.log"; status=1
  else
    grep -E 'Done [0-9]+ runs' "$work.log" || tail -n 2 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
exit $status
