#!/usr/bin/env bash
# The load benchmark: one whole song load per process (decode, then the four bands' patterns) at
# the lengths that matter, each a fresh process so every load is a first one. Writes the synthetic
# test songs into a temporary directory and removes each once measured.
#
# Usage: bench/load_bench.sh [BUILD_DIR] [RUNS_PER_LENGTH]   (defaults: build 3)
set -euo pipefail

build=${1:-build}
runs=${2:-3}
program="$build/bench/vantorix_load_bench"
[[ -x "$program" ]] || { echo "build it first: cmake --build $build --target vantorix_load_bench" >&2; exit 1; }

lengths=(
  10584000   # 240 s exactly: 2^6 3^3 5^3 7^2, a length FFTW transforms directly
  14189184   # a real 322 s song: 2^7 3^2 109 113, even with large prime factors
  10584001   # 240 s and one sample: a prime
  13230002   # 300 s and two samples: 2 173 38237
  158759986  # just under 60 minutes: 2 7 11^2 93719
)
directory=$(mktemp -d)
trap 'rm -rf "$directory"' EXIT

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); load average $(cut -d' ' -f1-3 /proc/loadavg)"
for frames in "${lengths[@]}"; do
  song="$directory/song.wav"
  "$program" --write-wav "$frames" "$song"
  for _ in $(seq "$runs"); do
    # PortAudio's probe of the sound system at start-up chatters on stderr.
    "$program" "$song" 2>/dev/null || { echo "the load of $frames samples failed" >&2; exit 1; }
  done
  rm -f "$song"
done
