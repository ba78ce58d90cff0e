#!/usr/bin/env bash
# The C++ sources as .clang-format lays them out: make format rewrites them, make test only
# checks (it fails and names the files that differ).
#
#   format.sh check|fix
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mode=${1:-check}
command -v clang-format >/dev/null || { echo "format: clang-format is missing: run make deps" >&2; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "$mode" = fix ]; then
    clang-format -i -- "${files[@]}"
    exit 0
fi
bad=()
for f in "${files[@]}"; do
    clang-format --dry-run -Werror -- "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "format: these files are not laid out as .clang-format says (make format mends them):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "format: ${#files[@]} files laid out as .clang-format says"
