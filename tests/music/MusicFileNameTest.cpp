// Where the game looks for its tune. Compiled with the game's CP932 literals, so the
// expected names below are CP932 bytes while the program paths (u8"") are UTF-8.
#include <gtest/gtest.h>

#include <filesystem>

#include "forms/Files.h"
#include "music/GuruGuruSMF.h"

namespace {

struct Case {
    const char* what;
    std::string programPath;  // UTF-8, as the file system has it
    std::string expected;     // as the game passes it to GGSAddList
};

// A path written with "/" as this system writes it.
std::string Separated(std::string path) {
    for (char& c : path)
        if (c == '/') c = forms::kPathSeparator[0];
    return path;
}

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
        {"a drive's root folder", "C:/numo.exe", "C:/dat/asa.mid"},
        // "ソ" ends in the byte of "\" in CP932; the folder is found in the UTF-8 name.
        {u8"a folder named with a \\ trail byte", u8"/home/ソフト/numo", "/home/ソフト/dat/asa.mid"},
    };
    for (const Case& c : cases) EXPECT_EQ(MusicFileName(Separated(c.programPath)), Separated(c.expected)) << c.what;
}

TEST(ProgramPath, IsThisProgramsFullPath) {
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    const std::filesystem::path program = std::filesystem::u8path(path);
    EXPECT_TRUE(program.is_absolute()) << path;
    EXPECT_EQ(program.stem().u8string(), "music_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(program)) << path;
    // Its own separator throughout, so that the tune's name is built the same way.
    EXPECT_EQ(path.find(forms::kPathSeparator[0] == '/' ? '\\' : '/'), std::string::npos) << path;
}

}  // namespace
