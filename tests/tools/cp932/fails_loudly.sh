#!/usr/bin/env bash
# cp932src TOOL WORK: a text with no CP932 form (and a header check that finds a text)
# must fail with the file and line, as a compiler reports, and write nothing.
set -u
tool=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '// 一行目\nconst char* a = "ぬも";\nconst char* b = "ぬも😀";\n' >"$work/bad.cpp"
"$tool" "$work/bad.cpp" "$work/out.cpp" 2>"$work/err" && fail "a text with no CP932 form was converted"
grep -q "^$work/bad.cpp:3: error: .*no CP932 form" "$work/err" || fail "no file and line in: $(cat "$work/err")"
[ ! -e "$work/out.cpp" ] && [ ! -e "$work/out.cpp.part" ] || fail "output left behind"

printf 'ok\n"\xff"\n' >"$work/notutf8.cpp"
"$tool" "$work/notutf8.cpp" "$work/out.cpp" 2>"$work/err" && fail "text that is not UTF-8 was converted"
grep -q "^$work/notutf8.cpp:2: error: the text is not UTF-8" "$work/err" || fail "wrong message: $(cat "$work/err")"

printf '#pragma once\n// コメントだけ\n' >"$work/clean.h"
printf '#pragma once\n\ninline const char* Title() { return "ぬも"; }\n' >"$work/text.h"
"$tool" --check "$work/clean.h" || fail "a header with Japanese comments only was refused"
"$tool" --check "$work/clean.h" "$work/text.h" 2>"$work/err" && fail "a header holding a text passed the check"
grep -q "^$work/text.h:3: error:" "$work/err" || fail "wrong message: $(cat "$work/err")"

printf 'const char* a = "表1";\n' >"$work/good.cpp"
"$tool" "$work/good.cpp" "$work/out.cpp" || fail "a plain text was refused"
[ "$(head -n 1 "$work/out.cpp")" = "#line 1 \"$work/good.cpp\"" ] || fail "no #line: $(head -n 1 "$work/out.cpp")"
[ "$(sed -n 2p "$work/out.cpp")" = 'const char* a = "\225\1341";' ] || fail "wrong bytes: $(sed -n 2p "$work/out.cpp")"
echo ok
