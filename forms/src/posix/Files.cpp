#include "forms/Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "FileDescriptor.h"

#include "forms/Exception.h"
#include "forms/Text.h"

namespace forms {

const char kCannotOpenMessage[] = "ファイル %s は開けません";
const char kReadErrorMessage[] = "ストリームからの読み込みエラー";
const char kPathSeparator[] = "/";

void ReadGameFile(const std::string& gamePath, const std::function<void(std::uint64_t size)>& sizeHint,
                  const std::function<bool(std::string_view bytes)>& take) {
    const std::string path = SystemPath(gamePath);
    // Only a plain file is read. A FIFO would hold the open until someone writes to it,
    // and a device can give bytes without end; the name is looked at first so that no
    // device is even opened, then the opened file again, for the name may have changed
    // in between. O_NONBLOCK keeps that open from waiting for a FIFO's writer.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Exception(FormatMessage(kCannotOpenMessage, gamePath));
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Exception(FormatMessage(kCannotOpenMessage, gamePath));
    // A plain file reads the same either way; the flag goes so that no read can say
    // "try again" on a file system that would honour it.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw Exception(FormatMessage(kCannotOpenMessage, gamePath));
    sizeHint(st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Exception(kReadErrorMessage);
        if (got == 0 || !take(std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace forms
