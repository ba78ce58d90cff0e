// A screen reader's view of the game's window from another program: finds the form's
// window, asks it for its client's accessible object and prints each child as
// "role<TAB>name" in UTF-8, one a line. Exit code 0 when it could read them, else 1.
#include <oleacc.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
constexpr GUID kIAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::string Utf8(const wchar_t* text) {
    if (!text || !*text) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}
}  // namespace

int main() {
    HWND window = nullptr;
    for (int i = 0; i < 600 && !window; ++i) {
        window = FindWindowW(L"numo.Form", nullptr);
        if (!window) Sleep(50);
    }
    if (!window) {
        std::printf("no window\n");
        return 1;
    }
    CoInitialize(nullptr);
    IAccessible* client = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                                  reinterpret_cast<void**>(&client));
    if (FAILED(hr) || !client) {
        std::printf("AccessibleObjectFromWindow: %08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    LONG count = 0;
    client->get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) {
        VARIANT child, role;
        VariantInit(&child);
        VariantInit(&role);
        child.vt = VT_I4;
        child.lVal = id;
        BSTR name = nullptr;
        client->get_accName(child, &name);
        client->get_accRole(child, &role);
        std::printf("%ld\t%s\n", role.vt == VT_I4 ? role.lVal : -1L, Utf8(name).c_str());
        SysFreeString(name);
    }
    client->Release();
    CoUninitialize();
    return 0;
}
