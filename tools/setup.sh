#!/usr/bin/env bash
# Installs what the game needs to build, run and test on Debian 12, then configures and builds it.
# Usage: tools/setup.sh [--with-test-tools]   (sourced by ./run and ./test)
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root_dir/build"

runtime_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsdl2-dev
  open-jtalk open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001
  fonts-noto-cjk fonts-ipafont-gothic
)
test_packages=(
  libgtest-dev
  xvfb xdotool x11-xkb-utils x11-utils
  pulseaudio pulseaudio-utils sox imagemagick
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-xlib
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' || echo "$pkg"
  done
}

# The Japanese voice lives in Debian's contrib section.
enable_contrib_if_needed() {
  local voice=hts-voice-nitech-jp-atr503-m001
  if apt-cache policy "$voice" 2>/dev/null | grep -q 'Candidate: [0-9]'; then return; fi
  echo "setup: the Japanese voice ($voice) is in Debian's contrib section; enabling contrib." >&2
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    as_root sed -i -E '/^Components:/{/contrib/!s/$/ contrib/}' "$sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    as_root sed -i -E '/^deb /{/contrib/!s/ main( |$)/ main contrib\1/}' /etc/apt/sources.list
  fi
  as_root apt-get update -qq
}

install_packages() {
  local wanted=("$@")
  local missing
  missing=$(missing_packages "${wanted[@]}")
  [ -z "$missing" ] && return
  echo "setup: installing: $(echo $missing)" >&2
  if [ ! -d /var/lib/apt/lists ] || [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v lock)" ]; then
    as_root apt-get update -qq
  fi
  enable_contrib_if_needed
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing \
    || { as_root apt-get update -qq; as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing; }
}

build_game() {
  local build_type=$1
  cmake -S "$root_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
  cmake --build "$build_dir" -j"$(nproc)"
}

setup_main() {
  local packages=("${runtime_packages[@]}")
  if [ "${1:-}" = "--with-test-tools" ]; then packages+=("${test_packages[@]}"); fi
  install_packages "${packages[@]}"
  build_game Release
}
