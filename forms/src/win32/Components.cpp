/*
 * Paints labels and images through GDI and reports their changes to accessibility clients. Each
 * Paint saves the DC, clips to the control's box, draws and restores, so no font, colour or clip
 * region leaks into what is painted next. Labels are measured and painted through the same layout
 * code, measured at scale 1.0 and painted at the canvas's scale. The functions at the end turn
 * caption, picture and visibility changes into events, and queue announcements for visible labels
 * with Announce set.
 */
#include <windows.h>

#include <algorithm>

#include "Backend.h"
#include "Win32.h"

namespace {

// The layout of a label's caption as shown, in the form's own design pixels: measuring is
// done at the design density, so the label's box is the same on every screen.
forms::Laid LaidAt(const TLabel& label, const std::string& shown, double scale) {
    return forms::LayOut(forms::FontFor(label.EffectiveFont(), scale), forms::Wide(shown));
}

}  // namespace

// The text is laid out as given, with no ParseCaption step, so marker characters left in it would
// count towards the width.
forms::TextExtent forms::MeasureCaption(const TLabel& label, const std::string& shown) {
    const Laid laid = LaidAt(label, shown, 1.0);
    return {laid.width, laid.height};
}

void TLabel::Paint(TCanvas& canvas) {
    HDC dc = canvas.Dc();
    const RECT box{canvas.S(Left), canvas.S(Top), canvas.S(Left + Width), canvas.S(Top + Height)};
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
    if (!Transparent) {
        HBRUSH brush = CreateSolidBrush(forms::Native(Color));
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }
    const TFont& font = EffectiveFont();
    const forms::GdiFont& gdi = forms::FontFor(font, canvas.Scale());
    const forms::ParsedCaption parsed = forms::ParseCaption(caption_);
    const forms::Laid laid = forms::LayOut(gdi, forms::Wide(parsed.text));
    // Text wider than the box starts left of it when right-justified, and the clip cuts off its
    // beginning.
    const int textLeft = Alignment == taRightJustify ? box.right - laid.width : box.left;
    SelectObject(dc, gdi.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, forms::Native(font.Color));
    SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    // Each character where the face's own advances put it.
    std::vector<INT> dx(laid.text.size());
    // Advances are differences of positions, the last one closed by the total width: x = {0, 7,
    // 15} with width 22 gives {7, 8, 7}.
    for (std::size_t i = 0; i < dx.size(); ++i) dx[i] = (i + 1 < dx.size() ? laid.x[i + 1] : laid.width) - laid.x[i];
    const int first = laid.x.empty() ? 0 : laid.x[0];
    // Overstrike draws the text again one pixel to the right, which thickens it; the transparent
    // background keeps the first pass visible.
    for (int pass = 0; pass < (gdi.overstrike ? 2 : 1); ++pass)
        ExtTextOutW(dc, textLeft + first + pass, box.top, 0, nullptr, laid.text.c_str(),
                    static_cast<UINT>(laid.text.size()), dx.data());
    if (!parsed.underlined.empty()) {
        HBRUSH ink = CreateSolidBrush(forms::Native(font.Color));
        // Each mark is a byte offset into parsed.text, while laid.x is indexed by wide character,
        // so the prefix is converted and counted. After two double-byte characters, offset 4
        // becomes index 2.
        for (std::size_t at : parsed.underlined) {
            // The marked character's place among the wide characters shown.
            const std::size_t index = forms::Wide(parsed.text.substr(0, at)).size();
            if (index >= laid.x.size()) continue;
            const int from = laid.x[index];
            const int to = index + 1 < laid.x.size() ? laid.x[index + 1] : laid.width;
            const RECT line{textLeft + from, box.top + laid.underlineTop, textLeft + to,
                            box.top + laid.underlineTop + laid.underlineThickness};
            FillRect(dc, &line, ink);
        }
        DeleteObject(ink);
    }
    RestoreDC(dc, saved);
}

void TImage::Paint(TCanvas& canvas) {
    const TBitmapData* bitmap = Picture->Graphic();
    if (!bitmap || bitmap->Width == 0 || bitmap->Height == 0) return;
    HDC dc = canvas.Dc();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, canvas.S(Left), canvas.S(Top), canvas.S(Left + Width), canvas.S(Top + Height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bitmap->Width;
    info.bmiHeader.biHeight = -bitmap->Height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // 0xAARRGGBB in memory order is B, G, R, A: a 32-bit DIB as it stands.
    if (canvas.Scale() == 1.0) {
        SetDIBitsToDevice(dc, Left, Top, static_cast<DWORD>(bitmap->Width), static_cast<DWORD>(bitmap->Height), 0, 0, 0,
                          static_cast<UINT>(bitmap->Height), bitmap->Pixels.data(), &info, DIB_RGB_COLORS);
    } else {
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        // The target is the picture's own size scaled, not the control's: at 1.5 a picture 100
        // wide covers about 150 pixels, and the clip trims any excess.
        StretchDIBits(dc, canvas.S(Left), canvas.S(Top), canvas.S(bitmap->Width), canvas.S(bitmap->Height), 0, 0,
                      bitmap->Width, bitmap->Height, bitmap->Pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    RestoreDC(dc, saved);
}

namespace forms {

// A hidden label reports nothing here; VisibilityChanged announces its caption once it is shown.
void CaptionChanged(TLabel& label, const std::string&) {
    if (!label.Visible()) return;
    NotifyAccessible(label, EVENT_OBJECT_NAMECHANGE);
    if (label.Announce) QueueAnnouncement(label);
}

// Queues the announcement again but raises no name-change event, unlike CaptionChanged.
void CaptionSetAgain(TLabel& label) {
    if (label.Visible() && label.Announce) QueueAnnouncement(label);
}

// Reads the control's current state, so it must be called after the visibility has changed.
void VisibilityChanged(TControl& control) {
    NotifyAccessible(control, control.Visible() ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE);
    auto* label = dynamic_cast<TLabel*>(&control);
    if (label && label->Visible() && label->Announce) QueueAnnouncement(*label);
}

void PictureChanged(TImage& image) { NotifyAccessible(image, EVENT_OBJECT_NAMECHANGE); }

void ControlGone(TControl&) {}

}  // namespace forms
