#include "forms/Files.h"

#include <windows.h>
// The game's FormatMessage, not the system's macro of that name.
#undef FormatMessage

#include "Handle.h"
#include "WidePath.h"
#include "forms/Exception.h"

namespace forms {

const char kCannotOpenMessage[] = "ファイル %s は開けません";
const char kReadErrorMessage[] = "ストリームからの読み込みエラー";
const char kPathSeparator[] = "\\";

void ReadGameFile(const std::string& gamePath, const std::function<void(std::uint64_t size)>& sizeHint,
                  const std::function<bool(std::string_view bytes)>& take) {
    // Shared for reading only: while the game reads a file others may read it but not write
    // it, and a file another program holds open for writing is not read half-written. Only a
    // file on a disk is read: a folder, a pipe or a device (NUL, CON, COM1) could give bytes
    // without end or wait for a writer.
    Handle file(CreateFileW(WidePath(gamePath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.ok() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw Exception(FormatMessage(kCannotOpenMessage, gamePath));
    sizeHint((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) throw Exception(kReadErrorMessage);
        if (got == 0 || !take(std::string_view(buffer, got))) return;
    }
}

std::wstring ProgramPathWide() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::string ProgramPath() {
    const std::wstring path = ProgramPathWide();
    return path.empty() ? std::string() : WideToUtf8(path);
}

}  // namespace forms
