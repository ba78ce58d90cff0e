// One game per game folder: the claim on the folder, and what a second start does.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Boxes.h"
#include "GameFolderClaim.h"
#include "TestFiles.h"
#include "forms/FolderClaim.h"
#include "forms/Forms.h"
#include "forms/Text.h"

namespace {

namespace fs = std::filesystem;
using forms::FolderClaim;
using forms::GameFolderClaim;

QString Qt8(const std::string& cp932) { return QString::fromStdString(forms::Cp932ToUtf8(cp932)); }

// What a folder holds and when it was last changed: a claim must leave both alone.
std::string Snapshot(const std::string& folder) {
    struct stat st;
    std::string shot = ::stat(folder.c_str(), &st) == 0
                           ? std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec)
                           : std::string("?");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) shot += " " + name;
    return shot;
}

// A child process that claims folder, says how that went through a pipe ('H', 'T' or
// 'U'), and then holds on until it is killed, as a running game would.
class Holder {
public:
    explicit Holder(const std::string& folder) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            FolderClaim claim(folder);
            const char state = "HTU"[claim.state()];
            if (::write(ready[1], &state, 1) != 1) _exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        if (pid_ > 0 && ::read(ready[0], &state_, 1) != 1) state_ = '?';
        ::close(ready[0]);
    }
    ~Holder() { Kill(); }
    char state() const { return state_; }
    // Ends the holder as a crash or "kill -9" would, and waits until it is gone.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    char state_ = '?';
};

TEST(FolderClaim, OneHolderPerFolderUntilItEndsHoweverItEnds) {
    ScratchDir scratch, elsewhere;
    fs::create_directory(scratch / "sub");
    fs::create_directory_symlink(scratch.path(), elsewhere / "link");
    const std::string before = Snapshot(scratch.path());
    {
        Holder first(scratch.path());
        ASSERT_EQ(first.state(), 'H');
        {
            FolderClaim second(scratch.path());
            EXPECT_EQ(second.state(), FolderClaim::Taken);
            EXPECT_FALSE(second.Name().empty());
        }
        // Another way to the same folder is the same folder.
        for (const std::string& path : {elsewhere / "link", scratch / "sub/..", scratch.path() + "/"}) {
            FolderClaim again(path);
            EXPECT_EQ(again.state(), FolderClaim::Taken) << path;
        }
        first.Kill();
        // Killed, it holds nothing: the next copy runs.
        FolderClaim next(scratch.path());
        EXPECT_EQ(next.state(), FolderClaim::Held);
    }
    // Within one process too, and released when the claim goes.
    {
        FolderClaim one(scratch.path());
        ASSERT_EQ(one.state(), FolderClaim::Held);
        FolderClaim two(scratch.path());
        EXPECT_EQ(two.state(), FolderClaim::Taken);
        EXPECT_EQ(two.Name(), one.Name());
    }
    EXPECT_EQ(FolderClaim(scratch.path()).state(), FolderClaim::Held);
    // Nothing made, nothing changed: the folder's entries and its time stamp.
    EXPECT_EQ(Snapshot(scratch.path()), before);
}

TEST(FolderClaim, GamesInOtherFoldersRunSideBySide) {
    ScratchDir a, b;
    fs::create_directory(a / "inner");
    Holder first(a.path());
    ASSERT_EQ(first.state(), 'H');
    Holder second(b.path());
    EXPECT_EQ(second.state(), 'H');
    // A folder inside a claimed one is a folder of its own.
    FolderClaim inner(a / "inner");
    EXPECT_EQ(inner.state(), FolderClaim::Held);
    FolderClaim sameAsFirst(a.path());
    ASSERT_EQ(sameAsFirst.state(), FolderClaim::Taken);
    EXPECT_NE(inner.Name(), sameAsFirst.Name());
    EXPECT_EQ(sameAsFirst.Name().rfind("numo-" + std::to_string(::getuid()) + "-", 0), 0u) << sameAsFirst.Name();
}

TEST(FolderClaim, WhatCannotBeClaimedIsNotTakenEither) {
    ScratchDir scratch;
    WriteFile(scratch / "file", "x");
    for (const std::string& path : {scratch / "missing", scratch / "file"}) {
        FolderClaim claim(path);
        EXPECT_EQ(claim.state(), FolderClaim::Unknown) << path;
        EXPECT_TRUE(claim.Name().empty()) << path;
    }
    // Only reading is needed: a folder the player may not write to is still claimed.
    fs::create_directory(scratch / "readonly");
    fs::permissions(scratch / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(FolderClaim(scratch / "readonly").state(), FolderClaim::Held);
}

// The running copy, asked by a second one, answers from its event loop.
TEST(ClaimGameFolder, TheFirstCopyRunsAndAnswersTheNextOne) {
    ScratchDir scratch;
    CurrentDir inside(scratch.path());
    const std::string before = Snapshot(".");
    TApplication app;
    app.SetTitle("ぬも");
    ASSERT_TRUE(app.ClaimGameFolder());
    FolderClaim second(".");
    ASSERT_EQ(second.state(), FolderClaim::Taken);

    // The second copy, in a child, asking where the game's own second start asks (the
    // runtime folder or the abstract name, as the environment has it): its answer comes
    // once this loop runs.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GameFolderClaim asking(".", [] {});
        _exit(asking.outcome() == GameFolderClaim::Forwarded ? 0 : 1);
    }
    int status = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) QTest::qWait(10);
    ASSERT_TRUE(WIFEXITED(status)) << "the asking copy did not end: status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no answer from the running copy";
    EXPECT_EQ(Snapshot("."), before);
}

TEST(ClaimGameFolder, ACopyThatCannotBeReachedIsToldOfInABox) {
    ScratchDir scratch;
    CurrentDir inside(scratch.path());
    const std::string before = Snapshot(".");
    // A holder that does not listen: a game of another user, or one stuck.
    Holder holder(".");
    ASSERT_EQ(holder.state(), 'H');
    TApplication app;
    app.SetTitle("ぬも");
    BoxDriver driver;
    EXPECT_FALSE(app.ClaimGameFolder());
    ASSERT_EQ(driver.Seen().size(), 1u);
    const SeenBox& box = driver.Seen()[0];
    EXPECT_EQ(box.title, QString::fromUtf8(u8"ぬも"));
    EXPECT_EQ(box.text, Qt8("このフォルダーでは ぬも がもう動いています."));
    EXPECT_TRUE(box.stopIcon);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_EQ(Snapshot("."), before);
    // Once the holder is gone, the next start runs.
    holder.Kill();
    TApplication next;
    EXPECT_TRUE(next.ClaimGameFolder());
}

// Another user on the same machine, as a forked child: as root, the child gives up to the
// unprivileged user 65534; as anyone else there is no other user to be, and the test skips.
constexpr uid_t kOtherUser = 65534;

bool CanBeAnotherUser() { return ::getuid() == 0; }

// In a child: becomes the other user for good; false if that failed.
bool BecomeTheOtherUser() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
}

// The abstract socket name a holder of name listens on when it has no private runtime folder.
sockaddr_un AbstractAddress(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// Clears XDG_RUNTIME_DIR for a test and puts it back after.
class NoRuntimeFolder {
public:
    NoRuntimeFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~NoRuntimeFolder() {
        if (!old_.empty()) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    }

private:
    std::string old_;
};

// Another user takes the lock first (the folder may be read by all) and answers every
// second start with "1" on the name the player's copy would listen on: the player's start
// must not take that for its own running copy, and so says in its box that a copy runs.
TEST(SecondStart, AnotherUsersCopyIsNotTrusted) {
    if (!CanBeAnotherUser()) GTEST_SKIP() << "needs root to be another user";
    NoRuntimeFolder abstractOnly;
    ScratchDir scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const std::string name = [&] {
        FolderClaim probe(scratch.path());
        return probe.Name();
    }();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t impostor = ::fork();
    ASSERT_GE(impostor, 0);
    if (impostor == 0) {
        ::close(ready[0]);
        if (!BecomeTheOtherUser()) _exit(2);
        FolderClaim claim(scratch.path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t length;
        sockaddr_un address = AbstractAddress(name, length);
        const char state = claim.state() == FolderClaim::Held && fd >= 0 &&
                                   ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                                   ::listen(fd, 8) == 0
                               ? 'H'
                               : '?';
        if (::write(ready[1], &state, 1) != 1) _exit(2);
        for (;;) {
            const int asking = ::accept(fd, nullptr, nullptr);
            if (asking >= 0 && ::write(asking, "1", 1) == 1) ::close(asking);
        }
    }
    ::close(ready[1]);
    char state = 0;
    const bool told = ::read(ready[0], &state, 1) == 1;
    ::close(ready[0]);
    int called = 0;
    std::string outcome;
    if (told && state == 'H') {
        GameFolderClaim second(scratch.path(), [&] { ++called; });
        outcome = second.outcome() == GameFolderClaim::Unreachable ? "unreachable"
                  : second.outcome() == GameFolderClaim::Forwarded ? "forwarded"
                                                                   : "other";
    }
    ::kill(impostor, SIGKILL);
    ::waitpid(impostor, nullptr, 0);
    ASSERT_EQ(state, 'H') << "the other user could not set up its copy";
    EXPECT_EQ(outcome, "unreachable");
    EXPECT_EQ(called, 0);
}

// The player's running copy answers nobody but the player: another user's process that
// connects is neither answered nor able to bring the game forward.
TEST(SecondStart, TheRunningCopyAnswersOnlyItsOwnUser) {
    if (!CanBeAnotherUser()) GTEST_SKIP() << "needs root to be another user";
    NoRuntimeFolder abstractOnly;
    ScratchDir scratch;
    std::atomic<int> called{0};
    GameFolderClaim running(scratch.path(), [&] { ++called; });
    ASSERT_EQ(running.outcome(), GameFolderClaim::Held);
    const std::string name = FolderClaim(scratch.path()).Name();
    std::fflush(nullptr);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (!BecomeTheOtherUser()) _exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t length;
        sockaddr_un address = AbstractAddress(name, length);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) _exit(3);
        char answer = 0;
        // The holder hangs up without a word.
        _exit(::read(fd, &answer, 1) == 1 ? 1 : 0);
    }
    int status = -1;
    ::waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered; 2: could not become the other user; 3: could not connect";
    // The player's own second start is still answered.
    GameFolderClaim own(scratch.path(), [] {});
    EXPECT_EQ(own.outcome(), GameFolderClaim::Forwarded);
    EXPECT_EQ(called.load(), 1);
}

// With a runtime folder of the player's own, the running copy listens there, where no
// other user can take the name first, and takes its socket along when it ends.
TEST(SecondStart, ListensInThePlayersRuntimeFolder) {
    ScratchDir runtime, scratch;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::vector<std::string> whileHeld;
    GameFolderClaim::Outcome second = GameFolderClaim::Unclaimed;
    std::atomic<int> called{0};
    {
        GameFolderClaim running(scratch.path(), [&] { ++called; });
        EXPECT_EQ(running.outcome(), GameFolderClaim::Held);
        for (const auto& entry : fs::directory_iterator(runtime.path()))
            whileHeld.push_back(entry.path().filename().string());
        second = GameFolderClaim(scratch.path(), [] {}).outcome();
    }
    const bool emptyAfter = fs::is_empty(runtime.path());
    if (old)
        ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(whileHeld.size(), 1u);
    EXPECT_EQ(whileHeld[0], FolderClaim(scratch.path()).Name());
    EXPECT_EQ(second, GameFolderClaim::Forwarded);
    EXPECT_EQ(called.load(), 1);
    EXPECT_TRUE(emptyAfter);
}

}  // namespace
