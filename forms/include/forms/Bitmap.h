#pragma once
// Reading Windows bitmap files. Plain C++ (no Qt), so it can be fuzzed on its own.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "forms/Forms.h"

namespace forms {

// Decodes a whole BMP file. Zero bytes give an empty picture (0 x 0). Failures raise
// Exception with the loader's messages.
TBitmapData DecodeBitmap(std::string_view bytes);

// The most pixels DecodeBitmap gives; bigger pictures fail as out of memory.
constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

// The same with a lower limit, for a caller that must stay small: the fuzzer, which
// would otherwise spend its time filling pictures a few bytes can claim.
TBitmapData DecodeBitmap(std::string_view bytes, std::uint64_t maxPixels);

// The largest file a picture of maxPixels can need: the file header, the largest info
// header (its masks included), a full palette of 256 entries, and 4 bytes a pixel, which
// covers 32-bit colour, the 4-byte rows of a picture one pixel wide at any depth, and a
// run-length picture one pixel wide coded as a run and an end of line a row; 2 more for
// that one's end mark.
constexpr std::uint64_t MaxPictureFileSize(std::uint64_t maxPixels) { return 14 + 124 + 256 * 4 + 4 * maxPixels + 2; }

// Loads a picture file named as the game names it (CP932, "\" between folders): the
// extension picks the format, then the file is opened, read whole and decoded. A file
// bigger than MaxPictureFileSize fails as too many pixels do, before it is read whole.
std::shared_ptr<const TBitmapData> LoadPictureFile(const std::string& fileName);
// The same with a lower pixel limit, and with it a lower file limit.
std::shared_ptr<const TBitmapData> LoadPictureFile(const std::string& fileName, std::uint64_t maxPixels);

}  // namespace forms
