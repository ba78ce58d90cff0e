#pragma once
#include <QFont>
#include <QImage>

#include <string>
#include <vector>

#include "forms/Forms.h"

namespace forms {
// The face all the game's text is drawn in.
constexpr char kGameFamily[] = "IPAPGothic";
// Makes fontconfig know only the fonts in these folders, drawn smooth and unhinted; false
// (nothing changed) when a folder is missing or none of them holds the family.
bool UseGameFonts(const std::vector<std::string>& folders, const char* family);
// The Qt font for a game font. Families the game names from the Japanese Windows set map
// to their metric-compatible IPA counterparts.
QFont ToQFont(const TFont& font);
QString ToQString(const std::string& cp932);
// A decoded picture as Qt sees it, without copying its pixels: valid while bitmap lives.
QImage ToQImage(const TBitmapData& bitmap);
}  // namespace forms
