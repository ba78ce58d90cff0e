// Saves against faults that cannot be made on cue: a rename that the disk refuses, and
// another process that puts a file of its own under a leftover's name at the moment the
// save has looked at the leftover. Each case runs in a fresh copy of this program (gtest's
// "threadsafe" death-test style re-executes it) with a preloaded library that brings the
// fault, as the C library cannot be swapped in a process that is already running.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include "Support.h"
#include "forms/Exception.h"
#include "records/LineList.h"

namespace {

using namespace records;
using namespace records_test;

const std::string kWriteErrorMessage =
    "\x83\x58\x83\x67\x83\x8a\x81\x5b\x83\x80\x82\xd6\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b";
const std::string kCannotCreatePattern =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x20%s\x20\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
const std::string kOld = "3\r\n15\r\n";
const std::string kNew = "4\r\n20\r\n";
constexpr const char* kFolderVariable = "NUMO_SAVE_FAULTS_FOLDER";

// Runs the save in a copy of this program with the fault's variable set to value (given
// the folder), and expects it to end with the message expected (given the save's path).
// The folder is made and filled by prepare in the parent; the copy works in that folder.
void ExpectSaveInACopy(const char* variable, const std::function<std::string(const std::string& folder)>& value,
                       const std::function<std::string(const std::string& save)>& expected,
                       const std::function<void(const std::string& folder)>& prepare, std::string& folderOut,
                       std::optional<ScratchDir>& own) {
    std::string folder;
    if (const char* parents = std::getenv(kFolderVariable)) {
        folder = parents;
    } else {
        own.emplace();
        folder = own->path();
        WriteFile(folder + "/sav.dat", kOld);
        prepare(folder);
    }
    folderOut = folder;
    const std::string save = folder + "/sav.dat";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    setenv(kFolderVariable, folder.c_str(), 1);
    setenv(variable, value(folder).c_str(), 1);
    setenv("LD_PRELOAD", SAVE_FAULTS_PATH, 1);
    setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
    const std::string want = expected(save);
    EXPECT_EXIT(
        {
            const std::string outcome = Outcome([&] { SaveToFile(kNew, save); });
            if (outcome != want) std::fprintf(stderr, "FAILED: the save gave \"%s\"\n", outcome.c_str());
            std::exit(outcome == want ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    unsetenv(kFolderVariable);
    unsetenv(variable);
    unsetenv("LD_PRELOAD");
    if (asan)
        setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

struct RenameCase {
    const char* name;
    int error;
    bool writeError;  // else "cannot create"
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class SaveRename : public testing::TestWithParam<RenameCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A rename refused for want of room or by the disk is a failed write of the save, as the
// same failure of the write itself would be; refused for any other reason, the file could
// not be made. Either way the old save stays whole and nothing is left behind.
TEST_P(SaveRename, TheRenamesErrorDecidesTheMessage) {
    const RenameCase& c = GetParam();
    std::optional<ScratchDir> own;
    std::string folder;
    ExpectSaveInACopy(
        "NUMO_FAIL_RENAME", [&](const std::string&) { return std::to_string(c.error); },
        [&](const std::string& save) {
            return c.writeError ? kWriteErrorMessage : FormatMessage(kCannotCreatePattern, save);
        },
        [](const std::string&) {}, folder, own);
    EXPECT_EQ(ReadFile(folder + "/sav.dat"), kOld);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"sav.dat"});
}

INSTANTIATE_TEST_SUITE_P(Errors, SaveRename,
                         testing::Values(RenameCase{"ENOSPC", ENOSPC, true}, RenameCase{"EDQUOT", EDQUOT, true},
                                         RenameCase{"EIO", EIO, true}, RenameCase{"EACCES", EACCES, false},
                                         RenameCase{"EXDEV", EXDEV, false}),
                         [](const testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

class SaveLeftovers : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The save looks at a leftover, locks it, and only then removes it, if the name still
// holds what it locked: here another process has put a file of its own under that name in
// between, and that file must stay.
TEST_F(SaveLeftovers, ANameThatNowHoldsAnotherFileIsLeftAlone) {
    const std::string leftover = ".sav.dat.123456.tmp";
    std::optional<ScratchDir> own;
    std::string folder;
    ExpectSaveInACopy(
        "NUMO_SWAP_AT_TRYLOCK", [&](const std::string& f) { return f + "/theirs|" + f + "/" + leftover; },
        [](const std::string&) { return std::string(kNoException); },
        [&](const std::string& f) {
            WriteFile(f + "/" + leftover, "killed save");
            WriteFile(f + "/theirs", "someone else's");
        },
        folder, own);
    EXPECT_EQ(ReadFile(folder + "/sav.dat"), kNew);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{leftover, "sav.dat"}));
    if (FileExists(folder + "/" + leftover)) {
        EXPECT_EQ(ReadFile(folder + "/" + leftover), "someone else's");
    }
}

}  // namespace
