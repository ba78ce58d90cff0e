// One game per game folder on Windows: every path to a folder is one claim, the claim goes
// with its holder however it ends, and a second start finds the holder and leaves the
// folder as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "Children.h"
#include "GameFolderClaim.h"
#include "TestFiles.h"
#include "forms/FolderClaim.h"

namespace {

namespace fs = std::filesystem;
using forms::FolderClaim;
using forms::GameFolderClaim;
using test_children::Child;

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The folder's path through Wine's drive Z:, which is the root of the Unix file system; ""
// on a system that is no Wine.
std::string ThroughDriveZ(const std::string& path) {
    using UnixName = char* (*)(const wchar_t*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto unixName =
        kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
               : nullptr;
    if (!unixName) return {};
    char* name = unixName(fs::u8path(path).c_str());
    if (!name) return {};
    std::string z = "Z:" + Backslashed(name);
    HeapFree(GetProcessHeap(), 0, name);
    return z;
}

// What a folder holds and when it was last written: a claim must leave both alone.
std::string Snapshot(const std::string& folder) {
    std::string shot = std::to_string(fs::last_write_time(fs::u8path(folder)).time_since_epoch().count());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) shot += " " + name;
    return shot;
}

TEST(Win32FolderClaim, EveryPathToAFolderIsOneClaim) {
    ScratchDir scratch;
    fs::create_directory(fs::u8path(scratch / "sub"));
    const std::string before = Snapshot(scratch.path());
    FolderClaim held(scratch.path());
    ASSERT_EQ(held.state(), FolderClaim::Held);
    EXPECT_EQ(held.Name().rfind("numo-S-", 0), 0u) << held.Name();
    std::vector<std::string> paths = {scratch.path(), Backslashed(scratch.path()) + "\\", scratch / "sub/..",
                                      Backslashed(scratch / "sub") + "\\..\\."};
    std::string upper = scratch.path();
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    paths.push_back(upper);
    // A link to the folder, where this system lets the test make one.
    const std::string link = ScratchDir().path() + "-link";
    if (CreateSymbolicLinkW(fs::u8path(link).c_str(), fs::u8path(scratch.path()).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        if (GetFileAttributesW(fs::u8path(link).c_str()) != INVALID_FILE_ATTRIBUTES) paths.push_back(link);
    // Under Wine, the same folder through the drive that maps the whole file system.
    if (const std::string other = ThroughDriveZ(scratch.path()); !other.empty()) paths.push_back(other);
    for (const std::string& path : paths) {
        FolderClaim again(path);
        EXPECT_EQ(again.state(), FolderClaim::Taken) << path;
        EXPECT_EQ(again.Name(), held.Name()) << path;
    }
    RemoveDirectoryW(fs::u8path(link).c_str());
    EXPECT_EQ(Snapshot(scratch.path()), before);
}

TEST(Win32FolderClaim, OtherFoldersAreOtherClaims) {
    ScratchDir a, b;
    fs::create_directory(fs::u8path(a / "inner"));
    FolderClaim first(a.path());
    ASSERT_EQ(first.state(), FolderClaim::Held);
    FolderClaim second(b.path());
    EXPECT_EQ(second.state(), FolderClaim::Held);
    FolderClaim inner(a / "inner");
    EXPECT_EQ(inner.state(), FolderClaim::Held);
    EXPECT_NE(inner.Name(), first.Name());
    EXPECT_NE(second.Name(), first.Name());
    // What is no folder is claimed by nobody.
    WriteFile(a / "file", "x");
    for (const std::string& path : {a / "missing", a / "file"}) {
        FolderClaim none(path);
        EXPECT_EQ(none.state(), FolderClaim::Unknown) << path;
        EXPECT_TRUE(none.Name().empty()) << path;
    }
}

TEST(Win32FolderClaim, TheClaimGoesWithItsHolderHoweverItEnds) {
    ScratchDir scratch;
    {
        FolderClaim mine(scratch.path());
        ASSERT_EQ(mine.state(), FolderClaim::Held);
    }
    Child holder(test_children::kClaimFolder, scratch.path());
    ASSERT_TRUE(holder.started());
    EXPECT_EQ(FolderClaim(scratch.path()).state(), FolderClaim::Taken);
    holder.Kill();
    EXPECT_EQ(FolderClaim(scratch.path()).state(), FolderClaim::Held);
}

// The second start asks the holder to come forward and ends; the holder's request comes
// on the claim's thread. Neither touches the folder.
TEST(Win32SecondStart, TheHolderIsAskedToComeForward) {
    ScratchDir scratch;
    const std::string before = Snapshot(scratch.path());
    std::atomic<int> asked{0};
    GameFolderClaim running(scratch.path(), [&] { ++asked; });
    ASSERT_EQ(running.outcome(), GameFolderClaim::Held);
    for (int start = 1; start <= 2; ++start) {
        Child second(test_children::kAskHolder, scratch.path());
        EXPECT_EQ(second.Wait(), test_children::kForwarded) << "start " << start;
        EXPECT_EQ(asked.load(), start);
    }
    // In this process too, by another path.
    GameFolderClaim again(Backslashed(scratch.path()) + "\\", [] { ADD_FAILURE() << "the asker is not asked"; });
    EXPECT_EQ(again.outcome(), GameFolderClaim::Forwarded);
    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(Snapshot(scratch.path()), before);
}

TEST(Win32SecondStart, AHolderThatDoesNotListenIsUnreachable) {
    ScratchDir scratch;
    // A claim without a listener: a copy that is stuck, or one of an older build.
    FolderClaim silent(scratch.path());
    ASSERT_EQ(silent.state(), FolderClaim::Held);
    Child second(test_children::kAskHolder, scratch.path());
    EXPECT_EQ(second.Wait(), test_children::kUnreachable);
}

TEST(Win32SecondStart, TheNextStartHoldsOnceTheHolderIsGone) {
    ScratchDir scratch;
    {
        Child holder(test_children::kClaimFolder, scratch.path());
        ASSERT_TRUE(holder.started());
        Child second(test_children::kAskHolder, scratch.path());
        EXPECT_EQ(second.Wait(), test_children::kForwarded);
        holder.Kill();
    }
    Child next(test_children::kAskHolder, scratch.path());
    EXPECT_EQ(next.Wait(), test_children::kHeld);
}

}  // namespace
