// A disk that reports an I/O error only when the save is flushed to it. Each case runs in
// a fresh copy of this program (gtest's "threadsafe" death-test style re-executes it)
// with a preloaded library that makes fsync fail, since the C library's fsync cannot be
// swapped in a process that is already running.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>

#include "Support.h"
#include "forms/Exception.h"
#include "records/LineList.h"

namespace {

using namespace records;
using namespace records_test;

const std::string kWriteErrorMessage =
    "\x83\x58\x83\x67\x83\x8a\x81\x5b\x83\x80\x82\xd6\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b";
const std::string kOld = "3\r\n15\r\n";
const std::string kNew = "4\r\n20\r\n";

struct SyncCase {
    const char* failing;  // what NUMO_FAIL_FSYNC names
    std::string left;     // what the save file holds afterwards
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.failing; }

class SaveSync : public testing::TestWithParam<SyncCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static constexpr const char* kFolderVariable = "NUMO_SAVE_SYNC_FOLDER";
};

// The file's own flush fails before the rename: the old save stays. The folder's flush
// fails after it: the new save is in place but may not survive a power cut, which is
// still reported. Either way no temporary file is left behind.
TEST_P(SaveSync, AFailingFsyncIsAWriteError) {
    // The case's copy of the program works in its parent's folder.
    std::optional<ScratchDir> own;
    std::string folder;
    if (const char* parents = std::getenv(kFolderVariable)) {
        folder = parents;
    } else {
        own.emplace();
        folder = own->path();
        WriteFile(folder + "/sav.dat", kOld);
    }
    const std::string save = folder + "/sav.dat";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    setenv(kFolderVariable, folder.c_str(), 1);
    setenv("NUMO_FAIL_FSYNC", GetParam().failing, 1);
    setenv("LD_PRELOAD", FAILING_FSYNC_PATH, 1);
    // AddressSanitizer wants to come first; the preloaded library does not need it to.
    setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
    EXPECT_EXIT(
        {
            const std::string outcome = Outcome([&] { SaveToFile(kNew, save); });
            if (outcome != kWriteErrorMessage) std::fprintf(stderr, "FAILED: the save gave \"%s\"\n", outcome.c_str());
            std::exit(outcome == kWriteErrorMessage ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    unsetenv(kFolderVariable);
    unsetenv("NUMO_FAIL_FSYNC");
    unsetenv("LD_PRELOAD");
    if (asan)
        setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(ReadFile(save), GetParam().left);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"sav.dat"});
}

INSTANTIATE_TEST_SUITE_P(Flushes, SaveSync, testing::Values(SyncCase{"file", kOld}, SyncCase{"folder", kNew}),
                         [](const testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.failing); });

}  // namespace
