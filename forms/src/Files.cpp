/*
 * Streams a file in pieces of at most 64 KiB: sizeHint runs once before any bytes, then take gets
 * each piece until the file ends or it returns false.
 */
#include "forms/Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "forms/Exception.h"
#include "forms/Text.h"

namespace forms {

const char kCannotOpenMessage[] = "ファイル %s は開けません";
const char kReadErrorMessage[] = "ストリームからの読み込みエラー";

void ReadGameFile(const std::string& gamePath, const std::function<void(std::uint64_t size)>& sizeHint,
                  const std::function<bool(std::string_view bytes)>& take) {
    const std::string path = SystemPath(gamePath);
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // A directory opens read-only without error, so it has to be refused here.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw Exception(FormatMessage(kCannotOpenMessage, gamePath));
    // Zero also means the size is unknown, as for a pipe, not just empty.
    sizeHint(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Exception(kReadErrorMessage);
        if (got == 0 || !take(std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
}

}  // namespace forms
