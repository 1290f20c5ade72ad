#!/usr/bin/env bash
# Builds the game's packages in a clean Debian 12 (bookworm) chroot, as a build daemon would: a
# minimal system made with debootstrap from this machine's configured Debian mirror (main and
# contrib), the build dependencies of debian/control installed by apt, then tools/build-deb.sh
# inside it (dpkg-buildpackage, the headless tests, lintian).
#
# usage: sudo tools/build-in-chroot.sh WORK_DIR [-- DPKG_BUILDPACKAGE_OPTIONS]   (default -b)
#
# Needs root and debootstrap. WORK_DIR/chroot is the system (kept, so that a second run only builds
# again); WORK_DIR/deb receives the packages and lintian.txt; WORK_DIR/build.log the whole log.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(realpath -m "${1:?usage: tools/build-in-chroot.sh WORK_DIR [-- OPTIONS]}")
shift
options=(-b)
if [ "${1:-}" = -- ]; then
  shift
  options=("$@")
fi
chroot_dir=$work/chroot

say() { echo "build-in-chroot: $*" >&2; }

if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
  say "needs root and debootstrap"
  exit 1
fi
# The mirror this machine's apt uses.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null \
  | grep -m1 -v security || true)
mirror=${mirror:-http://deb.debian.org/debian/}
mkdir -p "$work"

if [ ! -x "$chroot_dir/usr/bin/apt-get" ]; then
  say "debootstrap bookworm from $mirror into $chroot_dir"
  debootstrap --variant=buildd --components=main,contrib bookworm "$chroot_dir" "$mirror"
fi

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || true; done
}
trap cleanup EXIT
for fs in proc dev/pts; do
  mkdir -p "$chroot_dir/$fs"
  mount --bind "/$fs" "$chroot_dir/$fs"
  mounted+=("$chroot_dir/$fs")
done

# The source, as tools/build-deb.sh copies it.
rm -rf "$chroot_dir/src"
"$root_dir/tools/clean-copy.sh" "$chroot_dir/src/onsei-mogura"

in_chroot() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_chroot apt-get update -q
# build-dep on the source folder: Build-Depends, and Build-Depends-Indep for -A and -b.
arch_only=()
case " ${options[*]} " in *" -B "*) arch_only=(--arch-only) ;; esac
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  build-essential debhelper dpkg-dev lintian git ca-certificates
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q "${arch_only[@]}" /src/onsei-mogura
say "building in the chroot (${options[*]})"
in_chroot /src/onsei-mogura/tools/build-deb.sh /src/deb -- "${options[@]}" 2>&1 | tee "$work/build.log"
rm -rf "$work/deb" && cp -r "$chroot_dir/src/deb" "$work/deb"
say "done: $(cd "$work/deb" && echo *.deb)"
