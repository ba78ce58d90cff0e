// Conversions at the edges, and the game's fixed texts as the bytes it keeps.
#include <gtest/gtest.h>

#include "forms/Files.h"
#include "forms/Text.h"

namespace {

TEST(Text, GameTextsAreCodePage932Bytes) {
    // Compiled from UTF-8 source; the program holds them as CP932.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"ぬも", "\x82\xca\x82\xe0"},
        {"計算すき？", "\x8c\x76\x8e\x5a\x82\xb7\x82\xab\x81\x48"},
        {"そうだよね！", "\x82\xbb\x82\xa4\x82\xbe\x82\xe6\x82\xcb\x81\x49"},
        {"計算大嫌い！", "\x8c\x76\x8e\x5a\x91\xe5\x8c\x99\x82\xa2\x81\x49"},
        {"おしまい！", "\x82\xa8\x82\xb5\x82\xdc\x82\xa2\x81\x49"},
        {"ハイスコア：", "\x83\x6e\x83\x43\x83\x58\x83\x52\x83\x41\x81\x46"},
        {"時間：", "\x8e\x9e\x8a\xd4\x81\x46"},
        {"IQ：", "IQ\x81\x46"},
        {"はい(&Y)", "\x82\xcd\x82\xa2(&Y)"},
        {"いいえ(&N)", "\x82\xa2\x82\xa2\x82\xa6(&N)"},
        {"ＭＳ Ｐゴシック", "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"},
    };
    for (const auto& [text, bytes] : texts) EXPECT_EQ(text, bytes);
}

TEST(Text, Cp932ToUtf8ReplacesWhatIsNotCp932) {
    EXPECT_EQ(forms::Cp932ToUtf8("\x82\xca\x82\xe0"), u8"ぬも");
    EXPECT_EQ(forms::Cp932ToUtf8("a\x82"), u8"a\uFFFD");  // lead byte cut off
    EXPECT_EQ(forms::Cp932ToUtf8("\xa0"
                                 "b"),
              u8"\uFFFDb");
    EXPECT_EQ(forms::Cp932ToUtf8(""), "");
}

TEST(Text, Utf8ToCp932RefusesWhatItCannotHold) {
    EXPECT_EQ(forms::Utf8ToCp932(u8"０"), std::optional<std::string>("\x82\x4f"));
    const char* emoji = u8"😀";  // outside the macro, whose text is kept as CP932
    EXPECT_EQ(forms::Utf8ToCp932(emoji), std::nullopt);
}

// A path with "/" between folders as this system writes it.
std::string Separated(std::string path) {
    for (char& c : path)
        if (c == '/') c = forms::kPathSeparator[0];
    return path;
}

TEST(Text, SystemPathSplitsOnlyAtRealSeparators) {
    EXPECT_EQ(forms::SystemPath(".\\dat\\sav.dat"), Separated("./dat/sav.dat"));
    EXPECT_EQ(forms::SystemPath("スコア.txt"), u8"スコア.txt");
    // "ソ" ends in the byte of "\", which must stay part of the name.
    EXPECT_EQ(forms::SystemPath("\x83\x5c\\x"), Separated(u8"ソ/x"));
}

// Where code page 932 as the C library has it and as Windows has it could part: the two
// must give the same text for the same bytes, or a name or a message would differ from
// one platform to the other. Bytes that neither gives a character are U+FFFD, each on its
// own, and reading goes on after them.
TEST(Text, BytesReadTheSameOnEveryPlatform) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x80", u8"\uFFFD"},
        {"\xa0", u8"\uFFFD"},
        {"\xfd\xfe\xff", u8"\uFFFD\uFFFD\uFFFD"},
        {"\x81\x20", u8"\uFFFD "},  // a lead byte without its trail byte
        {"\x5c\x7e", "\\~"},        // ASCII, not yen and overline
        {"\x81\x5f", u8"\uFF3C"},   // fullwidth reverse solidus
        {"\x81\x60", u8"\uFF5E"},   // fullwidth tilde, not the wave dash
        {"\x81\x61", u8"\u2225"},
        {"\x81\x7c", u8"\uFF0D"},
        {"\x81\x91\x81\x92\x81\xca", u8"\uFFE0\uFFE1\uFFE2"},
        {"\x87\x40\x87\x90", u8"\u2460\u2252"},                // NEC's row 13
        {"\xed\x40\xfa\x40\xfa\x54", u8"\u7E8A\u2170\uFFE2"},  // NEC's and IBM's extensions
        {"\xf0\x40", u8"\uE000"},                              // the user's own characters
        {"\xb1\xdd", u8"\uFF71\uFF9D"},                        // halfwidth katakana
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(forms::Cp932ToUtf8(bytes), text) << bytes;
}

// And the same bytes for the same text. Characters with two CP932 forms get the one both
// platforms write; a few that Windows' own table has no form for get the C library's.
TEST(Text, TextsWriteTheSameBytesOnEveryPlatform) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {u8"\u00A5\u203E", "\x5c\x7e"},
        {u8"\u301C\uFF5E", "\x81\x60\x81\x60"},
        {u8"\u2212\uFF0D", "\x81\x7c\x81\x7c"},
        {u8"\u2014\u2016\u2225", "\x81\x5c\x81\x61\x81\x61"},
        {u8"\u00A2\u00A3\u00AC\uFFE2", "\x81\x91\x81\x92\x81\xca\x81\xca"},
        {u8"\u2252\u2160\u2170\u7E8A", "\x81\xe0\x87\x54\xfa\x40\xfa\x5c"},
        {u8"\uE000", "\xf0\x40"},
        {u8"\u0080", std::nullopt},
        {u8"\uF8F0", std::nullopt},
        {u8"\u00E9", std::nullopt},
        {"\xff", std::nullopt},  // not UTF-8 at all
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(forms::Utf8ToCp932(text), bytes) << text;
}

}  // namespace
