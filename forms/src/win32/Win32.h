#pragma once
// What the parts of the User32 and GDI backend share. Only the backend includes this.
#include <windows.h>

#include <string>
#include <vector>

#include "forms/Forms.h"

namespace forms {

// Code page 932 is named, never the ANSI code page: that is 932 only on a Japanese system.
std::wstring Wide(const std::string& cp932);
std::wstring WideFromUtf8(const std::string& utf8);

// One window of the library's own on the UI thread: it takes the timers' ticks and the
// second start's request to come forward. Made by TApplication::Initialize or on first use.
HWND ThreadWindow();

// The form's window, and the form a window of the library belongs to.
HWND FormWindow(const TForm& form);
TForm* FormOfWindow(HWND window);

// How many screen pixels one of the form's design pixels takes, by its window's density.
double FormScale(const TForm& form);
inline int Scaled(int value, double scale) {
    const double v = value * scale;
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

// The window the library's boxes belong to: the main form once it is shown, else none.
HWND BoxOwner();

// A game font on GDI. Positions come from the face's own unhinted advances, so that text
// takes the same room as on every other platform, whatever the rasteriser's hinting does.
struct GdiFont {
    HFONT font = nullptr;
    int pixels = 12;          // the character height it was asked for, in device pixels
    bool overstrike = false;  // a bold made from the regular face, as Qt draws one
};
// The font for f at scale, made once and kept for the run.
const GdiFont& FontFor(const TFont& f, double scale);
struct Laid {
    std::wstring text;   // tabs taken out
    std::vector<int> x;  // each character's left edge from the text's left, pixels
    int width = 0;       // the advance of the whole line
    int ascent = 0, height = 0;
    int underlineTop = 0, underlineThickness = 1;
};
// Lays out one line of text (tabs expanded) in the font.
Laid LayOut(const GdiFont& font, const std::wstring& text);

// Loads the game's own face from the program's folder when the system lacks the Windows
// face it stands for.
void LoadGameFonts();

// The native colour of a 0xRRGGBB colour.
inline COLORREF Native(TColor c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Wine and Windows lose a C++ exception that leaves a window procedure: every handler ends
// here instead, with its failure shown as Dispatch shows it.
template <class F>
LRESULT Guarded(F&& f, LRESULT failed = 0) {
    LRESULT result = failed;
    Dispatch([&] { result = f(); });
    return result;
}

void NotifyAccessible(TControl& control, DWORD event);
LRESULT AccessibleObject(TForm& form, WPARAM wParam, LPARAM lParam);
// Posted to a form's window once something is queued to be announced; the announcing
// labels' news of one event goes out as one message when it arrives.
constexpr UINT kFlushAnnouncements = WM_APP + 2;
// The object id of a form's announcements, an alert of its own beside the client.
constexpr LONG kAnnouncementObject = 1;
void QueueAnnouncement(TLabel& label);
// The window has come up: its shown announcing labels, then its hint, as one message.
void GreetForm(TForm& form);
void FlushAnnouncements(TForm& form);
// Before a form goes: what it made for announcing goes with it.
void FormGone(TForm& form);

}  // namespace forms

// What a form hands each control while it paints: a device context in screen pixels and
// the form's scale.
class TCanvas {
public:
    TCanvas(HDC dc, double scale) : dc_(dc), scale_(scale) {}
    HDC Dc() const { return dc_; }
    double Scale() const { return scale_; }
    int S(int v) const { return forms::Scaled(v, scale_); }

private:
    HDC dc_;
    double scale_;
};
