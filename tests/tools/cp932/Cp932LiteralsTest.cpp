// The rewriting of a source's texts into CP932 escapes. The inputs here are UTF-8, as the
// game's sources are: this test program is itself compiled unconverted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Cp932Literals.h"

namespace {

using cp932::ConversionError;
using cp932::ConvertLiterals;

// Both tables below use this type. The table of texts that must not change leaves the last field
// empty, since its test compares the output with the source itself.
struct Case {
    const char* what;
    std::string source;
    // Matched byte for byte, so spacing, escapes that were already there and literal suffixes such
    // as _s count too.
    std::string converted;
};

// The expected bytes are octal because an octal escape ends after three digits at most, while a
// hex one runs on through every hex digit after it. 表1 is 95 5C 31: 0x95 gives \225, 0x5C gives
// \134, and the 1 follows as a plain character, so \1341 reads as two characters.
const Case kCases[] = {
    {"a caption", "s = \"ハイスコア：\";", R"(s = "\203\156\203\103\203\130\203\122\203\101\201\106";)"},
    {"escapes and ASCII around the text stay", R"(f("a\n%sア\t");)", R"(f("a\n%s\203\101\t");)"},
    // 表 is 95 5C: its trail byte is a backslash, and the digit after it must stay a digit.
    {"a trail byte 0x5C before a digit", "\"表1\"", R"("\225\1341")"},
    {"a hex escape before the text ends there", R"("\x41表")", R"("\x41\225\134")"},
    {"an escaped backslash before the text", R"("\\ア")", R"("\\\203\101")"},
    {"escaped quotes around the text", R"("\"ア\"")", R"("\"\203\101\"")"},
    {"a half-width katakana character literal is one byte", "c = 'ｱ';", R"(c = '\261';)"},
    {"NEC symbols and full-width forms", "\"①～－\"", R"("\207\100\201\140\201\174")"},
    {"a text in a macro is a text", "#define TITLE \"ぬも\"", R"(#define TITLE "\202\312\202\340")"},
    {"texts on one line, each converted", "a(\"ぬ\", 'ｱ', \"x\", \"も\");",
     R"(a("\202\312", '\261', "x", "\202\340");)"},
    {"a line splice inside a text", "\"ア\\\nイ\"", "\"\\203\\101\\\n\\203\\103\""},
    {"a digit separator opens no character literal", "n = 1'000 + 'ｱ';", R"(n = 1'000 + '\261';)"},
    {"an apostrophe in #error opens no literal", "#error don't\ns = \"ア\";", "#error don't\ns = \"\\203\\101\";"},
    {"a narrow raw text becomes one literal per line", "R\"(ア\n\"イ\")\"",
     "\"\\203\\101\\n\"\n\"\\\"\\203\\103\\\"\""},
    {"a raw text with a delimiter", "R\"ab(ア)\")ab\"_s", R"("\203\101)\""_s)"},
};

// Everything that is not a narrow text stays byte for byte.
const Case kUntouched[] = {
    {"prefixed literals", "u8\"ぬも\" u\"ぬ\" U\"ぬ\" L\"ぬ\" u8'a' L'ぬ' u8\"😀\"", ""},
    {"prefixed raw literals", "u8R\"x(ぬ\")x\" LR\"(も)\"", ""},
    {"comments", "// \"ぬも\" 'ア'\n/* 'ア'\n \"も\" */ x", ""},
    {"a line comment spliced onto the next line", "// a \\\n\"ア\"\n", ""},
    {"ASCII texts", R"("abc\x41" 'a' '\'' "\"")", ""},
    {"include names", "#include \"ぬも.h\"\n  #  include \"ア.h\"\n#line 3 \"ぬ.cpp\"", ""},
    {"identifiers that end in a prefix letter", "FOOL BAR u8x R2", ""},
    {"an unterminated comment", "/* ア \"ぬ\"", ""},
    {"an unterminated text", "\"ア\n", ""},
    {"nothing", "", ""},
};

// Counts real newlines only. The two characters \n inside a converted text add nothing, so the raw
// text over two lines counts one before and one after.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(Cp932Literals, TextsBecomeEscapedCp932Bytes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string out = ConvertLiterals(c.source, "x.cpp");
        EXPECT_EQ(out, c.converted);
        // Line numbers in compiler messages and __LINE__ stay right only if the conversion neither
        // adds nor drops a line.
        EXPECT_EQ(Lines(out), Lines(c.source)) << "the lines moved";
        // Without the cast, a byte such as 0x83 would be negative where char is signed and would
        // pass as ASCII.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            << "non-ASCII left in " << out;
    }
}

TEST(Cp932Literals, EverythingElseStaysAsItIs) {
    for (const Case& c : kUntouched) {
        SCOPED_TRACE(c.what);
        // This also holds for unfinished input: an unclosed comment or text comes back as it was,
        // with no ConversionError.
        EXPECT_EQ(ConvertLiterals(c.source, "x.cpp"), c.source);
    }
}

TEST(Cp932Literals, ATextWithoutCp932FormFailsWithItsFileAndLine) {
    const struct {
        std::string source;
        std::string message;
    } kErrors[] = {
        {"s = \"ぬも😀\";", "game.cpp:1: error: \"😀\" has no CP932 form"},
        {"// ok\n/* ok */\nc = 'é';", "game.cpp:3: error: \"é\" has no CP932 form"},
        {"x\ns = R\"(ア\n€)\";", "game.cpp:3: error: \"€\" has no CP932 form"},
        {"\n\"ア\xff\"", "game.cpp:2: error: the text is not UTF-8"},
        {"\"\xe3\x81\"", "game.cpp:1: error: the text is not UTF-8"},
        {"\"\x81\"", "game.cpp:1: error: the text is not UTF-8"},
    };
    for (const auto& e : kErrors) {
        SCOPED_TRACE(e.source);
        try {
            ConvertLiterals(e.source, "game.cpp");
            // Reached only when nothing was thrown; the loop then goes on to the next source.
            ADD_FAILURE() << "converted without a word";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), e.message);
        }
    }
}

}  // namespace
