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

# The desktop's automatic updates, or a software centre, may hold the package manager's
# locks for minutes, and apt-get gives up at once by default: it waits up to DEPS_LOCK_WAIT
# seconds (300) here, saying so once. apt-get waits for dpkg's locks itself when told, but
# never for the lock of the package lists, so each lock is first waited for here. Who holds
# a lock is read from the kernel's table of file locks, which apt's own messages, in the
# player's language, would only guess at.
lock_wait=${DEPS_LOCK_WAIT:-300}
eval "$(apt-config shell status Dir::State::status/f lists Dir::State::Lists/d archives Dir::Cache::Archives/d)"
admin=${status%/*}
# held FILE: some process holds a lock on FILE.
held() {
  local dev ino
  read -r dev ino < <(stat -L -c '%d %i' -- "$1" 2>/dev/null) || return 1
  # /proc/locks names a file by its device's major and minor numbers, in hex, and its inode.
  grep -q " $(printf '%02x:%02x:%d' $(((dev >> 8 & 0xfff) | (dev >> 32 & ~0xfff))) \
    $(((dev & 0xff) | (dev >> 12 & ~0xff))) "$ino") " /proc/locks 2>/dev/null
}
# wait_for FILE...: until no process holds a lock on any of them, or the time is up.
waited=0
said=
wait_for() {
  local file
  for file in "$@"; do
    while held "$file"; do
      if [ -z "$said" ]; then
        echo "deps.sh: another program is using the package manager (the system's automatic updates, say): waiting up to $lock_wait seconds for it to finish"
        said=1
      fi
      if [ "$waited" -ge "$lock_wait" ]; then
        echo "deps.sh: the package manager is still in use after $lock_wait seconds ($file is locked): try again once it has finished" >&2
        exit 1
      fi
      sleep 1
      waited=$((waited + 1))
    done
  done
}
apt_get() { apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"; }
dpkg_locks=("$admin/lock-frontend" "$admin/lock" "${archives%/}/lock")

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
wait_for "${lists%/}/lock"
apt_get update -qq
wait_for "${dpkg_locks[@]}"
apt_get install -y --no-install-recommends "${missing[@]}"
# Without clang and without package lists the runtime's name was not known until now.
if [ -n "$want_clang_runtime" ] && [ -z "$major" ] && major=$(clang_major) && [ -n "$major" ] &&
  ! installed "libclang-rt-$major-dev"; then
  wait_for "${dpkg_locks[@]}"
  apt_get install -y --no-install-recommends "libclang-rt-$major-dev"
fi
