// Where the game looks for its tune. Compiled with the game's CP932 literals, so the
// expected names below are CP932 bytes while the program paths (u8"") are UTF-8.
#include <gtest/gtest.h>

#include <unistd.h>

#include "music/GuruGuruSMF.h"

namespace {

struct Case {
    const char* what;
    std::string programPath;  // UTF-8, as the file system has it
    std::string expected;     // as the game passes it to GGSAddList
};

TEST(MusicFileName, IsTheDatFolderBesideTheProgram) {
    const Case cases[] = {
        {"a folder", "/home/player/numo/numo", "/home/player/numo/dat/asa.mid"},
        {"the root folder keeps its separator", "/numo", "//dat/asa.mid"},
        {"a doubled separator is kept", "/games//numo", "/games///dat/asa.mid"},
        {"a Japanese folder becomes CP932", u8"/home/player/ゲーム/ぬも/numo", "/home/player/ゲーム/ぬも/dat/asa.mid"},
        {"a folder with no CP932 form stays UTF-8", u8"/home/player/🎵/numo", u8"/home/player/🎵/dat/asa.mid"},
        {"a folder whose CP932 form reads back as another name stays UTF-8", u8"/home/player/ゲーム〜/numo",
         u8"/home/player/ゲーム〜/dat/asa.mid"},
        {"a bare program name means the current folder", "numo", "./dat/asa.mid"},
    };
    for (const Case& c : cases) EXPECT_EQ(MusicFileName(c.programPath), c.expected) << c.what;
}

TEST(ProgramPath, IsThisProgramsFullPath) {
    std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "music_tests");
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}

}  // namespace
