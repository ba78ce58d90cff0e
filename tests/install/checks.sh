# What the install tests share: named checks counted to a summary, a scratch folder, and
# a stage holding an install from the build under test.
set -uo pipefail
export LC_ALL=C.UTF-8

PASSED=0 FAILED=0
# check WHAT COMMAND...: one named check, passed when COMMAND succeeds.
check() {
    local what=$1
    shift
    if "$@"; then
        PASSED=$((PASSED + 1))
    else
        FAILED=$((FAILED + 1))
        echo "FAIL: $what"
    fi
}
summary() {
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" -eq 0 ]
}

# same_bytes FILE TEXT: FILE holds exactly TEXT (printf escapes allowed).
same_bytes() { [ -f "$1" ] && printf "$2" | cmp -s - "$1"; }

BUILD=${1:-}
[ -f "$BUILD/cmake_install.cmake" ] || { echo "usage: $0 BUILD (a configured and built game)" >&2; echo "0 passed, 1 failed"; exit 1; }
BUILD=$(cd "$BUILD" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/numo-install.XXXXXX")
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT

# install_into DESTDIR PREFIX
install_into() {
    DESTDIR=$1 cmake --install "$BUILD" --prefix "$2" >>"$WORK/install.log" 2>&1 ||
        { cat "$WORK/install.log"; echo "FAIL: the install failed"; echo "0 passed, 1 failed"; exit 1; }
}

# The launcher's folder below the prefix, as the build was configured (bin, or games for the
# Debian package).
BINDIR=$(sed -n 's/^CMAKE_INSTALL_BINDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
BINDIR=${BINDIR:-bin}
