#!/usr/bin/env bash
# The game's start-up time, memory, idle CPU and end-of-play save time, with a bare Qt
# window of the same size as the yardstick for the first two. Runs of the game and of the
# yardstick alternate, so whatever else the machine is doing weighs on both alike.
# Usage: bench/run.sh BUILD_DIR     Writes BUILD_DIR/bench.txt ("name: value" lines) and
# prints the same lines. bench/music.sh, when present, adds its figures at the end.
# Knobs: BENCH_RUNS (start-up rounds, 40), BENCH_RSS_RUNS (3), BENCH_CPU_SECONDS (10),
# BENCH_SAVE_RUNS (200), BENCH_RACE_SAVES (2000 saves by each of 3 processes).
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUT=$BUILD/bench.txt
RUNS=${BENCH_RUNS:-40}
RSS_RUNS=${BENCH_RSS_RUNS:-3}
CPU_SECONDS=${BENCH_CPU_SECONDS:-10}
SAVE_RUNS=${BENCH_SAVE_RUNS:-200}
RACE_SAVES=${BENCH_RACE_SAVES:-2000}
SOUNDFONT=/usr/share/sounds/sf2/default-GM.sf2

FIRST_PAINT=$BUILD/bench/first_paint
BARE=$BUILD/bench/bare_window
SAVE_BENCH=$BUILD/bench/save_bench
RACE_BENCH=$BUILD/bench/save_race_bench
for f in "$FIRST_PAINT" "$BARE" "$SAVE_BENCH" "$RACE_BENCH" "$BUILD/game/numo"; do
  [ -x "$f" ] || { echo "bench: $f is missing; bench/ must be built with the game (add_subdirectory(bench))" >&2; exit 1; }
done

: >"$OUT"
emit() {
  echo "$1: $2"
  echo "$1: $2" >>"$OUT"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }  # a key=value out of first_paint's line

# Everything started here is ended here, by its own process id.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/numo-bench.XXXXXX")
XVFB_PID=""
KEPT_PID=""
cleanup() {
  [ -n "$KEPT_PID" ] && kill -KILL "$KEPT_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display of our own, whose number the server picks and reports once it listens there,
# so that it is never another server's. No window manager, so that the only windows being
# drawn are the program's own.
: >"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 150); do
  [ -s "$WORK/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -s "$WORK/display" ] && xdpyinfo -display ":$(head -n 1 "$WORK/display")" >/dev/null 2>&1; then
  export DISPLAY=":$(head -n 1 "$WORK/display")"
else
  echo "bench: Xvfb gave no display: $(tail -n 1 "$WORK/xvfb.log")" >&2
  exit 1
fi
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# A fresh game folder with a save file that asks no questionnaire.
GAME=$WORK/game
new_game_folder() {
  rm -rf "$GAME"
  cp -r "$BUILD/game" "$GAME"
  printf '0\r\n0\r\n0\r\n' >"$GAME/dat/sav.dat"
}
new_game_folder

run_numo() { "$FIRST_PAINT" "$@" "$GAME" ./numo 2>>"$WORK/stderr.log"; }
run_bare() { "$FIRST_PAINT" "$@" "$WORK" "$BARE" 2>>"$WORK/stderr.log"; }
run_bare_text() { "$FIRST_PAINT" "$@" "$WORK" "$BARE" --text 2>>"$WORK/stderr.log"; }

# --- 1. start-up: exec to the first drawing in the mapped window -----------------------
run_numo >/dev/null
run_bare >/dev/null  # warm the page cache for both
: >"$WORK/numo.txt"
: >"$WORK/bare.txt"
: >"$WORK/bare_text.txt"
for i in $(seq "$RUNS"); do
  if ((i % 2)); then
    run_numo >>"$WORK/numo.txt"
    run_bare >>"$WORK/bare.txt"
    run_bare_text >>"$WORK/bare_text.txt"
  else
    run_bare_text >>"$WORK/bare_text.txt"
    run_bare >>"$WORK/bare.txt"
    run_numo >>"$WORK/numo.txt"
  fi
done
numo_ms=$(sed -n 's/.*paint_ms=\([0-9.]*\).*/\1/p' "$WORK/numo.txt" | median)
bare_ms=$(sed -n 's/.*paint_ms=\([0-9.]*\).*/\1/p' "$WORK/bare.txt" | median)
numo_map_ms=$(sed -n 's/.*map_ms=\([0-9.]*\).*/\1/p' "$WORK/numo.txt" | median)
bare_map_ms=$(sed -n 's/.*map_ms=\([0-9.]*\).*/\1/p' "$WORK/bare.txt" | median)
emit startup_numo_ms "$numo_ms"
emit startup_bare_ms "$bare_ms"
# Each round's game run against the yardstick run next to it in time, so that a machine
# slower for a few seconds weighs on both alike; the median of those ratios.
pair_ratio=$(paste -d' ' <(sed -n 's/.*paint_ms=\([0-9.]*\).*/\1/p' "$WORK/numo.txt") \
  <(sed -n 's/.*paint_ms=\([0-9.]*\).*/\1/p' "$WORK/bare.txt") |
  awk '$2 > 0 { print $1 / $2 }' | median)
emit startup_ratio "$(printf '%.3f' "$pair_ratio")"
emit startup_ratio_of_medians "$(ratio "$numo_ms" "$bare_ms")"
# What one line of text costs a bare window, for reading the ratio above.
bare_text_ms=$(sed -n 's/.*paint_ms=\([0-9.]*\).*/\1/p' "$WORK/bare_text.txt" | median)
emit startup_bare_text_ms "$bare_text_ms"
emit startup_bare_text_ratio "$(ratio "$bare_text_ms" "$bare_ms")"
emit startup_ratio_to_bare_text "$(ratio "$numo_ms" "$bare_text_ms")"
emit startup_numo_map_ms "$numo_map_ms"
emit startup_bare_map_ms "$bare_map_ms"
emit startup_runs "$RUNS"

# --- 2. peak memory ----------------------------------------------------------------------
# Each program runs 4 s past its first paint, long enough for the SoundFont to be in; the
# peak is the kernel's maximum RSS of the whole process when it ends.
sf_kb=$(($(stat -L -c %s "$SOUNDFONT" 2>/dev/null || echo 0) / 1024))
: >"$WORK/rss_numo" ; : >"$WORK/rss_nosf" ; : >"$WORK/rss_bare"
for _ in $(seq "$RSS_RUNS"); do
  field "$(run_numo --hold 4000)" maxrss_kb >>"$WORK/rss_numo"
  field "$(SMFPLAYER_SOUNDFONT=$WORK/no-such.sf2 run_numo --hold 4000)" maxrss_kb >>"$WORK/rss_nosf"
  field "$(run_bare --hold 4000)" maxrss_kb >>"$WORK/rss_bare"
done
rss_numo=$(median <"$WORK/rss_numo")
rss_nosf=$(median <"$WORK/rss_nosf")
rss_bare=$(median <"$WORK/rss_bare")
emit rss_numo_kb "$rss_numo"
emit rss_numo_no_soundfont_kb "$rss_nosf"
emit rss_bare_kb "$rss_bare"
emit soundfont_file_kb "$sf_kb"
# The figure for the goal: the game started with SMFPLAYER_SOUNDFONT naming no file.
emit rss_ratio_without_soundfont "$(ratio "$rss_nosf" "$rss_bare")"
emit rss_ratio_minus_soundfont_size "$(ratio "$((rss_numo - sf_kb))" "$rss_bare")"

# --- 3. CPU while waiting: before play and during play, without a sound device --------------
# SMFPLAYER_AUDIO_DRIVER names no FluidSynth driver, so no audio device is ever opened.
CLK_TCK=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }  # utime+stime
# Per-thread run time in ms, finer than the ticks; threads that end in between are lost.
cpu_fine_ms() { cat /proc/"$1"/task/*/sched 2>/dev/null | awk '/se.sum_exec_runtime/ { s += $3 } END { printf "%.3f", s }'; }
pct() { awk -v d="$1" -v s="$2" 'BEGIN { printf "%.3f", d / s * 100 }'; }

measure_idle() {  # pid name
  local t0 t1 f0 f1 w0 w1
  t0=$(cpu_ticks "$1"); f0=$(cpu_fine_ms "$1"); w0=$(date +%s.%N)
  sleep "$CPU_SECONDS"
  t1=$(cpu_ticks "$1"); f1=$(cpu_fine_ms "$1"); w1=$(date +%s.%N)
  local wall; wall=$(awk -v a="$w0" -v b="$w1" 'BEGIN { print b - a }')
  # The scheduler's own nanosecond count; the clock-tick count beside it only resolves
  # 0.1 % over 10 s.
  emit "$2" "$(pct "$(awk -v a="$f0" -v b="$f1" 'BEGIN { print (b - a) / 1000 }')" "$wall")"
  emit "${2}_ticks" "$(pct "$(awk -v a="$t0" -v b="$t1" -v hz="$CLK_TCK" 'BEGIN { print (b - a) / hz }')" "$wall")"
}

# Waits until the process has used no CPU for a whole second (the SoundFont is in), at most 30 s.
settle() {
  local last now
  last=$(cpu_ticks "$1")
  for _ in $(seq 30); do
    sleep 1
    now=$(cpu_ticks "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
  done
  return 1
}

window_hash() { xwd -silent -id "$1" | md5sum | cut -d' ' -f1; }

# The first key, the one that starts play; false, saying so, when the window shows no change.
start_play() {
  local before after
  before=$(window_hash "$1")
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key a
  sleep 1
  after=$(window_hash "$1")
  [ "$before" != "$after" ] && return 0
  echo "bench: the key press did not start play (the window did not change)" >&2
  return 1
}

# Ends the program kept running by first_paint --keep.
end_kept() {
  kill -TERM "$KEPT_PID" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$KEPT_PID" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$KEPT_PID" 2>/dev/null || true
  KEPT_PID=""
}

new_game_folder
line=$(SMFPLAYER_AUDIO_DRIVER=none run_numo --keep)
KEPT_PID=$(field "$line" pid)
WIN=$(field "$line" window)
settle "$KEPT_PID" || echo "bench: the game was still busy 30 s after start-up" >&2
measure_idle "$KEPT_PID" cpu_idle_before_play_pct
if start_play "$WIN"; then
  measure_idle "$KEPT_PID" cpu_idle_during_play_pct
else
  emit cpu_idle_during_play_pct nan
fi
end_kept

# --- 3b. memory during play, with each SoundFont ------------------------------------------
# The peak RSS three seconds into a play with the music on (FluidSynth's file driver to
# /dev/null: no sound card here), the SoundFont given by its path, so the machine's
# default stays as it is. Beside it, what the memory is at that moment, from the
# process's mappings: shared libraries (those the bare window has not, FluidSynth's and
# the ones it brings, counted apart), the anonymous rest (heap, the SoundFont's samples,
# buffers, thread stacks), and the number of threads.
source "$HERE/soundfonts.sh"
LARGE_SOUNDFONT=$(large_soundfont "$BUILD") || LARGE_SOUNDFONT=""
libraries() { awk '/^[0-9a-f]+-[0-9a-f]+ / { path = $6 } /^Rss:/ && path ~ /\.so/ { print path }' "/proc/$1/smaps" | sort -u; }
rss_of() {  # pid [libraries to count apart]: hwm libs other_libs anon threads, in kB
  awk -v apart="${2:-}" '
    BEGIN { n = split(apart, a, "\n"); for (i = 1; i <= n; i++) skip[a[i]] = 1 }
    FNR == NR && /^VmHWM:/ { hwm = $2 } FNR == NR && /^Threads:/ { threads = $2 } FNR == NR { next }
    /^[0-9a-f]+-[0-9a-f]+ / { path = $6 }
    /^Rss:/ { if (path ~ /\.so/) { if (path in skip) base += $2; else extra += $2 } else if (path == "" || path ~ /^\[/) anon += $2 }
    END { print hwm + 0, base + 0, extra + 0, anon + 0, threads + 0 }' "/proc/$1/status" "/proc/$1/smaps"
}
: >"$WORK/play_rss_bare"
for _ in $(seq "$RSS_RUNS"); do
  line=$(run_bare --keep)
  KEPT_PID=$(field "$line" pid)
  sleep 4
  BARE_LIBRARIES=$(libraries "$KEPT_PID")
  rss_of "$KEPT_PID" "$BARE_LIBRARIES" >>"$WORK/play_rss_bare"
  end_kept
done
column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }
emit music.play_rss_bare_kb "$(column_median "$WORK/play_rss_bare" 1)"
emit music.play_rss_bare_libraries_kb "$(column_median "$WORK/play_rss_bare" 2)"
emit music.play_rss_bare_anonymous_kb "$(column_median "$WORK/play_rss_bare" 4)"
emit music.play_threads_bare "$(column_median "$WORK/play_rss_bare" 5)"
for size in small large; do
  sf=$SMALL_SOUNDFONT; [ $size = large ] && sf=$LARGE_SOUNDFONT
  if [ -z "$sf" ]; then emit "music.play_rss_kb.$size" nan; continue; fi
  : >"$WORK/play_rss_$size"
  for _ in $(seq "$RSS_RUNS"); do
    new_game_folder
    line=$(SMFPLAYER_SOUNDFONT=$sf SMFPLAYER_AUDIO_DRIVER=file SMFPLAYER_AUDIO_FILE=/dev/null run_numo --keep)
    KEPT_PID=$(field "$line" pid)
    settle "$KEPT_PID" || echo "bench: the game was still busy 30 s after start-up" >&2
    if start_play "$(field "$line" window)"; then
      sleep 2  # three seconds into the play
      rss_of "$KEPT_PID" "$BARE_LIBRARIES" >>"$WORK/play_rss_$size"
    fi
    end_kept
  done
  emit "music.play_rss_kb.$size" "$(column_median "$WORK/play_rss_$size" 1)"
  emit "music.play_rss_ratio.$size" "$(ratio "$(column_median "$WORK/play_rss_$size" 1)" "$(column_median "$WORK/play_rss_bare" 1)")"
  emit "music.play_rss_shared_libraries_kb.$size" "$(column_median "$WORK/play_rss_$size" 2)"
  emit "music.play_rss_own_libraries_kb.$size" "$(column_median "$WORK/play_rss_$size" 3)"
  emit "music.play_rss_anonymous_kb.$size" "$(column_median "$WORK/play_rss_$size" 4)"
  emit "music.play_threads.$size" "$(column_median "$WORK/play_rss_$size" 5)"
done

# --- 4. end of play: the save file and the score report -------------------------------------
# In the build folder: the same file system as the game folder, not a RAM disk.
SAVE_DIR=$(mktemp -d "$BUILD/bench-save.XXXXXX")
"$SAVE_BENCH" "$SAVE_RUNS" "$SAVE_DIR" >"$WORK/save.txt"
rm -rf "$SAVE_DIR"
while IFS=': ' read -r name value; do emit "$name" "$value"; done <"$WORK/save.txt"
# Three copies saving one file at once: every save must succeed.
SAVE_DIR=$(mktemp -d "$BUILD/bench-race.XXXXXX")
"$RACE_BENCH" 3 "$RACE_SAVES" "$SAVE_DIR" >"$WORK/race.txt"
rm -rf "$SAVE_DIR"
while IFS=': ' read -r name value; do emit "$name" "$value"; done <"$WORK/race.txt"

# --- the music figures, by bench/music.sh -------------------------------------------------
if [ -f "$HERE/music.sh" ]; then
  if bash "$HERE/music.sh" "$BUILD" >"$WORK/music.txt" 2>"$WORK/music.err"; then
    grep -E '^[^:]+: ' "$WORK/music.txt" >>"$OUT" || true
    grep -E '^[^:]+: ' "$WORK/music.txt" || true
  else
    echo "bench: bench/music.sh failed:" >&2
    cat "$WORK/music.err" >&2
  fi
fi
echo "figures written to $OUT"
