#!/usr/bin/env bash
# What the Debian package says of the game against what the game's own sources say, so the
# two cannot drift apart: the packages its build needs (debian/control's Build-Depends
# against the lists deps.sh installs from), and the version and release date
# (debian/changelog against CMake's project(), which the metainfo and the manual page carry).
#
#   sources.sh BUILD VERSION RELEASE_DATE
source "$(dirname "${BASH_SOURCE[0]}")/../install/checks.sh"
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VERSION=${2:?usage: sources.sh BUILD VERSION RELEASE_DATE}
RELEASE_DATE=${3:?usage: sources.sh BUILD VERSION RELEASE_DATE}

# list NAME: the packages of scripts/packages/NAME, one a line.
list() { sed 's/#.*//' "$SOURCE/scripts/packages/$1" | tr -s ' \t' '\n\n' | sed '/^$/d'; }
# Every Debian build has these; Build-Depends leaves them out.
implied() {
    case $1 in make | g++ | gcc | dpkg-dev | libc6-dev | build-essential) return 0 ;; esac
    [ "$(dpkg-query -W -f='${Essential}' "$1" 2>/dev/null)" = yes ]
}
# The field's entries, one a line, as written (version and profile kept).
build_depends() {
    awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
         on && /^[ \t]/ { print; next }
         on && !/^#/ { on = 0 }' "$SOURCE/debian/control" |
        tr ',' '\n' | sed 's/^[ \t]*//; s/[ \t]*$//' | sed '/^$/d' | sort
}
expected_build_depends() {
    echo 'debhelper-compat (= 13)'
    local p
    for p in $(list game) $(list fonts); do implied "$p" || echo "$p"; done
    for p in $(list tests); do implied "$p" || echo "$p <!nocheck>"; done
}
have=$(build_depends)
want=$(expected_build_depends | sort -u)
check "Build-Depends holds the game's, the fonts' and the tests' lists (missing: $(comm -13 <(echo "$have") <(echo "$want") | paste -sd,), not in the lists: $(comm -23 <(echo "$have") <(echo "$want") | paste -sd,))" \
    test "$have" = "$want"
check "every list deps.sh reads has packages" test -n "$(list game)" -a -n "$(list fonts)" -a -n "$(list tests)" -a -n "$(list tests-extra)" -a -n "$(list package)"
check "no package is in two lists" test -z "$(for l in game fonts tests tests-extra package; do list $l; done | sort | uniq -d)"

# --- the version ---
changelog_version=$(sed -n '1s/^numo (\([^)]*\)).*/\1/p' "$SOURCE/debian/changelog")
check "debian/changelog's version '$changelog_version' is the project's $VERSION" test "$changelog_version" = "$VERSION"
changelog_date=$(date -u -d "$(sed -n '0,/^ -- /s/^ -- .*>  //p' "$SOURCE/debian/changelog")" +%F 2>/dev/null)
check "debian/changelog's date '$changelog_date' is the release date $RELEASE_DATE" test "$changelog_date" = "$RELEASE_DATE"
man=$BUILD/generated/desktop/numo.6
check "the manual page names version and date" grep -qx ".TH NUMO 6 $RELEASE_DATE \"numo $VERSION\" \"Games\"" "$man"
metainfo=("$BUILD"/generated/desktop/*.metainfo.xml)
check "the metainfo names version and date" grep -qF "<release version=\"$VERSION\" date=\"$RELEASE_DATE\"/>" "${metainfo[0]}"
check "nothing is left to fill in the manual page or the metainfo" test -z "$(grep -l '@[A-Z_]*@' "$man" "${metainfo[0]}")"
summary
