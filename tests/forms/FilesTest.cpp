// Reading the files the game names: only plain files are read, and nothing else makes
// the game wait or read without end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "forms/Exception.h"
#include "forms/Files.h"

namespace {

struct Read {
    std::string message = "(no failure)";
    bool sized = false;
    std::uint64_t size = 0;
    std::string bytes;
};

// Reads at most limit bytes, however many the file goes on to give.
Read ReadAll(const std::string& gamePath, std::size_t limit = 1u << 20) {
    Read r;
    try {
        forms::ReadGameFile(
            gamePath,
            [&](std::uint64_t size) {
                r.sized = true;
                r.size = size;
            },
            [&](std::string_view piece) {
                r.bytes.append(piece.substr(0, limit - r.bytes.size()));
                return r.bytes.size() < limit;
            });
    } catch (const Exception& e) {
        r.message = e.Message();
    }
    return r;
}

TEST(ReadGameFile, OnlyPlainFilesAreRead) {
    ScratchDir dir;
    const std::string gamePath = dir.path() + "\\" + "sav.dat";
    for (std::size_t i = 0; i < kNotPlainFileCount; ++i) {
        const NotPlainFile& kind = kNotPlainFiles[i];
        SCOPED_TRACE(kind.kind);
        kind.make(dir / "sav.dat");
        Read r;
        EXPECT_FALSE(WaitedForAWriter(dir / "sav.dat", [&] { r = ReadAll(gamePath); }));
        EXPECT_EQ(r.message, "ファイル " + gamePath + " は開けません");  // CP932, as this file is built
        EXPECT_FALSE(r.sized) << "nothing is read from it";
        EXPECT_EQ(r.bytes.size(), 0u);
    }
}

TEST(ReadGameFile, PlainFilesAndLinksToThem) {
    ScratchDir dir;
    WriteFile(dir / "plain.dat", "3\r\n15\r\n");
    std::filesystem::create_symlink(dir / "plain.dat", dir / "link.dat");
    for (const char* name : {"plain.dat", "link.dat"}) {
        SCOPED_TRACE(name);
        const Read r = ReadAll(dir.path() + "\\" + name);
        EXPECT_EQ(r.message, "(no failure)");
        EXPECT_TRUE(r.sized);
        EXPECT_EQ(r.size, 7u);
        EXPECT_EQ(r.bytes, "3\r\n15\r\n");
    }
}

TEST(ReadGameFile, AFileIsReadToItsEndWhateverItsSizeSaid) {
    // The kernel's plain files of size 0 have bytes all the same, as a file that grows
    // while it is read has more than its size said: the reader goes by the reads.
    const Read r = ReadAll("/proc/self/maps");
    EXPECT_EQ(r.message, "(no failure)");
    EXPECT_TRUE(r.sized);
    EXPECT_EQ(r.size, 0u);
    EXPECT_NE(r.bytes.find("[stack]"), std::string::npos);
}

// A read that fails is the read error, not the end of a shorter file: the kernel's
// /proc/self/mem is a plain file whose first read fails with EIO (nothing is mapped at
// address 0).
TEST(ReadGameFile, AFailingReadIsAReadErrorNotTheEnd) {
    const Read r = ReadAll("/proc/self/mem");
    EXPECT_EQ(r.message, "ストリームからの読み込みエラー");  // CP932, as this file is built
    EXPECT_TRUE(r.sized) << "the file was opened";
    EXPECT_EQ(r.bytes.size(), 0u);
}

}  // namespace
