#!/usr/bin/env bash
# The packagers' command: builds the game's Debian source package with Debian's own tools from a
# clean copy of this tree (the files under version control, or the tree without its build folders
# when it is not a git checkout), builds the binary packages from that source package as a build
# daemon would, then checks the source and the binaries with lintian.
#
# usage: tools/build-deb.sh [OUTPUT_DIR] [-- DPKG_BUILDPACKAGE_OPTIONS]   default: build-deb/, -b
#
# Needs the package's build dependencies (see debian/control; `apt-get build-dep .` installs them)
# and debhelper, dpkg-dev and lintian (all installed by `tools/setup.sh test`). Needs no root.
# OUTPUT_DIR receives the source package (.dsc, .tar.xz), the .deb files (the game, its debug
# symbols and its ready speech, onsei-mogura-data), .buildinfo, .changes and lintian.txt. Options
# after -- replace -b: -A builds only the ready speech (and needs only its build dependencies), -B
# only the game (without those of the speech). DEB_BUILD_OPTIONS and DEB_BUILD_PROFILES work as
# with dpkg-buildpackage (DEB_BUILD_OPTIONS=nocheck builds no test). Fails when lintian
# (--pedantic) reports an error or a warning on the source or a binary package.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output_dir=$root_dir/build-deb
if [ $# -gt 0 ] && [ "$1" != -- ]; then
  output_dir=$1
  shift
fi
output_dir=$(realpath -m "$output_dir")
build_options=(-b)
if [ "${1:-}" = -- ]; then
  shift
  build_options=("$@")
fi

say() { echo "build-deb: $*" >&2; }

for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian; do
  if ! command -v "$tool" >/dev/null; then
    say "$tool is missing: install debhelper, dpkg-dev and lintian (tools/setup.sh test does)"
    exit 1
  fi
done

# The build dependencies this build needs: those of the packages it builds (-A, -B) and of its
# build profiles (-P here, or DEB_BUILD_PROFILES, which dpkg-checkbuilddeps reads itself).
check_options=()
for option in "${build_options[@]}"; do
  case $option in
    -A | --build=all) check_options+=(-A) ;;
    -B | --build=any) check_options+=(-B) ;;
    -P?*) check_options+=("$option") ;;
    --build-profiles=*) check_options+=("-P${option#--build-profiles=}") ;;
  esac
done

version=$(dpkg-parsechangelog -l "$root_dir/debian/changelog" -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/onsei-mogura-deb.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
copy_dir=$work/copy/onsei-mogura-$version
source_dir=$work/onsei-mogura-$version
# A clean copy: nothing of an earlier build can leak into the source package.
"$root_dir/tools/clean-copy.sh" "$copy_dir"
(cd "$work/copy" && dpkg-source -b "onsei-mogura-$version")
dsc=$work/copy/onsei-mogura_$version.dsc
# The binaries are built from the source package itself, as a build daemon builds them.
dpkg-source -x "$dsc" "$source_dir"

cd "$source_dir"
if ! dpkg-checkbuilddeps "${check_options[@]}"; then
  say "missing build dependencies: install them with   sudo apt-get build-dep $root_dir"
  exit 1
fi
say "building onsei-mogura $version in $source_dir (${build_options[*]})"
dpkg-buildpackage -us -uc -Jauto "${build_options[@]}"

mkdir -p "$output_dir"
rm -f "$output_dir"/onsei-mogura_* "$output_dir"/onsei-mogura-dbgsym_* "$output_dir"/onsei-mogura-data_*
# The source package, the binary packages and the build's records (.buildinfo, .changes).
cp "$dsc" "$work"/copy/onsei-mogura_"$version".tar.* "$output_dir"/
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$output_dir"/
changes=$(echo "$output_dir"/onsei-mogura_"$version"_*.changes)
dsc=$output_dir/onsei-mogura_$version.dsc

say "lintian $dsc $changes"
status=0
lintian --pedantic --display-info --fail-on error,warning "$dsc" "$changes" \
  >"$output_dir/lintian.txt" 2>&1 || status=$?
cat "$output_dir/lintian.txt"
if [ "$status" -ne 0 ]; then
  say "lintian found errors or warnings (status $status)"
  exit "$status"
fi
say "done: $(cd "$output_dir" && echo *.deb)"
