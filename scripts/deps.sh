#!/usr/bin/env bash
# Installs the Debian packages that the given purposes need, but only those that are
# missing, so a second run costs nothing. Each purpose is a list in scripts/packages/:
#
#   deps.sh game                               make game, make run, make install
#   deps.sh game tests tests-extra package     make test
#
# The game's list takes the fonts' list with it. Without root it installs nothing and
# prints the one apt-get line that would.
set -euo pipefail

lists=$(dirname "${BASH_SOURCE[0]}")/packages
[ $# -gt 0 ] || set -- game
packages=()
add_list() {
  [ -f "$lists/$1" ] || { echo "deps.sh: no list of packages for '$1' in $lists" >&2; exit 2; }
  local line
  while read -r line; do
    line=${line%%#*}
    for p in $line; do packages+=("$p"); done
  done <"$lists/$1"
}
want_clang_runtime=
for purpose in "$@"; do
  add_list "$purpose"
  [ "$purpose" = game ] && add_list fonts
  [ "$purpose" = tests-extra ] && want_clang_runtime=1
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# clang's sanitizer and libFuzzer runtimes come in a package named for its major version:
# the installed clang's, or else the one the clang package would bring.
clang_major() {
  if command -v clang >/dev/null; then
    clang -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}
major=
if [ -n "$want_clang_runtime" ]; then
  major=$(clang_major)
  [ -n "$major" ] && packages+=("libclang-rt-$major-dev")
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Please run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y --no-install-recommends "${missing[@]}"
# Without clang and without package lists the runtime's name was not known until now.
if [ -n "$want_clang_runtime" ] && [ -z "$major" ] && major=$(clang_major) && [ -n "$major" ] &&
  ! installed "libclang-rt-$major-dev"; then
  apt-get install -y --no-install-recommends "libclang-rt-$major-dev"
fi
