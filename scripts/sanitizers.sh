#!/usr/bin/env bash
# Runs the test suites under the sanitizers:
#   build-asan: every unit and integration test under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan: the threaded tests (loading task, both playback paths, live stream reader) under
#               ThreadSanitizer
# scripts/test.sh calls it while its servers run, so the tests see the same VANTORIX_TEST_*
# variables; run alone, the tests that need a server skip. Any sanitizer report fails a test.
# Usage: scripts/sanitizers.sh [asan|tsan]...   (both when no argument is given)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
supp="$root/tests/sanitizers"
jobs="${VANTORIX_JOBS:-2}"

# Tests whose subject runs on more than one thread; matched against ctest test names.
tsan_regex="${VANTORIX_TSAN_TESTS:-LoadingTask|Playback|Fallback|PortAudio|LiveStream|StreamReader|SampleSlot|Concurren|Threads}"

# Only the test executables (and the game, which a few integration tests launch): the tools and
# benchmarks would double the build time without adding a test.
build() {
    local dir="$1" sanitize="$2"
    cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANTORIX_SANITIZE="$sanitize" -DVANTORIX_BUILD_BENCH=OFF >/dev/null
    local start=$SECONDS
    cmake --build "$root/$dir" -j "$jobs" \
        --target vantorix vantorix_unit_tests vantorix_integration_tests
    echo "sanitizers: $dir built in $((SECONDS - start)) s"
}

run_ctest() {
    local dir="$1"
    shift
    local start=$SECONDS
    ctest --test-dir "$root/$dir" --output-on-failure --timeout 300 "$@"
    echo "sanitizers: $dir tests ran in $((SECONDS - start)) s"
}

run_asan() {
    build build-asan address
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    run_ctest build-asan -L unit
    run_ctest build-asan -L integration
}

run_tsan() {
    build build-tsan thread
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0"
    run_ctest build-tsan --no-tests=error -R "$tsan_regex"
}

targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(asan tsan)
for target in "${targets[@]}"; do
    case "$target" in
        asan) (run_asan) ;;
        tsan) (run_tsan) ;;
        *) echo "usage: $0 [asan|tsan]..." >&2; exit 2 ;;
    esac
done
