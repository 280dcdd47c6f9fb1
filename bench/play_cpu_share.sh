#!/usr/bin/env bash
# The game's CPU share in play: the real game in a real window plays band 3 (HIGH) of a
# generated 5-minute song, loaded from a file, and its CPU time (every thread) is read from
# /proc over the measured seconds, with each thread's share. Needs an X display and the sound
# server the game plays into, as scripts/test.sh starts them, e.g.
#   DISPLAY=:99 bench/play_cpu_share.sh [BUILD_DIR] [SECONDS]   (defaults: build 20)
# It clicks through the menus with xdotool at the window positions of the widgets. At the end it
# turns the debug overlay on and keeps a screenshot (its FPS line says whether the game kept 60
# frames a second) as play_cpu_share_end.png in the working directory. With PLAY_CPU_PERF=FILE,
# perf records the game's threads over the measured seconds into FILE.
set -euo pipefail

build=${1:-build}
seconds=${2:-20}
game="$build/vantorix"
[[ -x "$game" ]] || { echo "build it first: cmake --build $build --target vantorix" >&2; exit 1; }
export DISPLAY=${DISPLAY:-${VANTORIX_TEST_DISPLAY:-}}
[[ -n "$DISPLAY" ]] || { echo "no X display: set DISPLAY" >&2; exit 1; }
for tool in xdotool sox; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

directory=$(mktemp -d)
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$directory"
}
trap cleanup EXIT

# Four tones, one per band, and noise, for 300 s.
song="$directory/song.ogg"
sox -n -r 48000 -c 2 "$song" synth 300 sine 80 sine 600 sine 3000 whitenoise vol 0.3 2>/dev/null

# SDL's dummy audio driver keeps real time; playback goes through PortAudio into the sound server.
TMPDIR="$directory" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$game" >"$directory/console.txt" 2>&1 &
pid=$!
window=""
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name '^Vantorix$' 2>/dev/null | head -n1) || true
  [[ -n "$window" ]] && break
  sleep 0.5
done
[[ -n "$window" ]] || { echo "the game's window did not show" >&2; cat "$directory/console.txt" >&2; exit 1; }
xdotool windowfocus "$window"
sleep 1
# A small move first, so the game sees the pointer arrive before the press.
click() {
  xdotool mousemove --window "$window" "$(($1 + 1))" "$2" mousemove --window "$window" "$1" "$2" click 1
  sleep "${3:-1}"
}

click 640 355 3          # PLAY, then let the address screen fade in
click 640 360            # the address field
xdotool type --delay 5 "$song"
xdotool key Return
# Loading: wait for the pilot select (the console prints its stage-times line, "Loaded ...").
for _ in $(seq 120); do
  grep -q "^Loaded " "$directory/console.txt" && break
  sleep 0.5
done
grep -q "^Loaded " "$directory/console.txt" ||
  { echo "the song did not load; the game's console:" >&2; cat "$directory/console.txt" >&2; exit 1; }
sleep 2
click 640 645 2          # SELECT
click 830 410 2          # band 3
click 640 505 3          # START LEVEL, then let the frame clock settle

ticks=$(getconf CLK_TCK)
times_of() { awk '{print $14 + $15}' "$1"; }
declare -A before_thread names
for task in /proc/"$pid"/task/*; do
  before_thread[$task]=$(times_of "$task/stat")
  names[$task]=$(cat "$task/comm")
done
before=$(times_of /proc/"$pid"/stat)
if [[ -n "${PLAY_CPU_PERF:-}" ]]; then
  perf record -q -g -p "$pid" -o "$PLAY_CPU_PERF" -- sleep "$seconds" >/dev/null 2>&1 &
  perf_pid=$!
fi
# Return every two seconds retries the level after "SHIELD DEPLETED" and does nothing in flight,
# so nearly all the measured frames are frames of play.
for _ in $(seq $((seconds / 2))); do
  sleep 2
  xdotool key --window "$window" Return
done
after=$(times_of /proc/"$pid"/stat)
xdotool key --window "$window" F3
sleep 1
import -window "$window" play_cpu_share_end.png 2>/dev/null || true
[[ -n "${perf_pid:-}" ]] && wait "$perf_pid"

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); load average $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v t="$((after - before))" -v hz="$ticks" -v s="$seconds" \
  'BEGIN { printf "whole game: %.1f %% of a core over %d s\n", 100 * t / hz / s, s }'
for task in "${!before_thread[@]}"; do
  [[ -r "$task/stat" ]] || continue
  used=$(( $(times_of "$task/stat") - before_thread[$task] ))
  awk -v t="$used" -v hz="$ticks" -v s="$seconds" -v n="${names[$task]}" \
    'BEGIN { if (t > 0) printf "  %-16s %5.1f %%\n", n, 100 * t / hz / s }'
done | sort -k2 -rn
grep "^Loaded " "$directory/console.txt" || true
