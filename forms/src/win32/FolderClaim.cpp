#include "forms/FolderClaim.h"

#include <windows.h>

#include <cstdio>

#include "Handle.h"
#include "UserSid.h"
#include "WidePath.h"

namespace forms {
namespace {

std::wstring FromUtf8(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

}  // namespace

FolderClaim::FolderClaim(const std::string& folder) {
    // The folder is opened only to learn which one it is: every path to it (a second drive
    // letter, a link, "sub\..") gives the same volume and file index.
    Handle dir(CreateFileW(FromUtf8(folder).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!dir.ok() || !GetFileInformationByHandle(dir.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return;
    const std::wstring sid = ThisUserSid();
    if (sid.empty()) return;
    char id[64];
    std::snprintf(id, sizeof id, "-%lx-%lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
    name_ = "numo-" + WideToUtf8(sid) + id;
    // A mutex of the user's session, after the user and the folder: another user, in a
    // session of their own, can neither take it first nor see it. The system removes it
    // with the last handle, so a copy that crashed or was killed holds nothing.
    OwnerOnly security;
    const std::wstring mutexName = L"Local\\" + FromUtf8(name_);
    HANDLE mutex = CreateMutexW(security.get(), FALSE, mutexName.c_str());
    const DWORD error = GetLastError();
    if (mutex && error != ERROR_ALREADY_EXISTS) {
        held_ = reinterpret_cast<std::intptr_t>(mutex);
        state_ = Held;
        return;
    }
    if (mutex) CloseHandle(mutex);
    if (mutex || error == ERROR_ACCESS_DENIED) {
        state_ = Taken;
        return;
    }
    name_.clear();
}

FolderClaim::~FolderClaim() {
    if (held_ != -1) CloseHandle(reinterpret_cast<HANDLE>(held_));
}

}  // namespace forms
