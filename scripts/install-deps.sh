#!/usr/bin/env bash
# Installs every Debian package the game, its tests and its tools need.
# Usage: scripts/install-deps.sh [--test]
#   without --test: what building and running the game needs
#   with --test:    also the programs the test suites drive (Xvfb, JACK, sox, ...)
# yt-dlp comes from Debian: on Debian 12 from its backports suite (12's own is too old for
# YouTube), which the script adds as a sources entry of its own; on later releases from the
# release itself. The script prints the version it leaves installed.
set -euo pipefail

runtime_packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libfontconfig-dev fonts-freefont-ttf fonts-liberation libx11-dev
  portaudio19-dev libjack-jackd2-dev libasound2-dev
  libfftw3-dev libsndfile1-dev libsoxr-dev nlohmann-json3-dev tk-dev libicu-dev
  ffmpeg
)
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xdotool xclip imagemagick x11-utils jwm
  jackd2 sox python3 python3-xlib
  clang libclang-rt-14-dev clang-format gdb
  desktop-file-utils
  dpkg-dev file lintian appstream
  ccache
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

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# --- yt-dlp: which suite holds the current one on this release. ---
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
yt_dlp_suite=""
if [[ "$codename" == "bookworm" ]]; then
  yt_dlp_suite="bookworm-backports"
fi

# The mirror the machine's own bookworm entry uses, so backports comes from the same place.
debian_mirror() {
  local uri
  uri="$(grep -rhoE '^(URIs:|deb) *[^ ]+' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
    awk '{print $2}' | grep -E '/debian/?$' | head -n 1 || true)"
  echo "${uri:-http://deb.debian.org/debian}"
}

has_suite_entry() {
  grep -rqsE "(^Suites:.*|^deb .*)[[:space:]]$1([[:space:]]|$)" /etc/apt/sources.list /etc/apt/sources.list.d/
}

apt_updated=0
apt_update() {
  if [[ $apt_updated -eq 0 ]]; then
    "${sudo_cmd[@]}" apt-get update -qq
    apt_updated=1
  fi
}

if [[ -n "$yt_dlp_suite" ]] && ! has_suite_entry "$yt_dlp_suite"; then
  echo "install-deps: adding Debian's $yt_dlp_suite suite for a current yt-dlp"
  # Backports' own pin (100) keeps every other package on the release's versions.
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$(debian_mirror)" "$yt_dlp_suite" /usr/share/keyrings/debian-archive-keyring.gpg |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/vantorix-backports.sources >/dev/null
  apt_updated=0
  apt_update
fi

target_release=()
[[ -n "$yt_dlp_suite" ]] && target_release=(-t "$yt_dlp_suite")
installed_yt_dlp="$(dpkg-query -W -f='${Version}' yt-dlp 2>/dev/null || true)"
candidate_yt_dlp() {
  apt-cache policy "${target_release[@]}" yt-dlp | awk '/Candidate:/ {print $2}'
}
candidate="$(candidate_yt_dlp)"
# A candidate of (none) means the package lists predate the suite's entry.
if [[ -z "$candidate" || "$candidate" == "(none)" ]]; then
  apt_update
  candidate="$(candidate_yt_dlp)"
fi
if [[ -z "$candidate" || "$candidate" == "(none)" ]]; then
  echo "install-deps: no yt-dlp package in this machine's Debian sources" >&2
  exit 1
fi
need_yt_dlp=0
if [[ -z "$installed_yt_dlp" ]] || dpkg --compare-versions "$installed_yt_dlp" lt "$candidate"; then
  need_yt_dlp=1
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  # jackd2 asks whether to enable real-time priority; answer for it.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
  apt_update
  # One call: installed one after the other, JACK 1 and JACK 2 packages remove each other.
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ $need_yt_dlp -eq 1 ]]; then
  apt_update
  # The target release applies to this call only: yt-dlp alone comes from the newer suite, its
  # dependencies from the release.
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${target_release[@]}" yt-dlp
  echo "install-deps: yt-dlp $(dpkg-query -W -f='${Version}' yt-dlp) installed"
else
  echo "install-deps: yt-dlp $installed_yt_dlp (current)"
fi
