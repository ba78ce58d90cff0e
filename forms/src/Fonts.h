#pragma once
#include <QFont>
#include <QImage>

#include "forms/Forms.h"

namespace forms {
// The Qt font for a game font. Families the game names from the Japanese Windows set map
// to their metric-compatible IPA counterparts.
QFont ToQFont(const TFont& font);
QString ToQString(const std::string& cp932);
// A decoded picture as Qt sees it, without copying its pixels: valid while bitmap lives.
QImage ToQImage(const TBitmapData& bitmap);
}  // namespace forms
