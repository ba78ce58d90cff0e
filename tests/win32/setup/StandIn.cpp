// Stands in for the game in the launcher's cases: it notes the folder it was started in (as
// UTF-8, in the file that NUMO_STANDIN_LOG names) and ends, so each case takes a moment
// instead of a whole game's start.
#include <windows.h>

#include <string>

int main() {
    wchar_t log[32768];
    DWORD n = GetEnvironmentVariableW(L"NUMO_STANDIN_LOG", log, 32768);
    if (n == 0 || n >= 32768) return 2;
    wchar_t here[32768];
    DWORD length = GetCurrentDirectoryW(32768, here);
    if (length == 0 || length >= 32768) return 3;
    int size = WideCharToMultiByte(CP_UTF8, 0, here, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, here, static_cast<int>(length), bytes.data(), size, nullptr, nullptr);
    HANDLE file = CreateFileW(log, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size() ? 0 : 5;
}
