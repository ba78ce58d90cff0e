/*
 * Saves real files through SaveToFile and checks what ends up on disk: bytes, permissions, links,
 * and what a reader running at the same time sees. Each test makes its own ScratchDir, saves into
 * it, and compares the result through ReadFile, ModeOf or Entries. Comparing the whole folder
 * listing makes a leftover temporary file fail a test just as wrong bytes do. The umask and the
 * current folder belong to the whole process, so a test that changes one does so only for its own
 * saves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "Support.h"
#include "forms/Exception.h"
#include "records/LineList.h"

namespace {

using namespace records;

using namespace records_test;
namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type, so a regular file's 0100640 compares as 0640; the set-id and sticky
    // bits stay in.
    return st.st_mode & 07777;
}

TEST(SaveToFile, ReplacesTheWholeFileWithTheText) {
    ScratchDir folder;
    const std::string path = folder / "sav.dat";
    const struct {
        const char* name;
        // The last case gives its length, 7, because a string made from the bare literal would
        // stop at the NUL after five bytes.
        std::string text;
    } cases[] = {
        {"shorter than the old file", "3\r\n15"},
        {"empty", ""},
        {"final break kept", "3\r\n15\r\n"},
        {"bytes as they are", std::string("a\nb\rc\0d", 7)},
    };
    for (const auto& c : cases) {
        // A hundred bytes are longer than any case's text, so a tail of the old file would show.
        WriteFile(path, std::string(100, 'o'));
        const std::string text = c.text;
        SaveToFile(text, path);
        EXPECT_EQ(ReadFile(path), c.text) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"sav.dat"}) << c.name;
    }
}

TEST(SaveToFile, WritesTheGamesBackslashPathAndItsCp932NameAsUtf8) {
    ScratchDir folder;
    CurrentDir inside(folder.path());
    fs::create_directory("dat");
    SaveToFile("1\r\n2", ".\\dat\\ぬも.dat");
    // The name reaches the file system in UTF-8.
    EXPECT_EQ(ReadFile("dat/\xe3\x81\xac\xe3\x82\x82.dat"), "1\r\n2");
    EXPECT_EQ(Entries("dat"), std::vector<std::string>{"\xe3\x81\xac\xe3\x82\x82.dat"});
}

TEST(SaveToFile, KeepsTheFilesPermissionsAndANewOneFollowsTheUmask) {
    ScratchDir folder;
    const std::string path = folder / "sav.dat";
    WriteFile(path, "old");
    // Under the common umask 022 a new file would get 0644, so neither 0640 nor the 0604 below can
    // pass by chance.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    SaveToFile("new", path);
    EXPECT_EQ(ModeOf(path), 0640u);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    SaveToFile("newer", path);
    EXPECT_EQ(ModeOf(path), 0604u);

    // A new file gets what the umask leaves, like any file the user creates.
    const mode_t previous = ::umask(027);
    // 0666 less the mask 027 leaves 0640.
    SaveToFile("fresh", folder / "new.dat");
    ::umask(previous);
    EXPECT_EQ(ModeOf(folder / "new.dat"), 0640u);
}

TEST(SaveToFile, SymbolicLinkReplacesTheFileItPointsTo) {
    ScratchDir folder;
    fs::create_directory(folder / "real");
    WriteFile(folder / "real/sav.dat", "old");
    // A relative target counts from the link's own folder, not from the process's current one.
    fs::create_symlink("real/sav.dat", folder / "link.dat");        // relative
    fs::create_symlink(folder / "link.dat", folder / "chain.dat");  // absolute, to a link
    // The target does not exist yet: the save must create it there, not put a file in the link's
    // place.
    fs::create_symlink("real/none.dat", folder / "dangling.dat");

    SaveToFile("via link", folder / "link.dat");
    EXPECT_TRUE(fs::is_symlink(folder / "link.dat"));
    EXPECT_EQ(ReadFile(folder / "real/sav.dat"), "via link");

    SaveToFile("via chain", folder / "chain.dat");
    EXPECT_TRUE(fs::is_symlink(folder / "chain.dat"));
    EXPECT_EQ(ReadFile(folder / "real/sav.dat"), "via chain");

    SaveToFile("new", folder / "dangling.dat");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.dat"));
    EXPECT_EQ(ReadFile(folder / "real/none.dat"), "new");

    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"chain.dat", "dangling.dat", "link.dat", "real"}));
    EXPECT_EQ(Entries(folder / "real"), (std::vector<std::string>{"none.dat", "sav.dat"}));
}

TEST(SaveToFile, LinkLoopCannotBeCreated) {
    ScratchDir folder;
    // The links point at each other, so following them never reaches a file. The message must name
    // the path as the caller gave it.
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    const std::string path = folder / "a";
    EXPECT_EQ(Outcome([&] { SaveToFile("x", path); }), FormatMessage("ファイル %s を作成できません", path));
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"a", "b"}));
}

TEST(SaveToFile, ReaderNeverSeesHalfAFile) {
    // A second copy of the game loading while this one saves sees the old or the new
    // save, never a mix or a cut.
    ScratchDir folder;
    const std::string path = folder / "sav.dat";
    // The two texts differ in letter and length (300003 and 200005 bytes), so a cut or mixed one
    // equals neither.
    const std::string first = std::string(300000, 'a') + "\r\n1";
    const std::string second = std::string(200000, 'b') + "\r\n2\r\n";
    // The file must exist before the reader starts, or its first loads would count as failed.
    SaveToFile(first, path);

    std::atomic<bool> done{false};
    std::atomic<int> loads{0}, torn{0}, failed{0};
    std::thread reader([&] {
        while (!done) {
            std::string text;
            try {
                LoadFromFile(text, path);
            } catch (const Exception&) {
                ++failed;
                continue;
            }
            ++loads;
            if (text != first && text != second) ++torn;
        }
    });
    // Begins with second, as first is already in place, so each of the 40 saves changes the
    // contents.
    for (int i = 0; i < 40; ++i) SaveToFile(i % 2 ? first : second, path);
    done = true;
    reader.join();
    // With no successful load, the zero count of torn texts would prove nothing.
    EXPECT_GT(loads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

// What killed saves left is cleared by the next good save: only their own unlocked
// temporary files, never a file of another name or one a save is still writing.
TEST(SaveToFile, RemovesTheTemporaryFilesKilledSavesLeft) {
    ScratchDir folder;
    const std::string path = folder / "sav.dat";
    WriteFile(path, "old");
    // One digit and nine digits are both cleared, while the ten-digit name below is kept.
    for (const char* stale : {".sav.dat.1.tmp", ".sav.dat.123456789.tmp"}) WriteFile(folder / stale, "cut");
    // Each name misses the pattern in one way: another file's name, no digits, ten digits, a
    // letter among them, something after .tmp, another ending, no leading dot.
    const std::vector<std::string> kept = {
        ".other.dat.5.tmp",   ".sav.dat..tmp",  ".sav.dat.1234567890.tmp", ".sav.dat.12a.tmp",
        ".sav.dat.5.tmp.bak", ".sav.dat.5.txt", "sav.dat.5.tmp",
    };
    for (const std::string& name : kept) WriteFile(folder / name, "not ours");
    // This folder and the link below have matching names but are not regular files, so they must
    // stay.
    fs::create_directory(folder / ".sav.dat.6.tmp");
    WriteFile(folder / "target", "pointed at");
    fs::create_symlink("target", folder / ".sav.dat.7.tmp");
    // One that a save in another copy of the game is writing right now.
    WriteFile(folder / ".sav.dat.8.tmp", "being written");
    const int writing = ::open((folder / ".sav.dat.8.tmp").c_str(), O_RDONLY);
    ASSERT_GE(writing, 0);
    // An flock lock belongs to the open file, not the process, so it holds off the save's own open
    // of this file even though both happen in this process.
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);

    SaveToFile("new", path);
    ::close(writing);
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".sav.dat.6.tmp", ".sav.dat.7.tmp", ".sav.dat.8.tmp", "sav.dat", "target"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(folder.path()), expected);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ReadFile(folder / "target"), "pointed at");

    // Unlocked now, as if its save had been killed: the next save takes it away.
    SaveToFile("newer", path);
    // Closing the only descriptor released the lock, which is all that had protected this file.
    EXPECT_FALSE(FileExists(folder / ".sav.dat.8.tmp"));
}

}  // namespace
