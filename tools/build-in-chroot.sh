#!/usr/bin/env bash
# Builds the game's packages in a clean Debian 12 (bookworm) chroot, as a build daemon would: a
# minimal system made with debootstrap from this machine's configured Debian mirror (main and
# contrib), the build dependencies of debian/control that this build needs installed by apt, then
# tools/build-deb.sh inside it (the source package, dpkg-buildpackage, the headless tests,
# lintian).
#
# usage: sudo tools/build-in-chroot.sh WORK_DIR [-- DPKG_BUILDPACKAGE_OPTIONS]   (default -b)
#
# Needs root and debootstrap. WORK_DIR/base is the minimal system, made once and never built in;
# every build starts from a fresh copy of it, WORK_DIR/chroot, so that a -B build has only the
# build dependencies of the game, and a -A build only those of the ready speech.
# WORK_DIR/apt-archives keeps the downloaded packages for the next build. WORK_DIR/deb receives
# the source and binary packages and lintian.txt; WORK_DIR/build.log the whole log.
# DEB_BUILD_OPTIONS and DEB_BUILD_PROFILES reach the build in the chroot (and the profiles apt's
# choice of build dependencies): DEB_BUILD_OPTIONS=nocheck builds and runs no test.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(realpath -m "${1:?usage: tools/build-in-chroot.sh WORK_DIR [-- OPTIONS]}")
shift
options=(-b)
if [ "${1:-}" = -- ]; then
  shift
  options=("$@")
fi
base_dir=$work/base
chroot_dir=$work/chroot
archives=$work/apt-archives

say() { echo "build-in-chroot: $*" >&2; }

if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
  say "needs root and debootstrap"
  exit 1
fi
# The mirror this machine's apt uses.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null \
  | grep -m1 -v security || true)
mirror=${mirror:-http://deb.debian.org/debian/}
mkdir -p "$work" "$archives"

if [ ! -x "$base_dir/usr/bin/apt-get" ]; then
  say "debootstrap bookworm from $mirror into $base_dir"
  rm -rf "$base_dir"
  debootstrap --variant=buildd --components=main,contrib bookworm "$base_dir.new" "$mirror"
  mv "$base_dir.new" "$base_dir"
fi
say "a fresh copy of $base_dir in $chroot_dir"
rm -rf "$chroot_dir"
cp -a "$base_dir" "$chroot_dir"

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || true; done
}
trap cleanup EXIT
bind() {
  mkdir -p "$chroot_dir/$2"
  mount --bind "$1" "$chroot_dir/$2"
  mounted+=("$chroot_dir/$2")
}
bind /proc proc
bind /dev/pts dev/pts
bind "$archives" var/cache/apt/archives

# The source, as tools/build-deb.sh copies it.
"$root_dir/tools/clean-copy.sh" "$chroot_dir/src/onsei-mogura"

# Nothing of this machine's environment reaches the chroot but the build's options.
build_env=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)
for name in DEB_BUILD_OPTIONS DEB_BUILD_PROFILES; do
  if [ -n "${!name:-}" ]; then build_env+=("$name=${!name}"); fi
done
in_chroot() { chroot "$chroot_dir" env -i "${build_env[@]}" "$@"; }

# Only the build dependencies of the packages built: apt-get build-dep on the source folder takes
# Build-Depends for -B, Build-Depends and Build-Depends-Indep for -A and -b, and leaves out those
# the build profiles exclude (DEB_BUILD_PROFILES, or -P).
build_dep_options=()
for option in "${options[@]}"; do
  case $option in
    -B | --build=any) build_dep_options+=(--arch-only) ;;
    -A | --build=all) build_dep_options+=(--indep-only) ;;
    -P?*) build_dep_options+=("--build-profiles=${option#-P}") ;;
    --build-profiles=*) build_dep_options+=("$option") ;;
  esac
done
in_chroot apt-get update -q
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  build-essential debhelper dpkg-dev lintian git ca-certificates
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q "${build_dep_options[@]}" \
  /src/onsei-mogura
say "building in the chroot (${options[*]}; DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-})"
in_chroot /src/onsei-mogura/tools/build-deb.sh /src/deb -- "${options[@]}" 2>&1 | tee "$work/build.log"
rm -rf "$work/deb" && cp -r "$chroot_dir/src/deb" "$work/deb"
say "done: $(cd "$work/deb" && echo *.deb)"
