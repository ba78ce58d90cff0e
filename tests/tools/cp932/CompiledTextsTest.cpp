// This program is compiled from its converted copy, as the game is: its texts must hold
// CP932 bytes with whichever compiler built it, and its diagnostics name this file.
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CompiledTexts, HoldCp932Bytes) {
    const struct {
        std::string text, bytes;
    } kTexts[] = {
        {"ハイスコア：", "\x83\x6e\x83\x43\x83\x58\x83\x52\x83\x41\x81\x46"},
        {"ファイル %s は開けません",
         "\x83\x74\x83\x40\x83\x43\x83\x8b %s \x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1"},
        {"[かしこ！]", "[\x82\xa9\x82\xb5\x82\xb1\x81\x49]"},
        {"表1",
         "\x95\x5c"
         "1"},
        {"ソ\\", "\x83\x5c\\"},
        {R"(ア
イ)",
         "\x83\x41\n\x83\x43"},
    };
    for (const auto& t : kTexts) EXPECT_EQ(t.text, t.bytes);
    EXPECT_EQ('ｱ', '\xb1');
    EXPECT_EQ(std::string(u8"ぬ"), "\xe3\x81\xac") << "a u8 text stays UTF-8";
}

// A build that maps the source folder's prefix (Debian's -ffile-prefix-map) names the same
// file by a shorter path: what counts is that it is this file, not its converted copy.
TEST(CompiledTexts, DiagnosticsNameTheRealSourceAndLine) {
    const std::string file = __FILE__, source = NUMO_THIS_SOURCE, tail = "/tests/tools/cp932/CompiledTextsTest.cpp";
    EXPECT_TRUE(file == source ||
                (file.size() > tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0 &&
                 file.find("/cp932/tests/") == std::string::npos))
        << file;
    EXPECT_EQ(__LINE__, 38);  // this line's number in this file
}

}  // namespace
