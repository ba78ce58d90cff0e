// Saves that fail for real: every one must leave the old save file byte for byte and no
// temporary file behind. Permission cases run in a child that, when the tests run as
// root, gives up to an unprivileged user, since root is not held back by permission bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "Support.h"
#include "forms/Exception.h"
#include "records/LineList.h"

namespace {

using namespace records;

using namespace records_test;
namespace fs = std::filesystem;

const std::string kCannotCreatePattern =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x20%s\x20\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
const std::string kWriteErrorMessage =
    "\x83\x58\x83\x67\x83\x8a\x81\x5b\x83\x80\x82\xd6\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b";

const std::string kOld = "3\r\n15\r\n";
const std::string kNew = "4\r\n20\r\n";

std::string CannotCreate(const std::string& path) { return FormatMessage(kCannotCreatePattern, path); }

// A folder holding the old save, reachable by the unprivileged user.
class SaveFailure : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
        folder_ = root_ / "dat";
        fs::create_directory(folder_);
        save_ = folder_ + "/sav.dat";
        WriteFile(save_, kOld);
    }

    void ExpectOldSaveAlone() {
        EXPECT_EQ(ReadFile(save_), kOld);
        EXPECT_EQ(Entries(folder_), std::vector<std::string>{"sav.dat"});
    }

    // Skips when the child could not set up what the test needs; fails on anything else
    // that is not the expected message.
    void ExpectReply(const ChildResult& child, const std::string& message) {
        if (child.reply.rfind("skip:", 0) == 0) GTEST_SKIP() << child.reply;
        EXPECT_TRUE(child.exited) << "child ended by signal " << child.code;
        EXPECT_EQ(child.reply, message);
    }

    ScratchDir root_;
    std::string folder_;
    std::string save_;
};

TEST_F(SaveFailure, MissingFolder) {
    CurrentDir inside(folder_);
    EXPECT_EQ(Outcome([] { SaveToFile(kNew, ".\\none\\sav.dat"); }),
              "\x83\x74\x83\x40\x83\x43\x83\x8b\x20.\\none\\sav."
              "dat\x20\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1");
    EXPECT_EQ(Outcome([] { SaveToFile(kNew, "sav.dat\\sav.dat"); }), "ファイル sav.dat\\sav.dat を作成できません");
    ExpectOldSaveAlone();
}

TEST_F(SaveFailure, PathIsAFolder) {
    fs::create_directory(folder_ + "/sub");
    const std::string path = folder_ + "/sub";
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, path); }), CannotCreate(path));
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, folder_ + "/"); }), CannotCreate(folder_ + "/"));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    fs::remove(path);
    ExpectOldSaveAlone();
}

// Replacing a pipe or a device by a plain file would be no save of it: refused, left as it is.
TEST_F(SaveFailure, PathIsNoPlainFile) {
    const std::string pipe = folder_ + "/pipe.dat", device = folder_ + "/null.dat";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // The null device's own numbers, in the test's folder; only root may make one.
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    for (const std::string& path : {pipe, device}) {
        if (path == device && !haveDevice) continue;
        SCOPED_TRACE(path);
        EXPECT_EQ(Outcome([&] { SaveToFile(kNew, path); }), CannotCreate(path));
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    if (haveDevice) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
    fs::remove(pipe);
    fs::remove(device);
    ExpectOldSaveAlone();
    if (!haveDevice) GTEST_SKIP() << "no device could be made here: checked with a pipe only";
}

// Nor through a link, nor a socket or a folder: each at once, none of them opened (a FIFO
// opened for writing would wait for a reader), and each left as it was.
TEST_F(SaveFailure, NothingButAPlainFileIsReplaced) {
    const std::string path = folder_ + "/odd.dat";
    for (std::size_t i = 0; i < kNotPlainFileCount; ++i) {
        const NotPlainFile& kind = kNotPlainFiles[i];
        if (std::string(kind.kind) == "a link to nothing") continue;  // saving makes the file it names
        SCOPED_TRACE(kind.kind);
        kind.make(path);
        const auto type = fs::symlink_status(path).type();
        const auto target = fs::status(path).type();
        EXPECT_EQ(Outcome([&] { SaveToFile(kNew, path); }), CannotCreate(path));
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        EXPECT_EQ(fs::status(path).type(), target);
        for (const std::string& made : {path, path + ".fifo", path + ".folder"}) fs::remove_all(made);
    }
    ExpectOldSaveAlone();
}

TEST_F(SaveFailure, ReadOnlyFolder) {
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    ChildResult child = RunInChild([&]() -> std::string {
        std::string why = BecomeUnprivileged();
        if (!why.empty()) return why;
        int probe = ::open((folder_ + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (probe >= 0) return "fixture: the folder is writable";
        return Outcome([&] { SaveToFile(kNew, save_); });
    });
    ExpectReply(child, CannotCreate(save_));
    ::chmod(folder_.c_str(), 0755);
    ExpectOldSaveAlone();
}

TEST_F(SaveFailure, ReadOnlyFileInWritableFolder) {
    // Renaming over the file would succeed here; the save must still refuse it.
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(save_.c_str(), 0444), 0);
    ChildResult child = RunInChild([&]() -> std::string {
        std::string why = BecomeUnprivileged();
        if (!why.empty()) return why;
        if (::open(save_.c_str(), O_WRONLY) >= 0) return "fixture: the file is writable";
        const std::string probe = folder_ + "/probe";
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return "fixture: the folder is read-only";
        ::close(fd);
        ::unlink(probe.c_str());
        return Outcome([&] { SaveToFile(kNew, save_); });
    });
    ExpectReply(child, CannotCreate(save_));
    ExpectOldSaveAlone();
    struct stat st;
    ASSERT_EQ(::stat(save_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(SaveFailure, FileSizeLimitIsAWriteError) {
    ChildResult child = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip: setrlimit failed");
        return Outcome([&] { SaveToFile(std::string(64 * 1024, 'n'), save_); });
    });
    ExpectReply(child, kWriteErrorMessage);
    ExpectOldSaveAlone();
}

TEST_F(SaveFailure, KilledWhileWritingLeavesTheOldSave) {
    // Nothing can clean up after a killed process, but the old save must be whole.
    ChildResult child = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip: setrlimit failed");
        return Outcome([&] { SaveToFile(std::string(64 * 1024, 'n'), save_); });
    });
    ASSERT_FALSE(child.exited) << child.reply;
    EXPECT_EQ(child.code, SIGXFSZ);
    EXPECT_EQ(ReadFile(save_), kOld);
}

TEST_F(SaveFailure, FullDisk) {
    // A tiny file system of its own, mounted in a private mount namespace of the child.
    ChildResult child = RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skip: cannot make mounts private: ") + std::strerror(errno);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: cannot mount tmpfs: ") + std::strerror(errno);
        WriteFile(save_, kOld);
        std::string message = Outcome([&] { SaveToFile(std::string(1024 * 1024, 'n'), save_); });
        // The mount ends with the child, so what it left is looked at here.
        std::string entries;
        for (const auto& name : Entries(folder_)) entries += name + ";";
        return message + "|" + (ReadFile(save_) == kOld ? "old save whole" : "old save changed") + "|" + entries;
    });
    ExpectReply(child, kWriteErrorMessage + "|old save whole|sav.dat;");
    ExpectOldSaveAlone();
}

}  // namespace
