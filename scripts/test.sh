#!/usr/bin/env bash
# Installs the test packages, checks every source's formatting, builds everything (Release) into
# build/ and runs every suite; then runs the unit and integration suites again under ASan+UBSan
# (build-asan), the threaded tests under TSan (build-tsan), and each fuzz target briefly
# (scripts/sanitizers.sh, scripts/fuzz.sh).
#
# The suites meet real components, so this script starts them and stops them again on exit:
#   Xvfb                  the real game window            VANTORIX_TEST_DISPLAY
#   JACK, dummy backend   PortAudio's real-time output     VANTORIX_TEST_JACK=1
#   loopback HTTP server  fixtures for the media extractor VANTORIX_TEST_HTTP_ROOT, _URL
# Tests that need one of these skip when its variable is unset, so a plain `ctest` also works.
# Exits non-zero when any of these fails; each runs even when an earlier one failed.
set -euo pipefail

repo_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$repo_dir/build"

"$repo_dir/scripts/install-deps.sh" --test
"$repo_dir/scripts/check-format.sh"

# Three builds of the whole tree (Release, ASan, TSan) are most of the run's time. Through ccache,
# with paths taken relative to the clone, a fresh clone anywhere reuses what an earlier run built;
# a launcher the caller set is kept.
export CCACHE_BASEDIR="$repo_dir"
export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"

cmake -S "$repo_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVANTORIX_BUILD_TESTS=ON -DVANTORIX_BUILD_BENCH=ON
cmake --build "$build_dir" --parallel "$(nproc)"

work_dir="$(mktemp -d)"
server_pids=()

stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf -- "$work_dir"
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

# Polls a command every 0.1 s until it succeeds; fails after about 15 s.
wait_until() {
  local attempt
  for attempt in $(seq 150); do
    if "$@" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "test.sh: gave up waiting for: $*" >&2
  return 1
}

file_has_content() { [[ -s "$1" ]]; }

# --- Xvfb: display :99, or the first free display when :99 is taken (another run). ---
if [[ -e /tmp/.X99-lock ]]; then
  display_fd_file="$work_dir/xvfb-display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_fd_file" \
    >"$work_dir/xvfb.log" 2>&1 &
  server_pids+=($!)
  wait_until file_has_content "$display_fd_file"
  test_display=":$(tr -d '[:space:]' <"$display_fd_file")"
else
  test_display=":99"
  Xvfb "$test_display" -screen 0 1280x1024x24 -nolisten tcp >"$work_dir/xvfb.log" 2>&1 &
  server_pids+=($!)
fi
wait_until xdpyinfo -display "$test_display"

# --- JACK with the dummy backend, under a server name of its own so parallel runs do not meet;
# JACK_DEFAULT_SERVER makes it the default server of every client the tests start. ---
# A JACK server killed outright (the fault tests kill one on purpose) leaves its entry in JACK's
# shared-memory registry, and after a few of them no new server starts ("Too many servers
# already active"). With no JACK server running on the machine every entry is stale.
if ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null; then
  rm -f /dev/shm/jack-shm-registry /dev/shm/jack_* 2>/dev/null || true
fi
export JACK_DEFAULT_SERVER="vantorix-test-$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 1024 \
  >"$work_dir/jackd.log" 2>&1 &
server_pids+=($!)
if ! jack_wait --wait --timeout 15 >/dev/null 2>&1; then
  echo "test.sh: the JACK server did not start:" >&2
  cat "$work_dir/jackd.log" >&2
  exit 1
fi

# --- Loopback HTTP server on a port the kernel picks; it prints the port once it listens. ---
http_root="$work_dir/http"
mkdir -p "$http_root"
http_log="$work_dir/http.log"
python3 -u -m http.server --bind 127.0.0.1 --directory "$http_root" 0 >"$http_log" 2>&1 &
server_pids+=($!)
wait_until grep -q 'port [0-9]' "$http_log"
http_port="$(grep -o 'port [0-9]*' "$http_log" | head -n 1 | cut -d' ' -f2)"

export VANTORIX_TEST_DISPLAY="$test_display"
export VANTORIX_TEST_JACK=1
export VANTORIX_TEST_HTTP_ROOT="$http_root"
export VANTORIX_TEST_HTTP_URL="http://127.0.0.1:$http_port"

# Each suite is one process; they run one after the other, since the later ones meet real-time
# servers and the real window.
status=0
ctest --test-dir "$build_dir" --output-on-failure --timeout 1800 || status=1
"$repo_dir/scripts/sanitizers.sh" || status=1
"$repo_dir/scripts/fuzz.sh" || status=1
exit "$status"
