#!/usr/bin/env bash
# Copies this tree as it stands, without anything an earlier build left, into DEST (made if
# missing): the files under version control plus the new files git does not ignore, uncommitted
# changes included; outside a git checkout, the tree without its build folders.
#
# usage: tools/clean-copy.sh DEST
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dest=${1:?usage: tools/clean-copy.sh DEST}
mkdir -p "$dest"

if git -C "$root_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root_dir" ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' file; do
        # Files deleted in the working tree are not part of it.
        if [ -e "$root_dir/$file" ] || [ -L "$root_dir/$file" ]; then printf '%s\0' "$file"; fi
      done \
    | tar -C "$root_dir" --null --no-recursion -T - -cf - | tar -C "$dest" -xf -
else
  tar -C "$root_dir" --exclude='./build*' --exclude='./install*' --exclude=./.git -cf - . \
    | tar -C "$dest" -xf -
fi
