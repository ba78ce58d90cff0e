// The save on Windows: a temporary file beside the real one, FlushFileBuffers, then
// MoveFileExW over the old one.
#include <windows.h>
// The game's FormatMessage, not the system's macro of that name.
#undef FormatMessage

#include <atomic>
#include <string_view>

#include "Handle.h"
#include "WidePath.h"
#include "forms/Exception.h"
#include "forms/Files.h"

namespace forms {

const char kCannotCreateMessage[] = "ファイル %s を作成できません";
const char kWriteErrorMessage[] = "ストリームへの書き込みエラー";

namespace {

[[noreturn]] void CannotCreate(const std::string& path) { throw Exception(FormatMessage(kCannotCreateMessage, path)); }

[[noreturn]] void WriteError() { throw Exception(kWriteErrorMessage); }

bool IsDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// Where a save goes, split at its folder.
struct SaveTarget {
    std::wstring file;
    std::wstring prefix;  // the folder with its separator, or "" for the current folder
    std::wstring name;
};

std::wstring FinalPath(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (int round = 0; round < 2; ++round) {
        const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
    return {};
}

SaveTarget FindTarget(const std::string& path) {
    SaveTarget target;
    target.file = WidePath(path);
    // Saving through a symbolic link replaces the file it points to, not the link.
    const DWORD attributes = GetFileAttributesW(target.file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Handle linked(CreateFileW(target.file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!linked.ok()) CannotCreate(path);
        target.file = FinalPath(linked.get());
        if (target.file.empty()) CannotCreate(path);
    }
    const std::size_t slash = target.file.find_last_of(L"\\/");
    target.prefix = slash == std::wstring::npos ? std::wstring() : target.file.substr(0, slash + 1);
    target.name = target.file.substr(target.prefix.size());
    if (target.name.empty() || target.name == L"." || target.name == L"..") CannotCreate(path);
    return target;
}

// The move would replace what writing in place would refuse: a folder, a device, a file
// marked read-only.
void CheckReplaceable(const SaveTarget& target, const std::string& path) {
    const DWORD attributes = GetFileAttributesW(target.file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) CannotCreate(path);
        return;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0)
        CannotCreate(path);
}

// A save's temporary file is named "." + the file's name (its first 100 characters) + "."
// + up to nine digits + ".tmp".
std::wstring TemporaryStem(const std::wstring& name) { return L"." + name.substr(0, 100) + L"."; }

bool IsTemporaryName(std::wstring_view entry, const std::wstring& stem) {
    constexpr std::wstring_view kTail = L".tmp";
    if (entry.size() <= stem.size() + kTail.size() || entry.substr(0, stem.size()) != stem) return false;
    if (entry.substr(entry.size() - kTail.size()) != kTail) return false;
    const std::size_t digits = entry.size() - stem.size() - kTail.size();
    if (digits > 9) return false;
    for (std::size_t i = stem.size(); i < stem.size() + digits; ++i)
        if (entry[i] < L'0' || entry[i] > L'9') return false;
    return true;
}

// The temporary file a save writes first, removed unless it got its real name. While it
// is written it is open without sharing: nobody else can open it, not even to remove it.
class PendingFile {
public:
    PendingFile(const std::wstring& prefix, const std::wstring& name) {
        static std::atomic<unsigned> counter{0};
        const std::wstring stem = TemporaryStem(name);
        for (int attempt = 0; attempt < 100; ++attempt) {
            unsigned long tag = GetTickCount() ^ (GetCurrentProcessId() << 20);
            tag += counter.fetch_add(1) * 7919ul;
            path_ = prefix + stem + std::to_wstring(tag % 1000000000ul) + L".tmp";
            file_.Reset(
                CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_.ok()) break;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        }
        created_ = file_.ok();
    }
    ~PendingFile() {
        file_.Close();
        if (created_ && !kept_) DeleteFileW(path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return file_.ok(); }
    HANDLE get() const { return file_.get(); }
    const std::wstring& path() const { return path_; }
    bool Close() { return file_.Close(); }
    void Keep() { kept_ = true; }

private:
    std::wstring path_;
    Handle file_;
    bool created_ = false;
    bool kept_ = false;
};

void WriteAll(HANDLE file, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(file, data, chunk, &wrote, nullptr) || wrote == 0) WriteError();
        data += wrote;
        left -= wrote;
    }
}

// Removes the temporary files that saves of this name left when they were killed: plain
// files of its naming that nobody has open. The file is opened first and then removed by
// that handle, so what goes is the very file that was looked at, even if the name has
// been given to another in between.
void RemoveLeftovers(const SaveTarget& target) {
    const std::wstring stem = TemporaryStem(target.name);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((target.prefix + stem + L"*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!IsTemporaryName(found.cFileName, stem)) continue;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        // No sharing: a save that is still writing it keeps it.
        Handle file(CreateFileW((target.prefix + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.ok() || GetFileType(file.get()) != FILE_TYPE_DISK) continue;
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

void WriteGameFile(const std::string& path, const std::string& bytes) {
    const SaveTarget target = FindTarget(path);
    CheckReplaceable(target, path);
    PendingFile temp(target.prefix, target.name);
    if (!temp.ok()) CannotCreate(path);
    WriteAll(temp.get(), bytes);
    if (!FlushFileBuffers(temp.get())) WriteError();
    if (!temp.Close()) WriteError();
    // In one step, and on the disk before the call returns. A target that another program
    // holds open without sharing refuses the move: the old file stays as it was.
    if (!MoveFileExW(temp.path().c_str(), target.file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (IsDiskFull(GetLastError())) WriteError();
        CannotCreate(path);
    }
    temp.Keep();
    RemoveLeftovers(target);
}

}  // namespace forms
