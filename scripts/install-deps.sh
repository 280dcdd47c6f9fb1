#!/usr/bin/env bash
# Installs every Debian package the game, its tests and its tools need.
# Usage: scripts/install-deps.sh [--test]
#   without --test: what building and running the game needs
#   with --test:    also the programs the test suites drive (Xvfb, JACK, sox, ...)
set -euo pipefail

runtime_packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libfontconfig-dev fonts-freefont-ttf fonts-liberation libx11-dev
  portaudio19-dev libjack-jackd2-dev
  libfftw3-dev libsndfile1-dev libsoxr-dev nlohmann-json3-dev tk-dev libicu-dev
  yt-dlp ffmpeg
)
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xdotool xclip imagemagick x11-utils jwm
  jackd2 sox python3 python3-xlib
  clang libclang-rt-14-dev clang-format gdb
  desktop-file-utils
)

packages=("${runtime_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
"${sudo_cmd[@]}" apt-get update -qq
# One call: installed one after the other, JACK 1 and JACK 2 packages remove each other.
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
