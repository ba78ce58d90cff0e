#!/usr/bin/env bash
# clang_texts.sh BUILD: the game as built in BUILD (make clang-check builds it with clang)
# holds its texts as CP932 bytes and none of them as UTF-8: a caption, a message, and the
# score report's lines. Then the converted test program of that build reads its own texts.
set -u
build=$1
program=$build/game/numo
fail() { echo "clang-check: FAIL: $*" >&2; exit 1; }
[ -x "$program" ] || fail "no program at $program"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")

# grep -c counts lines, and a program is one long line now and then: ask only whether it is there.
holds() { LC_ALL=C grep -q -a -F -e "$2" "$1"; }

texts=(
  "ハイスコア："                # Label2's caption
  "ファイル %s は開けません"     # a picture that cannot be opened
  "計算すき？"                  # the questionnaire
  "ぬもりん ver 1.3"            # the score report, line by line
  "プレイ回数："
  "[かしこ！]"
)
for text in "${texts[@]}"; do
  cp932=$(printf '%s' "$text" | iconv -f UTF-8 -t CP932) || fail "iconv cannot write \"$text\" as CP932"
  [ "$cp932" != "$text" ] || fail "\"$text\" is the same in both forms"
  holds "$program" "$cp932" || fail "\"$text\" is not in $program as CP932 ($(printf '%s' "$cp932" | od -An -tx1 | tr -s ' '))"
  ! holds "$program" "$text" || fail "\"$text\" is in $program as UTF-8"
  echo "clang-check: \"$text\" is CP932 in the program:$(printf '%s' "$cp932" | od -An -tx1 | tr '\n' ' ' | tr -s ' ')"
done

"$build/tests/tools/cp932/cp932_compiled_tests" --gtest_brief=1 || fail "the converted test program of $build"
echo "clang-check: the texts are CP932 with $compiler"
