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

// Loads a picture file named as the game names it (CP932, "\" between folders): the
// extension picks the format, then the file is opened, read whole and decoded.
std::shared_ptr<const TBitmapData> LoadPictureFile(const std::string& fileName);

}  // namespace forms
