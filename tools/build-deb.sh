#!/usr/bin/env bash
# The packagers' command: builds the game's Debian package with Debian's own tools from a clean copy
# of this tree (the files under version control, or the tree without its build folders when it is
# not a git checkout), then checks the package with lintian.
#
# usage: tools/build-deb.sh [OUTPUT_DIR]     default: build-deb/ in this tree
#
# Needs the package's build dependencies (see debian/control; `apt-get build-dep .` installs them)
# and debhelper, dpkg-dev and lintian (all installed by `tools/setup.sh test`). Needs no root.
# OUTPUT_DIR receives the .deb files (the game and its debug symbols), .buildinfo, .changes and
# lintian.txt. Fails when lintian reports an error or a warning.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output_dir=$(realpath -m "${1:-$root_dir/build-deb}")

say() { echo "build-deb: $*" >&2; }

for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian; do
  if ! command -v "$tool" >/dev/null; then
    say "$tool is missing: install debhelper, dpkg-dev and lintian (tools/setup.sh test does)"
    exit 1
  fi
done

version=$(dpkg-parsechangelog -l "$root_dir/debian/changelog" -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/onsei-mogura-deb.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
source_dir=$work/onsei-mogura-$version
# A clean copy: nothing of an earlier build can leak into the package.
"$root_dir/tools/clean-copy.sh" "$source_dir"

cd "$source_dir"
if ! dpkg-checkbuilddeps; then
  say "missing build dependencies: install them with   sudo apt-get build-dep $root_dir"
  exit 1
fi
say "building onsei-mogura $version in $source_dir"
dpkg-buildpackage -us -uc -b -Jauto

mkdir -p "$output_dir"
rm -f "$output_dir"/onsei-mogura_* "$output_dir"/onsei-mogura-dbgsym_*
# The package, its debug symbols and the build's records (.buildinfo, .changes).
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$output_dir"/
deb=$(echo "$output_dir"/onsei-mogura_"$version"_*.deb)

say "lintian $deb"
status=0
lintian --fail-on error,warning --display-info "$deb" >"$output_dir/lintian.txt" 2>&1 || status=$?
cat "$output_dir/lintian.txt"
if [ "$status" -ne 0 ]; then
  say "lintian found errors or warnings (status $status)"
  exit "$status"
fi
say "done: $deb"
