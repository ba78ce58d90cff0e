// A game killed while it saves (power button, OOM killer, "kill -9") must leave the save
// file it had or the one it was writing, never a mix or a cut-off file: the next start
// reads it back as the player's records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "TestFiles.h"
#include "records/LineList.h"

namespace {

using namespace records;

namespace fs = std::filesystem;

// Lines that tell where in the file they stand, so a file made of the front of one save
// and the back of the other, or a cut-off one, can never equal either save.
std::string Content(char tag, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%06d-", i);
        text += tag;
        text += number;
        text += std::string(10, tag) + "\r\n";  // 20 bytes a line
    }
    return text;
}

// Only SaveToFile runs in the child, and it never returns to the test.
[[noreturn]] void SaveForever(const std::string& a, const std::string& b, const std::string& path) {
    try {
        for (;;) {
            SaveToFile(a, path);
            SaveToFile(b, path);
        }
    } catch (...) {
        _exit(3);
    }
}

int LeftoverFiles(const std::string& folder, const std::string& keep) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != keep) ++count;
    return count;
}

TEST(KilledMidSave, SaveFileIsAlwaysOneWholeSave) {
    constexpr int kKills = 200;
    const std::string a = Content('A', 2000);  // 40,000 bytes
    const std::string b = Content('B', 3000);  // 60,000 bytes
    ASSERT_EQ(a.size(), 40000u);
    ASSERT_EQ(b.size(), 60000u);

    ScratchDir scratch;
    CurrentDir inside(scratch.path());
    fs::create_directory("dat");
    const std::string path = ".\\dat\\sav.dat";
    SaveToFile(a, path);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 5000);
    int whole = 0, heldA = 0, heldB = 0, leftBehind = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        std::fflush(nullptr);  // nothing buffered is written twice by the child
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork";
        if (child == 0) SaveForever(a, b, path);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child ended by itself (a save failed), status " << status;

        leftBehind += LeftoverFiles("dat", "sav.dat") > 0;
        const std::string held = ReadFile("dat/sav.dat");
        if (held == a || held == b) {
            ++whole;
            (held == a ? heldA : heldB)++;
        } else if (kill - whole < 5) {  // the first few tell enough
            ADD_FAILURE() << "kill " << kill << " left " << held.size() << " bytes that are neither save (seed "
                          << seed << ")";
        }
    }
    std::printf("kills survived: %d of %d (file held A %d times, B %d times; %d kills left a temporary file)\n",
                whole, kKills, heldA, heldB, leftBehind);
    EXPECT_EQ(whole, kKills) << "seed " << seed;
    // Without these the kills did not land on the saving at all and proved nothing.
    EXPECT_GT(heldA, 0);
    EXPECT_GT(heldB, 0);
    EXPECT_GT(leftBehind, 0) << "no kill landed while a save was being written";
    // The next good save clears what the killed ones left.
    SaveToFile(a, path);
    EXPECT_EQ(LeftoverFiles("dat", "sav.dat"), 0);
}

}  // namespace
