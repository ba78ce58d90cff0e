#!/usr/bin/env bash
# Figures for the background music: how long start-up waits for the player, how soon the
# music sounds after GGSPlay, and what playing costs in CPU next to FluidSynth's own
# command-line player; each with the small and the large SoundFont.
# Usage: bench/music.sh BUILD_DIR      Prints "name: value" lines only.
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/music.sh BUILD_DIR}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$HERE/soundfonts.sh"
SMALL_SF=$SMALL_SOUNDFONT
LARGE_SF=$(large_soundfont "$BUILD")

BENCH="$BUILD/bench/player_bench"
TUNE="$BUILD/game/dat/asa.mid"
RUNS=${MUSIC_BENCH_RUNS:-9}          # start-up timings, each a fresh process
PLAY_RUNS=${MUSIC_BENCH_PLAY_RUNS:-3}
PLAY_SECONDS=${MUSIC_BENCH_PLAY_SECONDS:-10}
FIRST_RUNS=${MUSIC_BENCH_FIRST_RUNS:-5}
PREPARE_SECONDS=${MUSIC_BENCH_PREPARE_SECONDS:-3}  # before GGSPlay: the player has prepared
[ -x "$BENCH" ] && [ -f "$TUNE" ] || { echo "build first: $BENCH and $TUNE are needed" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# User plus system CPU seconds of a command and all its threads and children.
cpu_seconds() {
  local TIMEFORMAT='%U %S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || true
  awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
}

# No sound card on a build machine: both players use FluidSynth's "file" audio driver,
# which synthesizes on its own thread paced to real time, writing to /dev/null. The work
# per second of music is the same as with a real card; only the device write differs.
export SMFPLAYER_AUDIO_DRIVER=file SMFPLAYER_AUDIO_FILE=/dev/null

LARGEST=$(mktemp "${TMPDIR:-/tmp}/numo-largest-tune.XXXXXX.mid")
"$BENCH" largest-tune "$LARGEST"
LARGEST_BYTES=$(stat -c %s "$LARGEST")

for size in small large; do
  sf=$SMALL_SF; [ $size = large ] && sf=$LARGE_SF
  export SMFPLAYER_SOUNDFONT=$sf

  startup=$(for _ in $(seq "$RUNS"); do "$BENCH" startup "$TUNE"; done | median)
  echo "music.startup_ms.$size: $startup"
  close=$(for _ in $(seq "$RUNS"); do "$BENCH" close "$TUNE"; done | median)
  echo "music.close_right_after_play_ms.$size: $close"

  # GGSPlay to the first block that sounds, the player having prepared beforehand, as in
  # the game, where the first key comes seconds after start-up.
  raw=$(mktemp -u "${TMPDIR:-/tmp}/numo-first-sound.XXXXXX").raw
  first=$(for _ in $(seq "$FIRST_RUNS"); do
    SMFPLAYER_AUDIO_FILE=$raw "$BENCH" first-sound "$TUNE" "$PREPARE_SECONDS" "$raw"
  done | median)
  echo "music.first_sound_after_play_ms.$size: $first"

  # The tune rendered with only its instruments loaded against the whole SoundFont.
  read -r most differing < <("$BENCH" render-difference "$TUNE")
  echo "music.render_max_difference.$size: $most"
  echo "music.render_samples_differing.$size: $differing"

  ours=$(for _ in $(seq "$PLAY_RUNS"); do cpu_seconds "$BENCH" play "$TUNE" "$PLAY_SECONDS"; done | median)
  cli=$(for _ in $(seq "$PLAY_RUNS"); do
    cpu_seconds timeout "$PLAY_SECONDS" fluidsynth -ni -q -a file -o audio.file.name=/dev/null \
      -o player.reset-synth=0 "$sf" "$TUNE"
  done | median)
  echo "music.play_cpu_s.$size: $ours"
  echo "music.fluidsynth_cli_cpu_s.$size: $cli"
  echo "music.play_cpu_ratio.$size: $(awk -v a="$ours" -v b="$cli" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }')"

  # Peak memory three seconds into a play of the game's tune and of the largest tune the
  # player accepts: what a tune can cost at most, FluidSynth's parsed copy of it included.
  echo "music.play_peak_rss_kb.$size: $("$BENCH" peak-memory "$TUNE" 3)"
  echo "music.largest_tune_peak_rss_kb.$size: $("$BENCH" peak-memory "$LARGEST" 3)"
done
rm -f "$LARGEST"
echo "music.largest_tune_bytes: $LARGEST_BYTES"
