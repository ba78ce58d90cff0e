#include "TuneFile.h"

#include <windows.h>

namespace smfplayer {
namespace {

// The name in UTF-16 read as `codePage`; none when the bytes are not of it throughout.
std::optional<std::wstring> Widened(const std::string& name, UINT codePage) {
    if (name.empty()) return std::nullopt;
    int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide.data(),
                        length);
    if (wide.find(L'\0') != std::wstring::npos) return std::nullopt;
    return wide;
}

std::optional<std::vector<char>> ReadWide(const std::wstring& path) {
    // Shared with whoever writes or renames it meanwhile: the game's files stay the
    // player's to use, not to lock.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<char> data;
    LARGE_INTEGER size;
    // Only a file on a disk: a pipe's or a device's reads would wait for their writer, and
    // Free with them.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
        IsTuneSize(static_cast<uint64_t>(size.QuadPart))) {
        data.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (done < data.size()) {
            DWORD got = 0;
            if (!ReadFile(file, data.data() + done, static_cast<DWORD>(data.size() - done), &got, nullptr) || got == 0)
                break;
            done += got;
        }
        if (done != data.size()) data.clear();
    }
    CloseHandle(file);
    if (!IsTuneData(data)) return std::nullopt;
    return data;
}

}  // namespace

std::optional<std::vector<char>> ReadMidiFile(const std::string& path) {
    if (auto wide = Widened(path, CP_UTF8)) return ReadWide(*wide);
    return std::nullopt;
}

// The game's names are CP932 on every Windows, whatever its own code page; a name that is
// not CP932 throughout is tried as UTF-8.
std::optional<std::vector<char>> ReadGameMidiFile(const std::string& cp932Name) {
    if (auto wide = Widened(cp932Name, 932))
        if (auto data = ReadWide(*wide)) return data;
    return ReadMidiFile(cp932Name);
}

}  // namespace smfplayer
