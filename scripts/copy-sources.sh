#!/usr/bin/env bash
# Copies the sources as a checkout has them into DEST: the work not yet committed included,
# the build folders and ignored files left out. Outside a git checkout, the tree less its
# build folders.
#
#   copy-sources.sh DEST
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dest=${1:?usage: copy-sources.sh DEST}
mkdir -p "$dest"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
        [ -e "$f" ] && printf '%s\0' "$f"; done | tar --null -T - -cf -) | tar -xf - -C "$dest"
else
    tar -C "$root" --exclude='./build*' --exclude='./fuzz-*' --exclude='./.git' -cf - . | tar -xf - -C "$dest"
fi
