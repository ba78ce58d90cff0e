// Conversions at the edges, and the game's fixed texts as the bytes it keeps.
#include <gtest/gtest.h>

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

TEST(Text, SystemPathSplitsOnlyAtRealSeparators) {
    EXPECT_EQ(forms::SystemPath(".\\dat\\sav.dat"), "./dat/sav.dat");
    EXPECT_EQ(forms::SystemPath("スコア.txt"), u8"スコア.txt");
    // "ソ" ends in the byte of "\", which must stay part of the name.
    EXPECT_EQ(forms::SystemPath("\x83\x5c\\x"), u8"ソ/x");
}

}  // namespace
