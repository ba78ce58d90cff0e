#include "forms/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "forms/Exception.h"
#include "forms/Files.h"
#include "forms/Text.h"

namespace forms {
namespace {

// The loader's messages, byte for byte as the game shows them.
const char* const kReadError = kReadErrorMessage;
const char kInvalidBitmap[] = "ビットマップイメージが不正です";
const char kOutOfMemory[] = "System Error.  Code: 8.\r\nこの操作を実行するのに十分な記憶域がありません。";

[[noreturn]] void Fail(const char* message) { throw Exception(message); }

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kAlphaBitfields = 6,
};

// Little-endian reads from the file. Callers check the range first.
std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}
std::int32_t S32(std::string_view b, std::size_t at) {
    std::uint32_t u = U32(b, at);
    std::int32_t s;
    std::memcpy(&s, &u, sizeof s);
    return s;
}

// One colour channel described by a bit mask: where it sits and how to widen it to 8 bits.
class Channel {
public:
    Channel() = default;
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        while (((mask >> shift_) & 1u) == 0) ++shift_;
        std::uint32_t top = mask >> shift_;
        while (bits_ < 32 && (top >> bits_) != 0) ++bits_;
        max_ = bits_ >= 32 ? 0xFFFFFFFFu : (1u << bits_) - 1;
    }
    bool Present() const { return mask_ != 0; }
    std::uint32_t Extract(std::uint32_t value) const {
        if (mask_ == 0) return 0;
        std::uint32_t v = (value & mask_) >> shift_;
        if (bits_ >= 8) return v >> (bits_ - 8);
        // Narrow channels are stretched so that their largest value is full intensity.
        return (v * 255u + max_ / 2) / max_;
    }

private:
    std::uint32_t mask_ = 0;
    unsigned shift_ = 0;
    unsigned bits_ = 0;
    std::uint32_t max_ = 1;
};

struct Header {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // always positive here; topDown says which way the rows run
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t sizeImage = 0;
    std::uint32_t colorsUsed = 0;
    bool core = false;   // 12 bytes: 16-bit sizes, three-byte palette entries
    bool os2v2 = false;  // 16 or 64 bytes
};

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The extension of a game path: after the last "." of the last name in it. The path is
// CP932, so a "\" that is the second byte of a character is not a folder separator.
std::string Extension(const std::string& name) {
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(c) && i + 1 < name.size()) {
            ++i;
        } else if (c == '.') {
            dot = i;
        } else if (c == '\\' || c == '/' || c == ':') {
            dot = std::string::npos;
        }
    }
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

Header ReadHeader(std::string_view b) {
    if (b.size() < 18) Fail(kReadError);
    Header h;
    h.size = U32(b, 14);
    switch (h.size) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124: break;
        default: Fail(kInvalidBitmap);
    }
    if (b.size() - 14 < h.size) Fail(kReadError);
    unsigned planes;
    if (h.size == 12) {
        h.core = true;
        h.width = U16(b, 18);
        h.height = U16(b, 20);
        planes = U16(b, 22);
        h.bitCount = U16(b, 24);
    } else {
        h.os2v2 = h.size == 16 || h.size == 64;
        h.width = S32(b, 18);
        std::int64_t height = S32(b, 22);
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        planes = U16(b, 26);
        h.bitCount = U16(b, 28);
        if (h.size >= 40) {
            h.compression = U32(b, 30);
            h.sizeImage = U32(b, 34);
            h.colorsUsed = U32(b, 46);
        }
    }
    if (h.width <= 0 || h.height == 0 || planes != 1) Fail(kInvalidBitmap);

    bool fits;
    switch (h.compression) {
        case kRgb:
            fits = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 24 ||
                   (!h.core && (h.bitCount == 16 || h.bitCount == 32));
            break;
        case kRle8: fits = h.bitCount == 8 && !h.topDown; break;
        case kRle4: fits = h.bitCount == 4 && !h.topDown; break;
        // In an OS/2 header these numbers mean Huffman and RLE24 instead, which nobody reads.
        case kBitfields:
        case kAlphaBitfields: fits = !h.os2v2 && (h.bitCount == 16 || h.bitCount == 32); break;
        default: fits = false;
    }
    if (!fits) Fail(kInvalidBitmap);
    return h;
}

// Reads past the end of the file give zero bytes: a cut-off file shows what it has and
// leaves the rest black (palette index 0 for palette pictures) rather than failing.
class Bits {
public:
    explicit Bits(std::string_view data) : data_(data) {}
    unsigned Byte(std::uint64_t at) const {
        return at < data_.size() ? static_cast<unsigned char>(data_[static_cast<std::size_t>(at)]) : 0u;
    }
    std::uint32_t Little(std::uint64_t at, unsigned bytes) const {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(Byte(at + i)) << (8 * i);
        return v;
    }

private:
    std::string_view data_;
};

// Turns palette indices (rows from the bottom, as the file stores them) into pixels.
void MapIndices(const std::vector<std::uint8_t>& indices, const std::vector<std::uint32_t>& palette, TBitmapData& out) {
    const std::size_t w = static_cast<std::size_t>(out.Width);
    const std::size_t h = static_cast<std::size_t>(out.Height);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* src = &indices[(h - 1 - y) * w];
        std::uint32_t* dst = &out.Pixels[y * w];
        for (std::size_t x = 0; x < w; ++x) dst[x] = src[x] < palette.size() ? palette[src[x]] : 0xFF000000u;
    }
}

// Run-length coded pictures, always stored bottom-up. Pixels the stream never sets keep
// index 0: that is what the decompressed bits hold before the stream writes them. Runs
// that go past the right edge are cut there; a stream that ends early leaves the rest.
std::vector<std::uint8_t> DecodeRle(std::string_view stream, std::size_t w, std::size_t h, bool four) {
    std::vector<std::uint8_t> idx(w * h, 0);
    std::size_t x = 0, y = 0, p = 0;
    const std::size_t n = stream.size();
    auto put = [&](unsigned value) {
        if (x < w && y < h) idx[y * w + x] = static_cast<std::uint8_t>(value);
        ++x;
    };
    while (p + 1 < n && y < h) {
        unsigned count = static_cast<unsigned char>(stream[p]);
        unsigned value = static_cast<unsigned char>(stream[p + 1]);
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x < w; ++i) put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // move right and up
            if (p + 1 >= n) break;
            x += static_cast<unsigned char>(stream[p]);
            y += static_cast<unsigned char>(stream[p + 1]);
            p += 2;
        } else {  // literal pixels, padded to a whole word
            std::size_t bytes = four ? (value + 1) / 2 : value;
            for (unsigned i = 0; i < value; ++i) {
                std::size_t at = p + (four ? i / 2 : i);
                if (at >= n) break;
                unsigned byte = static_cast<unsigned char>(stream[at]);
                put(four ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte);
            }
            p += bytes + (bytes & 1);
        }
        if (x > w) x = w;  // keeps a string of deltas from running off to overflow
    }
    return idx;
}

// The colour masks of a 16- or 32-bit picture, and where the colour table starts after
// them. The masks follow the 40-byte part of the header: inside the newer headers, just
// after a 40-byte one. Those the header has no room for come after it.
struct Masks {
    Channel red, green, blue, alpha;
    std::uint64_t tableAt = 0;
};

Masks ReadMasks(std::string_view b, const Header& h) {
    Masks m;
    m.tableAt = 14 + static_cast<std::uint64_t>(h.size);
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
        const std::uint64_t masksAt = 14 + 40;
        const bool withAlpha = h.compression == kAlphaBitfields || h.size >= 56;
        m.tableAt = std::max(m.tableAt, masksAt + (withAlpha ? 16 : 12));
        if (b.size() < m.tableAt) Fail(kReadError);
        std::uint32_t r = U32(b, masksAt), g = U32(b, masksAt + 4), bl = U32(b, masksAt + 8);
        if ((r | g | bl) == 0) Fail(kInvalidBitmap);
        m.red = Channel(r);
        m.green = Channel(g);
        m.blue = Channel(bl);
        if (withAlpha) m.alpha = Channel(U32(b, masksAt + 12));
    } else if (h.bitCount == 16) {
        m.red = Channel(0x7C00);
        m.green = Channel(0x03E0);
        m.blue = Channel(0x001F);
    } else if (h.bitCount == 32) {
        m.red = Channel(0xFF0000);
        m.green = Channel(0x00FF00);
        m.blue = Channel(0x0000FF);
    }
    return m;
}

// The colour table of a picture of 8 bits or fewer (none for the others), and where it
// ends: the pixels may start no earlier.
std::vector<std::uint32_t> ReadPalette(std::string_view b, const Header& h, std::uint64_t tableAt,
                                       std::uint64_t& dataFrom) {
    std::vector<std::uint32_t> palette;
    dataFrom = tableAt;
    if (h.bitCount > 8) return palette;
    std::uint32_t full = 1u << h.bitCount;
    std::uint32_t count = h.colorsUsed == 0 || h.colorsUsed > full ? full : h.colorsUsed;
    unsigned entry = h.core ? 3 : 4;
    dataFrom = tableAt + static_cast<std::uint64_t>(count) * entry;
    if (b.size() < dataFrom) Fail(kReadError);
    palette.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t at = static_cast<std::size_t>(tableAt) + i * entry;
        palette[i] = 0xFF000000u | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
                     static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
                     static_cast<unsigned char>(b[at]);
    }
    return palette;
}

// A black picture of the header's size. Above maxPixels we refuse, the way an allocation
// failure would: a header can claim giga-pixels in a few dozen bytes.
TBitmapData BlankPicture(const Header& h, std::uint64_t maxPixels) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    if (pixels > maxPixels) Fail(kOutOfMemory);
    TBitmapData out;
    try {
        out.Pixels.assign(static_cast<std::size_t>(pixels), 0xFF000000u);
    } catch (const std::bad_alloc&) {
        Fail(kOutOfMemory);
    }
    out.Width = static_cast<int>(h.width);
    out.Height = static_cast<int>(h.height);
    return out;
}

void DecodeRleRows(std::string_view data, const Header& h, const std::vector<std::uint32_t>& palette,
                   TBitmapData& out) {
    // The stated size limits the stream when it is given and fits; the file end otherwise.
    if (h.sizeImage != 0 && h.sizeImage < data.size()) data = data.substr(0, h.sizeImage);
    std::vector<std::uint8_t> idx;
    try {
        idx = DecodeRle(data, static_cast<std::size_t>(out.Width), static_cast<std::size_t>(out.Height),
                        h.compression == kRle4);
    } catch (const std::bad_alloc&) {
        Fail(kOutOfMemory);
    }
    MapIndices(idx, palette, out);
}

// The rows of an uncompressed picture, or of one through bit fields.
void DecodeRows(std::string_view data, const Header& h, const Masks& m, const std::vector<std::uint32_t>& palette,
                TBitmapData& out) {
    const std::size_t w = static_cast<std::size_t>(out.Width);
    const std::size_t rows = static_cast<std::size_t>(out.Height);
    const Bits bits(data);
    const std::uint64_t stride = (static_cast<std::uint64_t>(w) * h.bitCount + 31) / 32 * 4;
    // When every alpha value is zero the writer did not mean alpha: such pictures are
    // common and would otherwise vanish.
    bool anyAlpha = false;
    auto pixelAt = [&](std::uint64_t row, std::size_t x) -> std::uint32_t {
        switch (h.bitCount) {
            case 1:
            case 4:
            case 8: {
                std::uint64_t bit = static_cast<std::uint64_t>(x) * h.bitCount;
                unsigned byte = bits.Byte(row + bit / 8);
                unsigned index = (byte >> (8 - h.bitCount - bit % 8)) & ((1u << h.bitCount) - 1);
                return index < palette.size() ? palette[index] : 0xFF000000u;
            }
            case 24: {
                std::uint64_t at = row + static_cast<std::uint64_t>(x) * 3;
                return 0xFF000000u | bits.Byte(at + 2) << 16 | bits.Byte(at + 1) << 8 | bits.Byte(at);
            }
            default: {  // 16 or 32, through the channel masks
                unsigned size = h.bitCount / 8;
                std::uint32_t v = bits.Little(row + static_cast<std::uint64_t>(x) * size, size);
                std::uint32_t a = m.alpha.Present() ? m.alpha.Extract(v) : 0xFFu;
                if (a != 0) anyAlpha = true;
                return a << 24 | m.red.Extract(v) << 16 | m.green.Extract(v) << 8 | m.blue.Extract(v);
            }
        }
    };
    const std::uint32_t missing = pixelAt(data.size(), 0);  // what a row past the end shows
    for (std::size_t y = 0; y < rows; ++y) {
        const std::size_t fileRow = h.topDown ? y : rows - 1 - y;
        const std::uint64_t row = fileRow * stride;
        std::uint32_t* dst = &out.Pixels[y * w];
        if (row >= data.size()) {
            std::fill(dst, dst + w, missing);
            continue;
        }
        if (h.bitCount == 24 && row + w * 3 <= data.size()) {
            // The common whole row of a true-colour picture, without the bounds checks.
            const auto* src = reinterpret_cast<const unsigned char*>(data.data()) + row;
            for (std::size_t x = 0; x < w; ++x, src += 3)
                dst[x] = 0xFF000000u | std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0];
            continue;
        }
        for (std::size_t x = 0; x < w; ++x) dst[x] = pixelAt(row, x);
    }
    if (m.alpha.Present() && !anyAlpha)
        for (std::uint32_t& px : out.Pixels) px |= 0xFF000000u;
}

}  // namespace

TBitmapData DecodeBitmap(std::string_view bytes) { return DecodeBitmap(bytes, kMaxPicturePixels); }

TBitmapData DecodeBitmap(std::string_view b, std::uint64_t maxPixels) {
    if (b.empty()) return TBitmapData();
    if (b.size() < 14) Fail(kReadError);
    if (b[0] != 'B' || b[1] != 'M') Fail(kInvalidBitmap);
    const std::uint32_t offBits = U32(b, 10);
    const Header h = ReadHeader(b);
    const Masks masks = ReadMasks(b, h);
    std::uint64_t dataFrom = 0;
    const std::vector<std::uint32_t> palette = ReadPalette(b, h, masks.tableAt, dataFrom);
    if (offBits < dataFrom || offBits > b.size()) Fail(kInvalidBitmap);

    TBitmapData out = BlankPicture(h, maxPixels);
    const std::string_view data = b.substr(offBits);
    if (h.compression == kRle8 || h.compression == kRle4)
        DecodeRleRows(data, h, palette, out);
    else
        DecodeRows(data, h, masks, palette, out);
    return out;
}

std::shared_ptr<const TBitmapData> LoadPictureFile(const std::string& fileName) {
    return LoadPictureFile(fileName, kMaxPicturePixels);
}

std::shared_ptr<const TBitmapData> LoadPictureFile(const std::string& fileName, std::uint64_t maxPixels) {
    std::string ext = Extension(fileName);
    if (!EqualsNoCase(ext, "bmp")) throw Exception(FormatMessage("拡張子 .%s の画像形式は処理できません", ext));

    // No picture the decoder takes needs more than this, so a bigger file is refused as
    // the picture itself would be, before it costs its size in memory: a sparse file of
    // gigabytes, or one that keeps growing while it is read, whatever its size said.
    const std::uint64_t limit = MaxPictureFileSize(maxPixels);
    std::string bytes;
    ReadGameFile(
        fileName,
        [&](std::uint64_t size) {
            if (size > limit) Fail(kOutOfMemory);
            // Its size as it stands saves growing the buffer step by step.
            bytes.reserve(static_cast<std::size_t>(size));
        },
        [&](std::string_view piece) {
            if (piece.size() > limit - bytes.size()) Fail(kOutOfMemory);
            bytes.append(piece);
            return true;
        });
    return std::make_shared<const TBitmapData>(DecodeBitmap(bytes, maxPixels));
}

}  // namespace forms
