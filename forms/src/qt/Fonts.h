#pragma once
#include <QFont>
#include <QImage>

#include <string>
#include <vector>

#include "forms/Forms.h"

namespace forms {
// The face all the game's text is drawn in: the window was laid out to the pixel with a
// face of these metrics.
constexpr char kGameFamily[] = "Ume P Gothic";
// Makes fontconfig know only the fonts in these folders, drawn smooth and unhinted; false
// (nothing changed) when a folder is missing or none of them holds the family.
bool UseGameFonts(const std::vector<std::string>& folders, const char* family);
// A game font as Qt draws it. A bold font of a face that has no bold weight is made from
// the regular one, as the window's design was measured with: every character one pixel
// wider (the letter spacing of font), its strokes drawn twice, one pixel apart.
struct GameFont {
    QFont font;
    bool overstrike = false;
};
// Families the game names from the Japanese Windows set map to their metric-compatible Ume
// counterparts.
GameFont ToGameFont(const TFont& font);
QFont ToQFont(const TFont& font);
QString ToQString(const std::string& cp932);
// A decoded picture as Qt sees it, without copying its pixels: valid while bitmap lives.
QImage ToQImage(const TBitmapData& bitmap);
}  // namespace forms
