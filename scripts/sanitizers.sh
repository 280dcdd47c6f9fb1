#!/usr/bin/env bash
# Runs the test suites under the sanitizers:
#   build-asan: the unit and integration tests (but a few slow ones, below) under AddressSanitizer +
#               UndefinedBehaviorSanitizer, and the level loop's soak for a minute
#   build-tsan: the threaded tests (loading task and its bounds, a page's yt-dlp run and its reader,
#               own files, both playback paths and the level clock, live stream reader, band
#               filter, child processes, frames drawn by two threads) and the level loop's soak
#               for a minute under ThreadSanitizer
# scripts/test.sh calls it while its servers run, so the tests see the same VANTORIX_TEST_*
# variables; run alone, the tests that need a server skip. Any sanitizer report fails the run.
# Usage: scripts/sanitizers.sh [asan|tsan]...   (both when no argument is given)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
supp="$root/tests/sanitizers"

# Tests whose subject runs on more than one thread, as a GoogleTest filter.
tsan_filter="${VANTORIX_TSAN_TESTS:-LoadingTask*:PageDownload*:Acquisition*:LoadFaults*:LoadBounds*:OwnFiles*:*Playback*:LevelClock*:LiveStream*:*JackServer*:ChildProcess*:RunToCompletion*:TerminateAllChildren*:GrowingFile*:StreamedConversion*:*LongDft*:BandFilter*:KeptBand*:TwoCoreFrames*}"

# Seconds of the level loop's soak under each sanitizer (scripts/soak.sh runs it for an hour).
soak_seconds="${VANTORIX_SANITIZER_SOAK_SECONDS:-60}"

# Tests too slow under AddressSanitizer, as GoogleTest filters: the flash check draws and meters
# thousands of full frames, single-threaded pixel work the unsanitized suite already covers.
# The hostile pages measure what yt-dlp does under the game's bounds, and spend their minutes
# waiting on it; the game's side of them is the loading task the other tests run here.
asan_excluded_unit_tests="FlashLimits.*"
asan_excluded_tests="SongLengths.AnHour*:HostileInput.*:GameProcessFaults.AfterHostilePages*"

# Runs a suite's executable once for all its tests: every process start pays for the sanitizer
# runtime and the engine's start-up probes (yt-dlp, PortAudio), so one process per test (ctest)
# would multiply the time several times over.
run_suite() {
    local dir="$1" suite="$2"
    shift 2
    local start=$SECONDS
    if ! "$root/$dir/tests/$suite" --gtest_brief=1 "$@"; then
        echo "sanitizers: $dir $suite FAILED after $((SECONDS - start)) s" >&2
        return 1
    fi
    echo "sanitizers: $dir $suite ran in $((SECONDS - start)) s"
}

# The functions below run in subshells whose status is tested, where `set -e` is off: each step
# reports its own failure.

run_asan() {
    # The game too: a few integration tests launch it.
    "$root/scripts/sanitizer-build.sh" asan vantorix vantorix_unit_tests vantorix_integration_tests \
        vantorix_soak_tests || return 1
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    local status=0
    run_suite build-asan vantorix_unit_tests --gtest_filter="-$asan_excluded_unit_tests" || status=1
    # An hour of audio runs the code a minute runs, at ASan's cost over 158 million samples (two
    # minutes); the unsanitized suite loads it.
    run_suite build-asan vantorix_integration_tests --gtest_filter="-$asan_excluded_tests" || status=1
    VANTORIX_SOAK_SECONDS="$soak_seconds" run_suite build-asan vantorix_soak_tests || status=1
    return "$status"
}

run_tsan() {
    "$root/scripts/sanitizer-build.sh" tsan vantorix vantorix_unit_tests vantorix_integration_tests \
        vantorix_soak_tests || return 1
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0"
    local status=0
    run_suite build-tsan vantorix_unit_tests --gtest_filter="$tsan_filter" || status=1
    run_suite build-tsan vantorix_integration_tests --gtest_filter="$tsan_filter" || status=1
    VANTORIX_SOAK_SECONDS="$soak_seconds" run_suite build-tsan vantorix_soak_tests || status=1
    return "$status"
}

targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(asan tsan)
status=0
for target in "${targets[@]}"; do
    case "$target" in
        asan) (run_asan) || status=1 ;;
        tsan) (run_tsan) || status=1 ;;
        *) echo "usage: $0 [asan|tsan]..." >&2; exit 2 ;;
    esac
done
exit "$status"
