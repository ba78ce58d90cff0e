// Starts the game in the player's own game folder, %APPDATA%\numo: the Start menu entry's
// target. The game reads its pictures and save file from dat\ below the folder it is started
// in and writes its report there, so every player of the PC gets a folder of their own, in
// their roaming profile. The pictures are refreshed from the installed copy when they
// changed, a fresh save file is put there only when there is none, and records already there
// are never touched. The installed files are found from this program's own place, so an
// install in another folder works too.
//
// Started from the Start menu there is no console, so every failure is shown in the game's
// own error box: the title ぬも, the stop icon, one OK button.
#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// The texts of this file are CP932 bytes, as all of the game's: Windows gets them through
// code page 932 itself, whatever the system's ANSI code page is.
std::wstring Wide(const std::string& cp932) {
    if (cp932.empty()) return std::wstring();
    int n = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), wide.data(), n);
    return wide;
}

[[noreturn]] void Die(const std::wstring& message) {
    MessageBoxW(nullptr, message.c_str(), Wide("ぬも").c_str(), MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    ExitProcess(1);
}

std::wstring Quoted(const std::wstring& path) { return Wide("\"") + path + Wide("\""); }

// The folder this program lies in, without a final "\".
std::wstring ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) Die(Wide("cannot find where this launcher lies"));
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            return path.substr(0, path.find_last_of(L'\\'));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring RoamingAppData() {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path)) || !path) {
        if (path) CoTaskMemFree(path);
        Die(Wide("cannot find the player's folder: Windows names no roaming application data folder"));
    }
    std::wstring folder(path);
    CoTaskMemFree(path);
    return folder;
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD error = GetLastError();
    // Only "not there" is "not there": a file that cannot be looked at may hold records.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// The whole of a regular file, or false when PATH is none (a folder, a device, a pipe) or
// cannot be read. A device or a pipe is never read: it could feed the launcher without end.
bool ReadRegular(const std::wstring& path, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    bytes.clear();
    char chunk[65536];
    DWORD got = 0;
    while (ok && (ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return ok;
}

bool IsRegular(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    return ok;
}

class Launcher {
public:
    Launcher() : install_(ProgramFolder()), folder_(RoamingAppData() + L"\\numo"), dat_(folder_ + L"\\dat") {}

    void Run() {
        MakeFolder(folder_);
        MakeFolder(dat_);
        for (const char* picture : {"stat.bmp", "numo.bmp"}) Refresh(Wide(picture));
        // What the save file is, is the game's to say: anything at its name counts as one.
        if (!Exists(dat_ + L"\\sav.dat")) Copy(Installed(L"sav.dat"), dat_ + L"\\sav.dat", false);
        Start();
    }

private:
    std::wstring install_, folder_, dat_;

    [[noreturn]] void CannotMake() {
        Die(Wide("cannot make or write the game folder ") + Quoted(folder_) +
            Wide(": the game keeps its pictures and records there"));
    }

    void MakeFolder(const std::wstring& path) {
        if (IsFolder(path)) return;
        if (!CreateDirectoryW(path.c_str(), nullptr) && !IsFolder(path)) CannotMake();
    }

    // The fresh copies the game folder is made from lie in fresh\ below the install, away
    // from any dat\ a game started there would write its records into.
    std::wstring Installed(const std::wstring& name) {
        std::wstring path = install_ + L"\\fresh\\" + name;
        if (!IsRegular(path))
            Die(Wide("the installed file ") + Quoted(path) +
                Wide(" is missing or not a regular file: install the game again"));
        return path;
    }

    // Through a file beside TO, so that a broken copy never takes TO's place; an existing TO
    // is replaced only when REPLACE says so.
    void Copy(const std::wstring& from, const std::wstring& to, bool replace) {
        std::wstring temporary = to + L".new." + std::to_wstring(GetCurrentProcessId());
        bool ok = CopyFileW(from.c_str(), temporary.c_str(), FALSE) &&
                  SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL) &&
                  MoveFileExW(temporary.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (ok) return;
        DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        // Another start made the save file meanwhile: that one is the player's now.
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return;
        Die(Wide("cannot copy ") + from + Wide(" into the game folder ") + Quoted(folder_));
    }

    void Refresh(const std::wstring& picture) {
        std::wstring from = Installed(picture), to = dat_ + L"\\" + picture;
        if (Exists(to) && !IsRegular(to))
            Die(Quoted(to) +
                Wide(" is not a regular file: remove it, and the next start copies the installed one there"));
        std::string installed, players;
        if (!ReadRegular(from, installed))
            Die(Wide("the installed file ") + Quoted(from) + Wide(" cannot be read: install the game again"));
        if (Exists(to) && ReadRegular(to, players) && players == installed) return;
        Copy(from, to, true);
    }

    void Start() {
        std::wstring program = install_ + L"\\numo.exe";
        if (!IsRegular(program))
            Die(Wide("the game ") + Quoted(program) + Wide(" is missing or cannot be run: install the game again"));
        std::wstring commandLine = Quoted(program);
        // Started maximised or minimised from its shortcut, the game is shown so.
        STARTUPINFOW own{};
        own.cb = sizeof own;
        GetStartupInfoW(&own);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = own.dwFlags & STARTF_USESHOWWINDOW;
        startup.wShowWindow = own.wShowWindow;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(),
                            &startup, &process))
            Die(Wide("cannot start the game ") + Quoted(program) + Wide(" in the game folder ") + Quoted(folder_));
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Launcher().Run();
    return 0;
}
