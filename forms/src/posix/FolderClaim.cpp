#include "forms/FolderClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace forms {

FolderClaim::FolderClaim(const std::string& folder) {
    // Read-only and without following into anything but a folder: the claim needs no
    // right to write, and opening it changes nothing in it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    char name[96];
    std::snprintf(name, sizeof name, "numo-%lu-%llx-%llx", static_cast<unsigned long>(::getuid()),
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    name_ = name;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held_ = fd;
        state_ = Held;
        return;
    }
    // Any other failure (no locks on this file system) says nothing about other copies:
    // the game then runs as it would without the claim.
    state_ = errno == EWOULDBLOCK ? Taken : Unknown;
    if (state_ == Unknown) name_.clear();
    ::close(fd);
}

FolderClaim::~FolderClaim() {
    if (held_ >= 0) ::close(static_cast<int>(held_));
}

}  // namespace forms
