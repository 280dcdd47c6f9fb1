#!/usr/bin/env bash
# Builds the libFuzzer targets in build-asan (clang, ASan+UBSan, shared with the sanitizer
# suites) and runs each briefly from its seed corpus: a smoke test that the targets still build
# and find nothing quickly. The long runs are described in docs/reliability.md.
# Usage: scripts/fuzz.sh [RUNS]   (executions per target, default 20000)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-20000}"
targets=(fuzz_wav_decode fuzz_extractor_json fuzz_text_input fuzz_canvas)

build_dir="$root/build-asan/tests/fuzz"
"$root/scripts/sanitizer-build.sh" asan "${targets[@]}"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

work_dir="$(mktemp -d)"
seed_count=0
trap 'rm -rf -- "$work_dir"' EXIT

# Seeds for the decoder, made here rather than kept as binary files: a few frames in each sample
# format, channel count and rate the decoder handles differently.
wav_seeds="$work_dir/wav_seeds"
mkdir -p "$wav_seeds"
for format in "-b 8 -e unsigned" "-b 16" "-b 24" "-b 32" "-b 32 -e float" "-b 64 -e float"; do
    for layout in "-r 44100 -c 1" "-r 48000 -c 2" "-r 8000 -c 3"; do
        # shellcheck disable=SC2086  # the words are sox options
        sox -n $layout $format "$wav_seeds/seed$((++seed_count)).wav" synth 0.002 sine 440
    done
done

for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
    corpus="$work_dir/$target"
    mkdir -p "$corpus"
    seeds=()
    [[ -d "$root/tests/fuzz/corpus/${target#fuzz_}" ]] && seeds=("$root/tests/fuzz/corpus/${target#fuzz_}")
    [[ "$target" == fuzz_wav_decode ]] && seeds=("$wav_seeds")
    options=(-runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$work_dir/$target-")
    [[ -f "$root/tests/fuzz/${target#fuzz_}.dict" ]] && options+=(-dict="$root/tests/fuzz/${target#fuzz_}.dict")
    start=$SECONDS
    if ! "$build_dir/$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$work_dir/$target.log" 2>&1; then
        cat "$work_dir/$target.log" >&2
        echo "fuzz: $target found a problem (reproducer above)" >&2
        exit 1
    fi
    echo "fuzz: $target: $(grep -o 'number_of_executed_units: [0-9]*' "$work_dir/$target.log" | cut -d' ' -f2) runs in $((SECONDS - start)) s, no findings"
done
