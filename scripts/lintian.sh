#!/usr/bin/env bash
# lintian --pedantic -I on the package, failing on any tag it shows down to the pedantic
# ones, but for the tags that only say that this lintian is of another age than the other
# Debian release the package builds on. One source builds on Debian 12 (bookworm) and on
# unstable, and each rule is checked where it can be met:
#
# - Standards-Version is the newest Policy that unstable's lintian knows; an older lintian
#   calls it newer than any it knows (newer-standards-version).
# - The debhelper compat level is the highest that Debian 12's debhelper provides through
#   debhelper-compat (13); a newer lintian recommends a newer one
#   (package-uses-old-debhelper-compat-version).
# - Priority: optional and Rules-Requires-Root: no are left out, as the defaults they now are
#   (newer lintian calls them redundant); an older lintian still asks for them
#   (recommended-field Priority, silent-on-rules-requiring-root).
# - An override of a tag that only a newer lintian has is alien to an older one (alien-tag).
#   Each such tag is named in NEWER_TAGS below; an override of any other unknown tag, a
#   typo, fails here.
#
# Each is left out only when this lintian is of that other age, which the script learns from
# lintian itself.
#
#   lintian.sh FILE...     (.deb or .changes files of the package)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
NEWER_TAGS=(appstream-metadata-validation-failed)
knows() { lintian-explain-tags "$1" >/dev/null 2>&1; }
data=/usr/share/lintian/data
suppressed=()

standards=$(sed -n 's/^Standards-Version: *//p' "$root/debian/control")
# (its list of Policy releases names them with a fourth part: 4.7.4.0)
grep -q "\"version\" *: *\"${standards//./\\.}\\(\\.[0-9]*\\)\\{0,1\\}\"" "$data/debian-policy/releases.json" ||
    suppressed+=(newer-standards-version)

compat=$(sed -n 's/.*debhelper-compat (= \([0-9]*\)).*/\1/p' "$root/debian/control")
recommended=$(sed -n 's/^recommended=//p' "$data/debhelper/compat-level")
[ -n "$compat" ] && [ -n "$recommended" ] || { echo "lintian.sh: no compat level in debian/control or in lintian's data" >&2; exit 1; }
[ "$recommended" -le "$compat" ] || suppressed+=(package-uses-old-debhelper-compat-version)

knows redundant-rules-requires-root-no-field || suppressed+=(silent-on-rules-requiring-root)
knows redundant-priority-optional-field || suppressed+=(recommended-field)

aliens=()
for overrides in "$root"/debian/*.lintian-overrides "$root"/debian/source/lintian-overrides; do
    [ -f "$overrides" ] || continue
    for tag in $(sed 's/#.*//' "$overrides" | sed -n 's/^[^ :]*\( [a-z]*\)\{0,1\}: *\([a-z0-9][a-z0-9+.-]*\).*/\2/p'); do
        knows "$tag" && continue
        if [[ " ${NEWER_TAGS[*]} " != *" $tag "* ]]; then
            echo "lintian.sh: ${overrides#"$root"/} overrides '$tag', a tag this lintian does not know and no newer one is said to have" >&2
            exit 1
        fi
        aliens+=("$tag")
    done
done
[ "${#aliens[@]}" -eq 0 ] || suppressed+=(alien-tag)

echo "lintian $(lintian --version | sed 's/^Lintian v//'); left out as of another age: ${suppressed[*]:-nothing}"
lintian --pedantic -I --fail-on error,warning,info,pedantic \
    ${suppressed:+--suppress-tags "$(IFS=,; echo "${suppressed[*]}")"} "$@"
