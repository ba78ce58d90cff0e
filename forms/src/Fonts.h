#pragma once
#include <QFont>
#include <QImage>

#include <string>
#include <vector>

#include "forms/Forms.h"

namespace forms {
// Makes fontconfig know only the fonts in these folders, with the rendering the desktop uses
// by default; false (nothing changed) when a folder is missing or holds no font.
bool UseGameFonts(const std::vector<std::string>& folders);
// The Qt font for a game font. Families the game names from the Japanese Windows set map
// to their metric-compatible IPA counterparts.
QFont ToQFont(const TFont& font);
QString ToQString(const std::string& cp932);
// A decoded picture as Qt sees it, without copying its pixels: valid while bitmap lives.
QImage ToQImage(const TBitmapData& bitmap);
}  // namespace forms
