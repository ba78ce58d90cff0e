// Any bytes at all: the decoder either gives a picture of the size it claims or raises
// the loader's Exception, and never touches memory it does not own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Bitmap.h"
#include "forms/Exception.h"

namespace {
// Pictures of a quarter megabyte keep each run short; the limit itself is still exercised.
constexpr std::uint64_t kMaxPixels = 1u << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        TBitmapData picture = forms::DecodeBitmap(std::string_view(reinterpret_cast<const char*>(data), size), kMaxPixels);
        if (picture.Pixels.size() != static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height))
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
