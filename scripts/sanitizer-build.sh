#!/usr/bin/env bash
# Configures and builds one sanitizer build with clang, at -O1 with line tables: fast to build,
# and reports still name file and line.
#   asan  build-asan: AddressSanitizer + UndefinedBehaviorSanitizer; also the libFuzzer targets
#   tsan  build-tsan: ThreadSanitizer
# Usage: scripts/sanitizer-build.sh asan|tsan TARGET...
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:?usage: $0 asan|tsan TARGET...}"
shift
case "$kind" in
    asan) sanitize=address fuzz=ON ;;
    tsan) sanitize=thread fuzz=OFF ;;
    *) echo "usage: $0 asan|tsan TARGET..." >&2; exit 2 ;;
esac
dir="$root/build-$kind"

# The line tables name files relative to the clone, so a compiler cache serves clones in any folder.
flags="-O1 -gline-tables-only -fdebug-prefix-map=$root=."
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DVANTORIX_SANITIZE="$sanitize" -DVANTORIX_BUILD_FUZZ="$fuzz" -DVANTORIX_BUILD_BENCH=OFF \
    >/dev/null
start=$SECONDS
cmake --build "$dir" -j "${VANTORIX_JOBS:-$(nproc)}" --target "$@"
echo "sanitizers: build-$kind built in $((SECONDS - start)) s"
