#!/usr/bin/env bash
# The list of installed files that cmake --install writes into the build folder: every line
# the installed file's path below the prefix, as it will be used, none with the stage
# (DESTDIR) in it, and every installed file listed.
#
#   manifest.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Installing one component writes install_manifest_<component>.txt: a list of this test's
# own, which the other install tests, writing install_manifest.txt meanwhile, do not touch.
STAGE=$WORK/stage
PREFIX=/opt/numo
MANIFEST=$BUILD/install_manifest_Unspecified.txt
rm -f "$MANIFEST"
DESTDIR=$STAGE cmake --install "$BUILD" --prefix "$PREFIX" --component Unspecified >"$WORK/install.log" 2>&1
check "the install succeeds ($(tail -n 2 "$WORK/install.log"))" test $? -eq 0
listed=$(sort "$MANIFEST" 2>/dev/null)
rm -f "$MANIFEST"
installed=$(cd "$STAGE" && find . ! -type d | sed 's|^\.||' | sort)

check "the list has lines" test -n "$listed"
check "every line is a path below the prefix (not: $(grep -v "^$PREFIX/" <<<"$listed" | head -n 3 | paste -sd' ' -))" \
    test -z "$(grep -v "^$PREFIX/" <<<"$listed")"
check "no line names the stage (found: $(grep -F "$STAGE" <<<"$listed" | head -n 3 | paste -sd' ' -))" \
    test -z "$(grep -F "$STAGE" <<<"$listed")"
check "the menu entry is listed by its path below the prefix" grep -qxF "$PREFIX/share/applications/numo.desktop" <<<"$listed"
check "the list is every installed file (listed only: $(comm -23 <(echo "$listed") <(echo "$installed") | paste -sd' ' -); installed only: $(comm -13 <(echo "$listed") <(echo "$installed") | paste -sd' ' -))" \
    test "$listed" = "$installed"
summary
