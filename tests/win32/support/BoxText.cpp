// Reads the message boxes that are open, as a test sees them: for each dialog box of the
// system's class, its title, the texts of its other controls, then its buttons' captions
// left to right as Windows keeps them, separated by "|", one box a line, as UTF-8 on standard output.
// The X window of a Wine box carries only its title; the texts are only to be had here.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::wstring TextOf(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(length + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), length + 1));
    return text;
}

struct Controls {
    std::string texts, buttons;
};

BOOL CALLBACK AddControl(HWND control, LPARAM out) {
    // A box's icon is a Static without text: only what the player reads is listed.
    std::wstring text = TextOf(control);
    if (text.empty() || !IsWindowVisible(control)) return TRUE;
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    Controls& controls = *reinterpret_cast<Controls*>(out);
    (lstrcmpiW(name, L"Button") == 0 ? controls.buttons : controls.texts) += "|" + Utf8(text);
    return TRUE;
}

BOOL CALLBACK AddBox(HWND window, LPARAM out) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    Controls controls;
    EnumChildWindows(window, AddControl, reinterpret_cast<LPARAM>(&controls));
    *reinterpret_cast<std::string*>(out) += Utf8(TextOf(window)) + controls.texts + controls.buttons + "\n";
    return TRUE;
}

}  // namespace

int main() {
    std::string out;
    EnumWindows(AddBox, reinterpret_cast<LPARAM>(&out));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return 0;
}
