// The game's own font configuration. Each test leaves fontconfig with some configuration
// current, so these tests have a program of their own.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fonts.h"

namespace {

struct Match {
    std::string file;
    bool antialias = false, hinting = false, embolden = false;
    int hintStyle = -1;
};

// What fontconfig settles on for a request, the way Qt asks for a font to draw with.
Match MatchFont(const char* request) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    Match m;
    if (found) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) m.file = reinterpret_cast<char*>(file);
        FcBool b;
        if (FcPatternGetBool(found, FC_ANTIALIAS, 0, &b) == FcResultMatch) m.antialias = b;
        if (FcPatternGetBool(found, FC_HINTING, 0, &b) == FcResultMatch) m.hinting = b;
        if (FcPatternGetBool(found, FC_EMBOLDEN, 0, &b) == FcResultMatch) m.embolden = b;
        FcPatternGetInteger(found, FC_HINT_STYLE, 0, &m.hintStyle);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return m;
}

std::string FolderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

// An empty folder whose name holds XML's own characters. A fixed name: fontconfig keeps a
// cache for every folder it has looked into, and this way it is always the same one.
std::string OddEmptyFolder() {
    const std::string folder = std::string(NUMO_TEST_BINARY_DIR) + "/fonts & <odd> \"names\"";
    mkdir(folder.c_str(), 0755);
    return folder;
}

int FontCount() {
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    return fonts ? fonts->nfont : 0;
}

class GameFonts : public testing::Test {
protected:
    void SetUp() override {
        // The folder holding Ume P Gothic, as the build found it (the test program starts
        // with the game's configuration).
        const std::string file = MatchFont("Ume P Gothic").file;
        ASSERT_NE(file.find("ume-pgo4.ttf"), std::string::npos)
            << "Ume P Gothic is not installed (fonts-horai-umefont)";
        faceFolder = FolderOf(file);
    }
    std::string faceFolder;
};

TEST_F(GameFonts, KnowOnlyTheirFoldersAndDrawSmoothUnhintedText) {
    ASSERT_TRUE(forms::UseGameFonts({faceFolder}, forms::kGameFamily));
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    ASSERT_NE(fonts, nullptr);
    ASSERT_GT(fonts->nfont, 0);
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        ASSERT_EQ(FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file), FcResultMatch);
        EXPECT_EQ(FolderOf(reinterpret_cast<char*>(file)), faceFolder);
    }

    Match regular = MatchFont("Ume P Gothic:pixelsize=12");
    EXPECT_EQ(regular.file, faceFolder + "/ume-pgo4.ttf");
    EXPECT_TRUE(regular.antialias);
    EXPECT_FALSE(regular.hinting);
    EXPECT_EQ(regular.hintStyle, FC_HINT_NONE);
    EXPECT_FALSE(regular.embolden);
    // The face has one weight. Its bold is made by the form library, which widens each
    // character by one pixel; fontconfig thickening it as well would make it too heavy.
    Match bold = MatchFont("Ume P Gothic:pixelsize=20:bold");
    EXPECT_EQ(bold.file, faceFolder + "/ume-pgo4.ttf");
    EXPECT_FALSE(bold.embolden);
    // A face the folders do not hold still gives a font to draw with.
    EXPECT_EQ(FolderOf(MatchFont("Some Face Nobody Has").file), faceFolder);
}

TEST_F(GameFonts, FolderNamesNeedNoCareInTheConfiguration) {
    // A folder name the configuration could not read as written would make it all fail.
    EXPECT_TRUE(forms::UseGameFonts({faceFolder, OddEmptyFolder()}, forms::kGameFamily));
    Match m = MatchFont("Ume P Gothic");
    EXPECT_EQ(m.file, faceFolder + "/ume-pgo4.ttf");
    EXPECT_EQ(m.hintStyle, FC_HINT_NONE);  // the rest of the configuration was read too
}

TEST_F(GameFonts, FoldersWithoutTheGamesFaceLeaveTheConfigurationAsItWas) {
    ASSERT_TRUE(forms::UseGameFonts({faceFolder}, forms::kGameFamily));
    FcConfig* before = FcConfigGetCurrent();
    const int count = FontCount();
    const struct {
        std::vector<std::string> folders;
        const char* family;
    } cases[] = {
        {{}, forms::kGameFamily},
        {{OddEmptyFolder()}, forms::kGameFamily},
        {{faceFolder, faceFolder + "/no-such-folder"}, forms::kGameFamily},
        {{faceFolder + "/ume-pgo4.ttf"}, forms::kGameFamily},
        // Fonts, but not the game's: its text would have no face to be drawn in.
        {{faceFolder}, "Some Face Nobody Has"},
    };
    for (const auto& c : cases) {
        const auto& folders = c.folders;
        EXPECT_FALSE(forms::UseGameFonts(folders, c.family)) << (folders.empty() ? "(none)" : folders.back());
        EXPECT_EQ(FcConfigGetCurrent(), before);
        EXPECT_EQ(FontCount(), count);
    }
}

}  // namespace

namespace {

// A configuration of the player's own is told apart from the game's by its hinting.

// Runs in a fresh copy of this program, which made its font configuration at start the way
// the game does, with FONTCONFIG_FILE set. It ends the copy with kChecked only when it ran
// and its checks held, so a filter that matches no test cannot pass for it.
constexpr int kChecked = 42;

TEST(PlayersFontConfiguration, DISABLED_InAFreshProgram) {
    Match m = MatchFont("Ume P Gothic");
    EXPECT_EQ(m.hintStyle, FC_HINT_FULL);
    EXPECT_NE(m.file.find("ume-pgo4.ttf"), std::string::npos);
    if (!HasFailure()) std::_Exit(kChecked);
}

TEST(PlayersFontConfiguration, IsUsedWhenNamedInFontconfigFile) {
    const std::string faceFolder = FolderOf(MatchFont("Ume P Gothic").file);
    const std::string file = std::string(NUMO_TEST_BINARY_DIR) + "/players-fonts.conf";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f,
                     "<?xml version=\"1.0\"?><fontconfig><dir>%s</dir>"
                     "<cachedir>/var/cache/fontconfig</cachedir>"
                     "<match target=\"font\"><edit name=\"hintstyle\" mode=\"assign\">"
                     "<const>hintfull</const></edit></match></fontconfig>",
                     faceFolder.c_str());
        std::fclose(f);
    }
    const std::string command = "FONTCONFIG_FILE='" + file + "' /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests"
                                " --gtest_filter=PlayersFontConfiguration.DISABLED_InAFreshProgram"
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kChecked) << "the fresh program did not run its checks, or they failed";
}

}  // namespace
