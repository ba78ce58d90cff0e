/*
 * Shows modal boxes: questions and notices from a dialog template built in memory, errors through
 * the system's message box. MessageDlg puts a Box on its stack, writes the template and blocks in
 * the dialog loop. BoxProc receives the Box through lParam, sets the fonts and has LayOutBox
 * measure the text and place the controls. A button, Esc or the close box then ends the dialog
 * with the modal result that MessageDlg returns.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Win32.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace {

std::wstring Title() { return Application ? forms::Wide(Application->Title()) : std::wstring(); }

// Must differ from the button ids IDOK, IDYES and IDNO, since GetDlgItem finds all the controls by
// id.
constexpr WORD kTextId = 100;

// A dialog template in memory: the box and its controls, placed for real in WM_INITDIALOG,
// where their text can be measured in the box's font.
class Template {
public:
    // items must equal the number of Item calls that follow, because the system reads that many
    // records. The order of the fields is fixed by the format, and the sizes are placeholders that
    // LayOutBox replaces.
    Template(const std::wstring& title, WORD items) {
        DLGTEMPLATE box{};
        box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
        box.cdit = items;
        box.cx = 100;
        box.cy = 50;
        Append(&box, sizeof box);
        Word(0);  // no menu
        Word(0);  // the standard dialog class
        String(title);
        // DS_SETFONT makes the system expect a point size and face name here; without them it
        // would misread the bytes that follow.
        Word(9);
        String(L"MS Shell Dlg");
    }
    // Each item record has to start on a four-byte boundary, so a template 70 bytes long is padded
    // to 72 first. The strings before it can end on any even offset.
    void Item(DWORD style, WORD id, WORD atom, const std::wstring& text) {
        Align();
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.cx = 10;
        item.cy = 10;
        item.id = id;
        Append(&item, sizeof item);
        // 0xFFFF announces a predefined class given by number instead of by name: 0x0080 is a
        // button, 0x0082 a static text.
        Word(0xFFFF);
        Word(atom);
        String(text);
        Word(0);  // no creation data
    }
    // Take the pointer after the last Item call: a later append may move the vector's storage.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void Append(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Word(WORD w) { Append(&w, sizeof w); }
    // Includes the terminating zero, so an empty string still writes one zero word.
    void String(const std::wstring& s) { Append(s.c_str(), (s.size() + 1) * sizeof(wchar_t)); }
    void Align() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    std::vector<unsigned char> bytes_;
};

// Lent to the dialog by pointer, so it must outlive the modal loop. The font is borrowed from
// FontFor and is not deleted here.
struct Box {
    std::wstring text;
    bool question;
    HFONT font = nullptr;
};

void CentreOnScreen(HWND box) {
    RECT outer;
    GetWindowRect(box, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& free = monitor.rcWork;
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    // Adding free.left and free.top keeps the box on its own monitor when that one does not start
    // at zero. A box 400 wide in an area from 1920 to 3840 lands at 1920 + 760 = 2680.
    SetWindowPos(box, nullptr, free.left + (free.right - free.left - width) / 2,
                 free.top + (free.bottom - free.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The text, then one row of buttons centred below it; the whole box in the middle of the
// screen's free area.
void LayOutBox(HWND box, const Box& b) {
    HDC dc = GetDC(box);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const double scale = dpi > 0 ? dpi / 96.0 : 1.0;
    auto s = [scale](int v) { return forms::Scaled(v, scale); };
    HGDIOBJ old = SelectObject(dc, b.font);
    RECT text{0, 0, 0, 0};
    DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &text, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const int half = (monitor.rcWork.right - monitor.rcWork.left) / 2;
    bool wrap = false;
    if (text.right > half) {
        // Wrapped only when wider than half the screen.
        wrap = true;
        // The rectangle's width is the wrapping limit; DrawText then extends the bottom to fit the
        // lines, and the height below is taken from that.
        text = RECT{0, 0, half, 0};
        DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &text, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    }
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    const int margin = s(12), spacing = s(8), buttonW = s(75), buttonH = s(23), gap = s(6);
    const int buttons = b.question ? 2 : 1;
    const int row = buttons * buttonW + (buttons - 1) * gap;
    // Wide enough for the caption to show in the title bar beside its buttons.
    const int inner = std::max({static_cast<int>(text.right), row, s(160)});
    const int clientW = inner + 2 * margin, clientH = margin + text.bottom + spacing + buttonH + margin;
    HWND label = GetDlgItem(box, kTextId);
    if (wrap) SetWindowLongPtrW(label, GWL_STYLE, GetWindowLongPtrW(label, GWL_STYLE) & ~SS_LEFTNOWORDWRAP);
    MoveWindow(label, margin, margin, inner, text.bottom, FALSE);
    int x = margin + (inner - row) / 2;
    const int y = margin + text.bottom + spacing;
    for (int id : b.question ? std::vector<int>{IDYES, IDNO} : std::vector<int>{IDOK}) {
        MoveWindow(GetDlgItem(box, id), x, y, buttonW, buttonH, FALSE);
        x += buttonW + gap;
    }
    RECT outer{0, 0, clientW, clientH};
    // Turns the client size into a window size using the box's own styles. The resize must come
    // before CentreOnScreen, which reads the finished size back from the window.
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE)));
    SetWindowPos(box, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
    CentreOnScreen(box);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, hence the checks
    // of b further down.
    auto* b = reinterpret_cast<Box*>(GetWindowLongPtrW(box, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            b = reinterpret_cast<Box*>(lParam);
            SetWindowLongPtrW(box, DWLP_USER, reinterpret_cast<LONG_PTR>(b));
            // The boxes speak Japanese: one Japanese face for all their text.
            for (int id : {int(kTextId), IDYES, IDNO, IDOK})
                if (HWND item = GetDlgItem(box, id)) SendMessageW(item, WM_SETFONT, WPARAM(b->font), FALSE);
            LayOutBox(box, *b);
            SetForegroundWindow(box);
            SetFocus(GetDlgItem(box, b->question ? IDYES : IDOK));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDYES: EndDialog(box, mrYes); return TRUE;
                case IDNO: EndDialog(box, mrNo); return TRUE;
                case IDOK: EndDialog(box, mrOk); return TRUE;
                // Esc: No for a question.
                case IDCANCEL: EndDialog(box, b && b->question ? mrNo : mrOk); return TRUE;
                default: return FALSE;
            }
        // Handled here because the default handling would turn it into IDCANCEL, which answers No
        // to a question.
        case WM_CLOSE:
            // The close box and Alt+F4: neither answer to a question.
            EndDialog(box, b && b->question ? mrNone : mrOk);
            return TRUE;
        default: return FALSE;
    }
}

HFONT BoxFont() {
    TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = -12;
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return forms::FontFor(font, dpi > 0 ? dpi / 96.0 : 1.0).font;
}

}  // namespace

TModalResult MessageDlg(const std::string& Msg, std::initializer_list<TMsgDlgBtn> Buttons) {
    bool question = false;
    // Either mbYes or mbNo brings up both buttons; any other list, even an empty one, gives a
    // single OK.
    for (TMsgDlgBtn b : Buttons) question |= (b == mbYes || b == mbNo);
    Box box{forms::Wide(Msg), question, BoxFont()};
    // The text plus two buttons, or the text plus one.
    Template t(Title(), question ? 3 : 2);
    t.Item(SS_CENTER | SS_NOPREFIX | SS_LEFTNOWORDWRAP, kTextId, 0x0082, box.text);
    if (question) {
        t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDYES, 0x0080, forms::Wide("はい(&Y)"));
        t.Item(BS_PUSHBUTTON | WS_TABSTOP, IDNO, 0x0080, forms::Wide("いいえ(&N)"));
    } else {
        t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 0x0080, L"OK");
    }
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), forms::BoxOwner(), BoxProc,
                                                   reinterpret_cast<LPARAM>(&box));
    // A negative result means the dialog could not be created; the caller sees mrNone, the same as
    // for a question closed unanswered.
    return result < 0 ? mrNone : static_cast<TModalResult>(result);
}

namespace {

void ErrorBox(const std::wstring& text) {
    // Task-modal: every window of the game waits for it, the main window included.
    MessageBoxW(forms::BoxOwner(), text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace

void ShowErrorBox(const std::string& message) { ErrorBox(forms::Wide(ErrorBoxText(message))); }

// Expects UTF-8 and shows the text as given, without the ErrorBoxText step that ShowErrorBox
// applies.
void ShowErrorBoxUtf8(const std::string& text) { ErrorBox(forms::WideFromUtf8(text)); }
