// The save on a POSIX file system: a temporary file beside the real one, fsync, rename.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

#include "FileDescriptor.h"
#include "forms/Exception.h"
#include "forms/Files.h"
#include "forms/Text.h"

namespace forms {

const char kCannotCreateMessage[] = "ファイル %s を作成できません";
const char kWriteErrorMessage[] = "ストリームへの書き込みエラー";

namespace {

[[noreturn]] void CannotCreate(const std::string& path) { throw Exception(FormatMessage(kCannotCreateMessage, path)); }

[[noreturn]] void WriteError() { throw Exception(kWriteErrorMessage); }

// Follows symbolic links in the last part of path, so that saving through a link
// replaces the file it points to instead of the link. False for a loop.
bool FollowLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(static_cast<std::size_t>(st.st_size) + 256, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) == link.size()) return false;
        link.resize(static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            path = link;
        else
            path = path.substr(0, slash + 1) + link;
    }
    return false;
}

// A save's temporary file is named "." + the file's name (its first 100 bytes, so that
// the name stays short enough for the file system) + "." + up to nine digits + ".tmp".
std::string TemporaryStem(const std::string& name) { return "." + name.substr(0, 100) + "."; }

bool IsTemporaryName(const std::string& entry, const std::string& stem) {
    constexpr std::string_view kTail = ".tmp";
    if (entry.size() <= stem.size() + kTail.size() || entry.compare(0, stem.size(), stem) != 0) return false;
    if (entry.compare(entry.size() - kTail.size(), kTail.size(), kTail) != 0) return false;
    const std::size_t digits = entry.size() - stem.size() - kTail.size();
    if (digits > 9) return false;
    for (std::size_t i = stem.size(); i < stem.size() + digits; ++i)
        if (entry[i] < '0' || entry[i] > '9') return false;
    return true;
}

// The temporary file a save writes first. Removed unless the save got as far as
// renaming it over the real file. It is locked from its creation until it has its real
// name (or is gone): a save that was killed leaves one that nobody holds, and a later
// save removes it, while one that is still on its way is never taken for such.
class PendingFile {
public:
    explicit PendingFile(const std::string& folderPrefix, const std::string& name) {
        static std::atomic<unsigned> counter{0};
        const std::string stem = TemporaryStem(name);
        for (int attempt = 0; attempt < 100; ++attempt) {
            unsigned long tag = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
            tag ^= static_cast<unsigned long>(::getpid()) << 20;
            tag += counter.fetch_add(1) * 7919ul;
            path_ = folderPrefix + stem + std::to_string(tag % 1000000000ul) + ".tmp";
            // Mode 0666 under the umask, as a plainly created file would get.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                if (errno != EEXIST) break;
                continue;
            }
            // On a file system without locks the file is written unlocked all the same.
            if (::flock(fd_, LOCK_EX) != 0) break;
            // Another save may have taken the file for a leftover between its creation
            // and the lock; once locked, it is ours for good, if it still has its name.
            struct stat st;
            if (::fstat(fd_, &st) != 0 || st.st_nlink > 0) break;
            ::close(fd_);
            fd_ = -1;
        }
        created_ = fd_ >= 0;
    }
    ~PendingFile() {
        // Only a name this save created is removed, never someone else's: it goes while
        // the lock still says it is ours.
        if (created_ && !kept_) ::unlink(path_.c_str());
        if (fd_ >= 0) ::close(fd_);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the file, and so unlocks it, reporting whether everything written reached it.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    bool kept_ = false;
};

// Removes the temporary files that saves of this name left when they were killed: those
// of its naming that are plain files and that no save holds locked. Nothing else in the
// folder is touched, and a failure here costs nothing but the leftover.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string stem = TemporaryStem(name);
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (!IsTemporaryName(entryName, stem)) continue;
        FileDescriptor fd(::openat(dirFd, entryName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (fd.get() < 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save is writing it
        // Still the same file under that name, so that only what was locked goes.
        if (::fstatat(dirFd, entryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino)
            continue;
        ::unlinkat(dirFd, entryName.c_str(), 0);
    }
    ::closedir(dir);
}

// Where a save goes: the file it replaces, symbolic links followed, split at its folder.
struct SaveTarget {
    std::string file;
    std::string prefix;  // the folder with its "/", or "" for the current directory
    std::string name;
    std::string Folder() const { return prefix.empty() ? std::string(".") : prefix; }
};

SaveTarget FindTarget(const std::string& path) {
    SaveTarget target;
    target.file = SystemPath(path);
    if (!FollowLinks(target.file)) CannotCreate(path);
    const std::size_t slash = target.file.rfind('/');
    target.prefix = slash == std::string::npos ? std::string() : target.file.substr(0, slash + 1);
    target.name = target.file.substr(target.prefix.size());
    if (target.name.empty() || target.name == "." || target.name == "..") CannotCreate(path);
    return target;
}

// The rename would replace a file we may not write to, or a folder's entry that is no
// file at all; this refuses what writing in place would refuse. The permissions of the
// file that is there, or none when there is none yet.
std::optional<mode_t> ReplaceableMode(const SaveTarget& target, const std::string& path) {
    struct stat old;
    if (::stat(target.file.c_str(), &old) != 0) {
        if (errno != ENOENT) CannotCreate(path);
        return std::nullopt;
    }
    if (!S_ISREG(old.st_mode)) CannotCreate(path);
    if (::faccessat(AT_FDCWD, target.file.c_str(), W_OK, AT_EACCESS) != 0) CannotCreate(path);
    return old.st_mode & 07777;
}

void WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t wrote = ::write(fd, data, std::min<std::size_t>(left, 1u << 30));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) WriteError();  // disk full, file too big, I/O error
        data += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

// Gives the written file the real name, then clears what killed saves left.
void PutInPlace(PendingFile& temp, const SaveTarget& target, const std::string& path) {
    // Still open, and so still locked: closed before the rename, the file would look like
    // one a killed save left, and another save's clean-up could remove it in between.
    if (::rename(temp.path().c_str(), target.file.c_str()) != 0) {
        if (errno == ENOSPC || errno == EDQUOT || errno == EIO) WriteError();
        CannotCreate(path);
    }
    temp.Keep();
    const bool closed = temp.Close();
    RemoveLeftovers(target.Folder(), target.name);
    // The data reached the disk at the fsync; a failure this late is reported all the same,
    // as the folder's is.
    if (!closed) WriteError();
}

// Makes the rename itself durable. A failure here comes after the old file is gone, but
// the save may still be lost on a power cut, so it is reported all the same.
void FlushFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) WriteError();
}

}  // namespace

void WriteGameFile(const std::string& path, const std::string& text) {
    const SaveTarget target = FindTarget(path);
    const std::optional<mode_t> oldMode = ReplaceableMode(target, path);
    PendingFile temp(target.prefix, target.name);
    // The new file keeps the old one's permissions.
    if (!temp.ok() || (oldMode && ::fchmod(temp.fd(), *oldMode) != 0)) CannotCreate(path);
    WriteAll(temp.fd(), text);
    if (::fsync(temp.fd()) != 0) WriteError();
    PutInPlace(temp, target, path);
    FlushFolder(target.Folder());
}

}  // namespace forms
