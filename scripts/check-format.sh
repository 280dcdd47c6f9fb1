#!/usr/bin/env bash
# Fails, naming the files, when any C++ source differs from what clang-format makes of it under
# the repository's .clang-format.
set -euo pipefail

repo_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_dir"
find game tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror
