// A game killed while it saves (power button, OOM killer, "kill -9") must leave the save
// file it had or the one it was writing, never a mix or a cut-off file: the next start
// reads it back as the player's records.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

bool IsTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string stem = "." + name + ".";
    return entry.size() > stem.size() + 4 && entry.compare(0, stem.size(), stem) == 0 &&
           entry.compare(entry.size() - 4, 4, ".tmp") == 0;
}

// Stops the saving child inside a save: after it has begun skip saves, once it is frozen
// while the temporary file of a save is still there, i.e. between its creation and the
// rename. A save that ends before the child is stopped lets it go on to the next one, so
// a busy machine only makes this slower, never lets a kill land outside a save. Returns
// the temporary file's name, or "" (with a failure added) when the child gave none.
std::string StopInsideSave(pid_t child, int events, int skip) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        pollfd ready{events, POLLIN, 0};
        if (::poll(&ready, 1, 60000) != 1) {
            ADD_FAILURE() << "the saving child made no temporary file within a minute";
            return std::string();
        }
        const ssize_t got = ::read(events, buffer.data(), buffer.size());
        if (got <= 0) {
            ADD_FAILURE() << "reading the folder's events failed";
            return std::string();
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string entry = event->len ? event->name : "";
            if (!IsTemporaryOf(entry, "sav.dat")) continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            int status = 0;
            if (::kill(child, SIGSTOP) != 0 || ::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
                ADD_FAILURE() << "the saving child could not be stopped (status " << status << ")";
                return std::string();
            }
            if (fs::exists("dat/" + entry)) return entry;
            ::kill(child, SIGCONT);
        }
    }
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

    int whole = 0, heldA = 0, heldB = 0, leftBehind = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const int events = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(events, 0) << "inotify";
        ASSERT_GE(::inotify_add_watch(events, "dat", IN_CREATE), 0) << "inotify watch";
        std::fflush(nullptr);  // nothing buffered is written twice by the child
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork";
        if (child == 0) SaveForever(a, b, path);
        // From none to three saves done before the one that is cut: the file then holds
        // A, B or whatever the last kill left.
        const std::string temporary = StopInsideSave(child, events, kill % 4);
        ::close(events);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child ended by itself (a save failed), status " << status;
        ASSERT_FALSE(temporary.empty());

        leftBehind += fs::exists("dat/" + temporary);
        const std::string held = ReadFile("dat/sav.dat");
        if (held == a || held == b) {
            ++whole;
            (held == a ? heldA : heldB)++;
        } else if (kill - whole < 5) {  // the first few tell enough
            ADD_FAILURE() << "kill " << kill << " left " << held.size() << " bytes that are neither save";
        }
    }
    std::printf("kills survived: %d of %d (file held A %d times, B %d times; %d kills left a temporary file)\n", whole,
                kKills, heldA, heldB, leftBehind);
    EXPECT_EQ(whole, kKills);
    // Every kill cut a save short, after saves of both texts had been done.
    EXPECT_EQ(leftBehind, kKills);
    EXPECT_GT(heldA, 0);
    EXPECT_GT(heldB, 0);
    // The next good save clears what the killed ones left.
    SaveToFile(a, path);
    EXPECT_EQ(LeftoverFiles("dat", "sav.dat"), 0);
}

// Copies of the game started in one folder save the same file at the same moments (at
// the end of their plays, or one's questionnaire and the other's end of play). Every
// save must succeed and the file must be one of them, whole: one save's clean-up of
// killed saves must never take another's file that is still on its way.
TEST(RacingSaves, EverySaveSucceedsAndTheFileIsOneWholeSave) {
    constexpr int kProcesses = 3;
    constexpr int kSaves = 400;
    std::vector<std::string> texts;
    for (int p = 0; p < kProcesses; ++p) texts.push_back(Content(static_cast<char>('A' + p), 50 + 25 * p));

    ScratchDir scratch;
    CurrentDir inside(scratch.path());
    fs::create_directory("dat");
    const std::string path = ".\\dat\\sav.dat";
    SaveToFile(texts[0], path);

    // The children wait at this pipe until all of them exist, so that their saves overlap.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork";
        if (child == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0) _exit(101);
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) {
                try {
                    SaveToFile(texts[static_cast<std::size_t>(p)], path);
                } catch (...) {
                    ++failed;
                }
            }
            _exit(std::min(failed, 100));
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);  // go
    for (std::size_t p = 0; p < children.size(); ++p) {
        int status = 0;
        ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
        ASSERT_TRUE(WIFEXITED(status)) << "process " << p << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "saves of process " << p << " that failed (of " << kSaves << "; 100 means 100 or more)";
    }
    const std::string held = ReadFile("dat/sav.dat");
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), held) != texts.end())
        << "the file holds " << held.size() << " bytes that are none of the saves";
    EXPECT_EQ(LeftoverFiles("dat", "sav.dat"), 0);
}

}  // namespace
