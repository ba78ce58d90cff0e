#!/usr/bin/env bash
# make deb-chroot SUITE=...: the Debian package built as Debian's build services build it, in
# a clean chroot of that suite made with mmdebstrap from the Debian mirror this machine's
# apt uses. The chroot has only what every build has (build-essential, and fakeroot for
# dpkg-buildpackage) and the package's Build-Depends; the build runs its tests as an
# unprivileged user, and then that suite's own lintian judges the source and the binary
# package (scripts/lintian.sh). The chroot is thrown away at the end; what is kept, in OUT:
#
#   the package's files (.deb, .dsc, .tar.xz, .buildinfo, .changes), build.log, lintian.log,
#   and times (the seconds each step took, and lintian's exit code)
#
#   deb-chroot.sh SUITE OUT [JOBS]     (as root: the chroot is made and entered as root)
#
# MIRROR=... names another Debian mirror; DEB_BUILD_OPTIONS=nocheck builds without the tests
# and without their Build-Depends.
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
root=$(cd "$(dirname "$self")/.." && pwd)

# --- in the chroot, run by mmdebstrap's hooks with the chroot's folder ---
if [ "${1:-}" = --hook ]; then
    step=$2 chroot_dir=$3
    in_chroot() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
    as_builder() {
        chroot --userspec=builder:builder --groups=builder "$chroot_dir" \
            env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/build/home USER=builder LOGNAME=builder "$@"
    }
    src=/build/numo-$NUMO_VERSION
    timed() {
        local what=$1 start=$SECONDS rc=0
        shift
        "$@" || rc=$?
        echo "$what $((SECONDS - start))" >>"$NUMO_OUT/times"
        return "$rc"
    }
    case $step in
    user)
        # The build's user, as a build service's: no root, a home of its own.
        echo 'builder:x:1000:1000:package builder:/build/home:/bin/sh' >>"$chroot_dir/etc/passwd"
        echo 'builder:x:1000:' >>"$chroot_dir/etc/group"
        mkdir -p "$chroot_dir/build/home"
        chown -R 1000:1000 "$chroot_dir/build"
        ;;
    build-deps)
        profiles=()
        case " ${DEB_BUILD_OPTIONS:-} " in *" nocheck "*) profiles=(-P nocheck) ;; esac
        timed build-deps in_chroot apt-get build-dep -y --no-install-recommends "${profiles[@]}" "$src" \
            >"$NUMO_OUT/build-deps.log" 2>&1
        # What the build ran with, for the report.
        in_chroot dpkg-query -W >"$NUMO_OUT/installed.list"
        ;;
    build)
        timed build as_builder sh -c "cd '$src' && DEB_BUILD_OPTIONS='parallel=$NUMO_JOBS ${DEB_BUILD_OPTIONS:-}' dpkg-buildpackage -us -uc" \
            >"$NUMO_OUT/build.log" 2>&1 || { tail -n 40 "$NUMO_OUT/build.log" >&2; echo "the build failed: $NUMO_OUT/build.log" >&2; exit 1; }
        cp "$chroot_dir/build/"numo_* "$chroot_dir/build/"numo-dbgsym_* "$NUMO_OUT/"
        ;;
    lintian)
        timed lintian-install in_chroot apt-get install -y --no-install-recommends lintian >"$NUMO_OUT/lintian-install.log" 2>&1
        # The tags of another age than the package's other suite are left out as
        # scripts/lintian.sh says, the same script make deb-check runs.
        changes=$(cd "$chroot_dir/build" && ls numo_*.changes)
        as_builder bash "$src/scripts/lintian.sh" "/build/$changes" >"$NUMO_OUT/lintian.log" 2>&1 && rc=0 || rc=$?
        echo "lintian-exit-code $rc" >>"$NUMO_OUT/times"
        cat "$NUMO_OUT/lintian.log"
        exit "$rc"
        ;;
    *) echo "deb-chroot.sh: unknown step $step" >&2; exit 2 ;;
    esac
    exit 0
fi

# --- on this machine ---
suite=${1:?usage: deb-chroot.sh SUITE OUT [JOBS]}
out=${2:?usage: deb-chroot.sh SUITE OUT [JOBS]}
jobs=${3:-2}
case $suite in *[!a-z0-9.-]* | -*) echo "make deb-chroot: '$suite' is not a suite's name (bookworm, unstable, ...)" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "make deb-chroot makes and enters a chroot: run it as root (sudo make deb-chroot SUITE=$suite)" >&2; exit 1; }
for tool in mmdebstrap dpkg-parsechangelog; do
    command -v "$tool" >/dev/null || { echo "make deb-chroot needs $tool: apt-get install mmdebstrap dpkg-dev" >&2; exit 1; }
done
# The mirror this machine's apt reads Debian from.
if [ -z "${MIRROR:-}" ]; then
    MIRROR=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's|^URIs: *\([^ ]*/debian\)/*$|\1|p' | head -n 1)
    [ -n "$MIRROR" ] || MIRROR=$(sed -n 's|^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*/debian\)/* .*|\2|p' /etc/apt/sources.list 2>/dev/null | head -n 1)
    [ -n "$MIRROR" ] || MIRROR=http://deb.debian.org/debian
fi

rm -rf "$out"
mkdir -p "$out/tmp"
out=$(cd "$out" && pwd)
export NUMO_OUT=$out NUMO_JOBS=$jobs NUMO_VERSION
NUMO_VERSION=$(cd "$root" && dpkg-parsechangelog -S Version)
bash "$root/scripts/copy-sources.sh" "$out/tmp/numo-$NUMO_VERSION"
: >"$out/times"
echo "make deb-chroot: $suite from $MIRROR, in a chroot below $out/tmp"
start=$SECONDS
hook() { printf 'bash %q --hook %s "$1"' "$self" "$1"; }
# The chroot lies below OUT, not in /tmp, and is removed once done, whatever the outcome.
# The mirror may be a snapshot of the archive, whose unstable index is past the date it
# promises to be fresh until: its signature is still checked, its age is not.
TMPDIR=$out/tmp mmdebstrap --mode=root --variant=buildd --format=null --include=fakeroot \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --customize-hook='mkdir -p "$1/build"' \
    --customize-hook="copy-in $out/tmp/numo-$NUMO_VERSION /build" \
    --customize-hook="$(hook user)" \
    --customize-hook="$(hook build-deps)" \
    --customize-hook="$(hook build)" \
    --customize-hook="$(hook lintian)" \
    "$suite" /dev/null "deb $MIRROR $suite main" >"$out/mmdebstrap.log" 2>&1 && rc=0 || rc=$?
echo "all $((SECONDS - start))" >>"$out/times"
rm -rf "$out/tmp"
if [ "$rc" -ne 0 ]; then
    tail -n 30 "$out/mmdebstrap.log" >&2
    echo "make deb-chroot SUITE=$suite failed; the logs are in $out" >&2
    exit 1
fi
cat "$out/lintian.log"
echo "seconds taken: $(paste -sd' ' "$out/times")"
for deb in "$out"/numo_*.deb; do echo "package: $deb $(sha256sum <"$deb" | cut -d' ' -f1)"; done
