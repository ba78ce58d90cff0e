#include <windows.h>

#include <memory>
#include <string>

#include "GameFolderClaim.h"
#include "Win32.h"
#include "forms/Bitmap.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

TApplication* Application = nullptr;

namespace {

const wchar_t kThreadClass[] = L"numo.Thread";
// Posted to the thread window by the claim's listener when another copy starts here.
constexpr UINT kComeForward = WM_APP + 1;

bool RunsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What the player sees of this copy now: an open box in front of the main window, else
// the main window once it is shown. Before that there is nothing to bring forward; the
// window comes up by itself.
void BringToFront() {
    HWND main = forms::BoxOwner();
    HWND box = FindWindowW(L"#32770", nullptr);
    DWORD process = 0;
    if (box) GetWindowThreadProcessId(box, &process);
    HWND window = box && process == GetCurrentProcessId() && IsWindowVisible(box) ? box : main;
    if (main) window = GetLastActivePopup(main);
    if (!window || !IsWindowVisible(window)) return;
    HWND top = main ? main : window;
    if (RunsUnderWine()) {
        // Wine's X driver does not learn that the window manager iconified or buried the
        // window (IsIconic stays false), and raising alone moves nothing there: taken down
        // and, once the window manager has seen that, up again, it is shown in front.
        static HWND coming;
        static UINT_PTR pending;
        coming = window;
        if (pending) return;
        ShowWindow(top, SW_MINIMIZE);
        pending = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            pending = 0;
            HWND owner = GetAncestor(coming, GA_ROOTOWNER);
            if (!IsWindow(coming)) return;
            ShowWindow(owner ? owner : coming, SW_RESTORE);
            SetForegroundWindow(coming);
        });
        if (pending) return;
        ShowWindow(top, SW_RESTORE);
    } else if (IsIconic(top)) {
        ShowWindow(top, SW_RESTORE);
    }
    SetForegroundWindow(window);
}

}  // namespace

namespace forms {
// The timers' ticks, in Timer.cpp.
void TimerTick(UINT_PTR id);
}  // namespace forms

namespace {

LRESULT CALLBACK ThreadProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER: forms::TimerTick(wParam); return 0;
        case kComeForward:
            return forms::Guarded([] {
                BringToFront();
                return LRESULT(0);
            });
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

HWND forms::ThreadWindow() {
    static HWND window = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ThreadProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kThreadClass;
        RegisterClassExW(&wc);
        // A message-only window: never shown, never found by enumerating the desktop.
        return CreateWindowExW(0, kThreadClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }();
    return window;
}

struct TApplication::Impl {
    HICON icon = nullptr;
    std::unique_ptr<forms::GameFolderClaim> claim;
};

TApplication::TApplication() : TComponent(nullptr), impl_(new Impl) { Application = this; }

TApplication::~TApplication() {
    if (mainForm_) TForm::Free(mainForm_);
    mainForm_ = nullptr;
    impl_->claim.reset();
    if (impl_->icon) DestroyIcon(impl_->icon);
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    // The window is drawn at the screen's density, not blown up by the system afterwards.
    // The manifest says so too; this covers a program started without it (the tests).
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!setContext || !setContext(reinterpret_cast<HANDLE>(-4) /* per monitor, v2 */)) {
        using SetAwareFn = BOOL(WINAPI*)();
        const auto setAware = reinterpret_cast<SetAwareFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware")));
        if (setAware) setAware();
    }
    forms::LoadGameFonts();
    forms::ThreadWindow();
}

void TApplication::SetTitle(const std::string& value) { title_ = value; }

bool TApplication::ClaimGameFolder() {
    HWND thread = forms::ThreadWindow();
    auto claim = std::make_unique<forms::GameFolderClaim>(".", [thread] { PostMessageW(thread, kComeForward, 0, 0); });
    switch (claim->outcome()) {
        case forms::GameFolderClaim::Unclaimed: return true;
        case forms::GameFolderClaim::Forwarded: return false;
        case forms::GameFolderClaim::Unreachable: ShowErrorBox(forms::kAlreadyRunningMessage); return false;
        case forms::GameFolderClaim::Held: break;
    }
    impl_->claim = std::move(claim);
    return true;
}

void TApplication::SetIcon(const std::string& bmpBytes) {
    try {
        const TBitmapData bitmap = forms::DecodeBitmap(bmpBytes);
        if (bitmap.Width == 0 || bitmap.Height == 0) return;
        BITMAPV5HEADER header{};
        header.bV5Size = sizeof header;
        header.bV5Width = bitmap.Width;
        header.bV5Height = -bitmap.Height;
        header.bV5Planes = 1;
        header.bV5BitCount = 32;
        header.bV5Compression = BI_RGB;
        void* bits = nullptr;
        HDC dc = GetDC(nullptr);
        HBITMAP colour =
            CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, dc);
        if (!colour) return;
        // Every pixel opaque, as the picture has no transparent ones.
        auto* out = static_cast<std::uint32_t*>(bits);
        for (std::size_t i = 0; i < bitmap.Pixels.size(); ++i) out[i] = bitmap.Pixels[i] | 0xFF000000u;
        HBITMAP mask = CreateBitmap(bitmap.Width, bitmap.Height, 1, 1, nullptr);
        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmColor = colour;
        info.hbmMask = mask;
        HICON icon = CreateIconIndirect(&info);
        DeleteObject(colour);
        DeleteObject(mask);
        if (!icon) return;
        if (impl_->icon) DestroyIcon(impl_->icon);
        impl_->icon = icon;
        // The program's own icon resource has every size; the picture is for a program
        // built without it.
        if (!LoadIconW(GetModuleHandleW(nullptr), L"MAINICON") && mainForm_) {
            SendMessageW(forms::FormWindow(*mainForm_), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        }
    } catch (const Exception&) {
        // A program without its icon still runs.
    }
}

void TApplication::Run() {
    if (!mainForm_) return;
    if (impl_->icon && !LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"))
        SendMessageW(forms::FormWindow(*mainForm_), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(impl_->icon));
    mainForm_->Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (!mainForm_) return;
    mainForm_->Hide();
    TForm* form = mainForm_;
    mainForm_ = nullptr;
    TForm::Free(form);
}
