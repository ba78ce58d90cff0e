#include <windows.h>

#include <cmath>

#include "Win32.h"
#include "forms/Forms.h"

namespace {

const wchar_t kFormClass[] = L"numo.Form";

// The window style of a dialog frame: a caption with its close box, no other buttons, no
// icon in the title bar, no sizing border.
constexpr DWORD kDialogStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;

UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (window && getDpi) {
        const UINT dpi = getDpi(window);
        if (dpi) return dpi;
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The window was laid out at 96 dpi. Elsewhere its font is first made as many pixels high
// as the density asks; then the window grows by how much higher its text has become.
double ScaleForDpi(const TForm& form, UINT dpi) {
    if (dpi == 96) return 1.0;
    TFont font = form.Font;
    const int design = font.Height < 0 ? -font.Height : (font.Height > 0 ? font.Height : 12);
    font.Height = -design;
    const double byDensity = dpi / 96.0;
    const int height = forms::LayOut(forms::FontFor(font, byDensity), L"0").height;
    return height > 0 ? height / 12.0 : byDensity;
}

SIZE OuterSize(const TForm& form, double scale, UINT dpi) {
    RECT rect{0, 0, forms::Scaled(form.ClientWidth, scale), forms::Scaled(form.ClientHeight, scale)};
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (adjustForDpi)
        adjustForDpi(&rect, kDialogStyle, FALSE, kDialogExStyle, dpi);
    else
        AdjustWindowRectEx(&rect, kDialogStyle, FALSE, kDialogExStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

struct TForm::Impl {
    HWND window = nullptr;
    double scale = 1.0;
    wchar_t highSurrogate = 0;  // the first half of a character typed in two messages
    HICON icon = nullptr;
    bool greeted = false;  // the first screen has been announced
};

namespace forms {

HWND FormWindow(const TForm& form) { return form.impl()->window; }

TForm* FormOfWindow(HWND window) {
    wchar_t name[32];
    if (!window || !GetClassNameW(window, name, 32) || wcscmp(name, kFormClass) != 0) return nullptr;
    return reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

double FormScale(const TForm& form) { return form.impl()->scale; }

HWND BoxOwner() {
    TForm* main = Application ? Application->MainForm() : nullptr;
    HWND window = main ? FormWindow(*main) : nullptr;
    return window && IsWindowVisible(window) ? window : nullptr;
}

// The bytes one typed UTF-16 unit gives, as the keyboard types them into the game.
std::string TypedBytes(wchar_t unit, wchar_t& highSurrogate) {
    std::wstring character;
    if (unit >= 0xD800 && unit < 0xDC00) {
        highSurrogate = unit;
        return {};
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (!highSurrogate) return {};
        character = {highSurrogate, unit};
    } else {
        character = {unit};
    }
    highSurrogate = 0;
    switch (unit) {
        case L'\t': return {};    // moves the focus; types nothing
        case L'\n': return "\r";  // Ctrl+Enter is Enter
        case 0x7F: return "\b";   // Ctrl+Backspace is Backspace
        default: break;
    }
    char bytes[8];
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, character.data(), static_cast<int>(character.size()),
                                      bytes, sizeof bytes, nullptr, &lost);
    // What code page 932 cannot hold arrives as one "?", a character the game ignores,
    // so that no byte of it can be taken for a digit or a key of its own.
    if (n <= 0 || lost) return "?";
    return std::string(bytes, static_cast<std::size_t>(n));
}

}  // namespace forms

namespace {

void Paint(TForm& form, HWND window) {
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    // Drawn off screen and shown at once: the player sees each change as one.
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH background = CreateSolidBrush(forms::Native(form.Color));
    FillRect(dc, &client, background);
    DeleteObject(background);
    TCanvas canvas(dc, form.impl()->scale);
    for (TComponent* component : form.Components()) {
        auto* control = dynamic_cast<TControl*>(component);
        if (control && control->Visible()) control->Paint(canvas);
    }
    BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window, &ps);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TForm* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            return forms::Guarded([&] {
                Paint(*form, window);
                return LRESULT(0);
            });
        case WM_ERASEBKGND: return 1;  // painting covers it all
        case WM_CHAR: {
            // One call per character, each repeat of a held key too.
            const int repeats = std::max(1, static_cast<int>(lParam & 0xFFFF));
            const std::string bytes = forms::TypedBytes(static_cast<wchar_t>(wParam), form->impl()->highSurrogate);
            for (int i = 0; i < repeats; ++i)
                for (char byte : bytes) form->KeyPress(byte);
            return 0;
        }
        case WM_CLOSE:
            ShowWindow(window, SW_HIDE);
            if (Application && Application->MainForm() == form) PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED: {
            form->impl()->scale = ScaleForDpi(*form, HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            const SIZE outer = OuterSize(*form, form->impl()->scale, HIWORD(wParam));
            SetWindowPos(window, nullptr, suggested->left, suggested->top, outer.cx, outer.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case forms::kFlushAnnouncements:
            return forms::Guarded([&] {
                forms::FlushAnnouncements(*form);
                return LRESULT(0);
            });
        case WM_GETOBJECT: {
            const LRESULT answer = forms::AccessibleObject(*form, wParam, lParam);
            if (answer) return answer;
            break;
        }
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterFormClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
    wc.lpszClassName = kFormClass;
    registered = RegisterClassExW(&wc) != 0;
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TComponent(AOwner), impl_(new Impl) {}

TForm::~TForm() {
    if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
    forms::FormGone(*this);
    // The window goes first; the components follow in ~TComponent.
    if (impl_->window) {
        SetWindowLongPtrW(impl_->window, GWLP_USERDATA, 0);
        DestroyWindow(impl_->window);
        impl_->window = nullptr;
    }
}

void TForm::Build() {
    CreateComponents();
    RegisterFormClass();
    const UINT dpi = DpiOf(nullptr);
    impl_->scale = ScaleForDpi(*this, dpi);
    const SIZE outer = OuterSize(*this, impl_->scale, dpi);
    const DWORD style = BorderStyle == bsDialog ? kDialogStyle : WS_OVERLAPPEDWINDOW;
    impl_->window =
        CreateWindowExW(BorderStyle == bsDialog ? kDialogExStyle : 0, kFormClass, forms::Wide(Caption).c_str(), style,
                        Left, Top, outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!impl_->window) throw Exception("ウィンドウを作成できません");
    SetWindowLongPtrW(impl_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The window's own density may differ from the primary screen's.
    const UINT own = DpiOf(impl_->window);
    if (own != dpi) {
        impl_->scale = ScaleForDpi(*this, own);
        const SIZE size = OuterSize(*this, impl_->scale, own);
        SetWindowPos(impl_->window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (TComponent* component : Components()) component->Loaded();
    if (OnCreate) Dispatch([this] { OnCreate(this); });
}

std::uintptr_t TForm::Handle() const { return reinterpret_cast<std::uintptr_t>(impl_->window); }

void TForm::Show() {
    if (!impl_->window) return;
    ShowWindow(impl_->window, SW_SHOW);
    SetForegroundWindow(impl_->window);
    SetFocus(impl_->window);
    if (!impl_->greeted) {
        impl_->greeted = true;
        forms::GreetForm(*this);
    }
}

void TForm::Hide() {
    if (impl_->window) ShowWindow(impl_->window, SW_HIDE);
}

void TForm::Close() {
    if (impl_->window) SendMessageW(impl_->window, WM_CLOSE, 0, 0);
}

void TForm::Invalidate() {
    if (impl_->window) InvalidateRect(impl_->window, nullptr, FALSE);
}
