#!/usr/bin/env bash
# The game's set-up on Debian 12: installs the Debian packages that are missing, then configures and
# builds the game in release mode in build/. Quick when nothing changed: no package index update
# and no reconfiguring unless something is missing.
#
# usage: tools/setup.sh run    what playing needs; builds the game
#        tools/setup.sh test   also the test tools; builds everything, tests included
#        tools/setup.sh sanitize  the packages of test, for tools/sanitize.sh; builds nothing
#        tools/setup.sh fuzz   what tools/fuzz.sh needs besides the game's packages; builds nothing
# After run or test, the built program's path is in build/program-path (see src/app/CMakeLists.txt).
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root_dir/build"
voice_package=hts-voice-nitech-jp-atr503-m001

# Every Debian package the project uses, in one place.
game_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsdl2-dev libopusfile-dev libopusenc-dev
  open-jtalk open-jtalk-mecab-naist-jdic "$voice_package"
  fonts-noto-cjk fonts-ipafont-gothic
)
test_packages=(
  libgtest-dev xkb-data x11proto-dev libkkc-common
  python3 xvfb xdotool x11-xkb-utils x11-utils imagemagick python3-xlib
  pulseaudio pulseaudio-utils sox
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  orca speech-dispatcher speech-dispatcher-espeak-ng locales
  desktop-file-utils appstream
  debhelper dpkg-dev lintian man-db python3-debian debootstrap autopkgtest
)
# libFuzzer and clang's sanitizer runtimes are in libclang-rt-14-dev, only a recommendation of clang.
fuzz_packages=(clang libclang-rt-14-dev)

say() { echo "setup: $*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    say "installing packages needs root: run this as root or install sudo"
    exit 1
  fi
}

missing_packages() {
  local installed
  installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null \
    | awk '$2 == "installed" { print $1 }')
  local package
  for package in "$@"; do
    grep -qxF "$package" <<<"$installed" || echo "$package"
  done
}

apt_update() { as_root apt-get update -qq; }

package_lists_are_empty() {
  ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null
}

# The Japanese voice lives in Debian's contrib section, which a fresh machine may not enable.
enable_contrib_if_needed() {
  if apt-cache policy "$voice_package" 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    return
  fi
  say "the Japanese voice ($voice_package) is in Debian's contrib section: enabling contrib"
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    as_root sed -i -E '/^Components:/{/contrib/!s/$/ contrib/}' "$sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    as_root sed -i -E '/^deb /{/contrib/!s/ main( |$)/ main contrib\1/}' /etc/apt/sources.list
  fi
  apt_update
}

install_missing() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return
  # shellcheck disable=SC2086  # one word per package
  set -- $missing
  say "installing: $*"
  if package_lists_are_empty; then apt_update; fi
  enable_contrib_if_needed
  local install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends
    -o Dpkg::Use-Pty=0)
  # Package lists from long ago may name versions that are gone: update once and try again.
  as_root "${install[@]}" "$@" || { apt_update && as_root "${install[@]}" "$@"; }
}

# The project's one unprivileged user for tests: a check that root would pass anyway (a read-only
# folder) runs as this user. No test removes it.
test_user=mogura-test
ensure_test_user() {
  id -u "$test_user" >/dev/null 2>&1 && return
  say "creating the unprivileged test user $test_user"
  as_root useradd --system --user-group --create-home --shell /usr/sbin/nologin "$test_user"
}

cached_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt" 2>/dev/null
}

# Configures only when the build tree is missing or was made with other options; the build
# itself reruns CMake when a CMakeLists.txt changes.
configure() {
  local with_tests=$1
  if [ "$(cached_value CMAKE_BUILD_TYPE)" = Release ] \
    && [ "$(cached_value MOGURA_BUILD_TESTS)" = "$with_tests" ]; then
    return
  fi
  cmake -S "$root_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DMOGURA_BUILD_TESTS="$with_tests" >/dev/null
}

main() {
  local jobs
  jobs=$(nproc)
  case "${1:-}" in
    run)
      install_missing "${game_packages[@]}"
      # A tree already set up for tests stays so; a machine without test tools builds without.
      local with_tests=OFF
      [ "$(cached_value MOGURA_BUILD_TESTS)" = ON ] && with_tests=ON
      configure "$with_tests"
      # The program and its ready speech, without the tests of a tree set up for them.
      cmake --build "$build_dir" --target game -j"$jobs"
      ;;
    test)
      install_missing "${game_packages[@]}" "${test_packages[@]}"
      ensure_test_user
      configure ON
      cmake --build "$build_dir" -j"$jobs"
      ;;
    sanitize)
      install_missing "${game_packages[@]}" "${test_packages[@]}"
      ensure_test_user
      ;;
    fuzz)
      install_missing "${game_packages[@]}" "${fuzz_packages[@]}"
      ;;
    *)
      echo "usage: $0 run|test|sanitize|fuzz" >&2
      exit 2
      ;;
  esac
}

main "$@"
