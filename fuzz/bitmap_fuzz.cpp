// Any bytes at all: the decoder either gives a picture of the size it claims or raises
// the loader's Exception, and never touches memory it does not own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MaxLen.h"
#include "forms/Bitmap.h"
#include "forms/Exception.h"

// The decoder as the game uses it, with its own pixel limit, up to the biggest file the
// picture loader reads: the largest pictures are decoded too, not only small ones.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    DefaultMaxLen(argc, argv, forms::MaxPictureFileSize(forms::kMaxPicturePixels));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        TBitmapData picture = forms::DecodeBitmap(std::string_view(reinterpret_cast<const char*>(data), size));
        if (picture.Pixels.size() != static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height))
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
