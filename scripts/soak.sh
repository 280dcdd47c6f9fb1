#!/usr/bin/env bash
# The level loop's soak for an hour (or the seconds given), on the release build with core dumps
# on: the real frame loop playing through PortAudio into JACK's dummy server, songs loaded over
# the loopback HTTP server and from files, steps in random order from a fixed seed.
# Run it where the test servers run (JACK, the loopback HTTP server: the VANTORIX_TEST_* variables
# scripts/test.sh exports); without them the soak plays through the mixer and loads files only.
# A core file, if the soak dies, is kept in the soak's log directory (printed at the start) with
# the soak's output.
# Usage: scripts/soak.sh [SECONDS] [SEED]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTORIX_SOAK_BUILD:-$root/build}"
seconds="${1:-3600}"
seed="${2:-26}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORIX_BUILD_TESTS=ON \
    >/dev/null
cmake --build "$build" --parallel "${VANTORIX_JOBS:-2}" --target vantorix_soak_tests

logs="$(mktemp -d "${TMPDIR:-/tmp}/vantorix-soak-XXXXXX")"
ulimit -c unlimited
echo "soak: ${seconds} s, seed ${seed}; output and any core file in $logs"
set +e
(cd "$logs" && VANTORIX_SOAK_SECONDS="$seconds" VANTORIX_SOAK_SEED="$seed" \
    "$build/tests/vantorix_soak_tests") 2>&1 | tee "$logs/soak.log"
status=${PIPESTATUS[0]}
set -e
if compgen -G "$logs/core*" >/dev/null; then
    echo "soak: the soak dumped core: $(ls "$logs"/core*)" >&2
    status=1
fi
grep '^soak:' "$logs/soak.log" || true
exit "$status"
