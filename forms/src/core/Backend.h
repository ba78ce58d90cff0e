#pragma once
// What the components of every backend leave to the window system: how big a caption is,
// and the changes its windows (and screen readers) must hear of. Each backend defines
// these once; the shared components call them.
#include <string>
#include <vector>

#include "forms/Forms.h"

namespace forms {

struct TextExtent {
    int width = 0;
    int height = 0;
};

// The box of a label's caption as the label shows it (Caption as parsed by ParseCaption,
// an empty one measured as one space) in its effective font: one line, tabs expanded. A
// backend that takes the markers out as it decodes the caption goes by label.Caption().
TextExtent MeasureCaption(const TLabel& label, const std::string& shown);

// What changed. The label's caption was old before.
void CaptionChanged(TLabel& label, const std::string& old);
// The label was given the caption it has: nothing to draw, but news to a screen reader.
void CaptionSetAgain(TLabel& label);
void VisibilityChanged(TControl& control);
void PictureChanged(TImage& image);
// Before a control goes: what the backend made for it goes with it.
void ControlGone(TControl& control);

// A caption as a label shows it: an "&" is not drawn and underlines the character after
// it, "&&" shows one "&", and an "&" at the very end marks nothing and shows nothing.
// CP932 bytes: "&" (0x26) is never the second byte of a double-byte character.
struct ParsedCaption {
    std::string text;
    std::vector<std::size_t> underlined;  // byte offsets in text of the marked characters
};
ParsedCaption ParseCaption(const std::string& caption);

}  // namespace forms
