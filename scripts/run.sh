#!/usr/bin/env bash
# Installs what the game needs, builds it (Release) into build/ and starts it.
set -euo pipefail

repo_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$repo_dir/build"

"$repo_dir/scripts/install-deps.sh"
# Tests and benchmarks need the test packages; the game alone does not.
cmake -S "$repo_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVANTORIX_BUILD_TESTS=OFF -DVANTORIX_BUILD_BENCH=OFF
cmake --build "$build_dir" --target vantorix
exec "$build_dir/vantorix"
