// The BMP loader, fed with tiny files built byte by byte so that each layout and each
// broken file can be seen exactly.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "forms/Bitmap.h"
#include "forms/Exception.h"
#include "forms/Text.h"

namespace {

using forms::DecodeBitmap;
using forms::LoadPictureFile;
using Pixels = std::vector<std::uint32_t>;

std::string Le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

struct Info {
    std::uint32_t size = 40;
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint32_t planes = 1;
    std::uint32_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // inside the header from 52 bytes on
};

// The info header as the given size lays it out: the newer headers extend the 40-byte
// one, the 16-byte OS/2 one is its first 16 bytes, the 12-byte core one has 16-bit fields.
std::string Header(const Info& i) {
    if (i.size == 12)
        return Le32(12) + Le16(static_cast<std::uint32_t>(i.width)) + Le16(static_cast<std::uint32_t>(i.height)) +
               Le16(i.planes) + Le16(i.bits);
    std::string h = Le32(i.size) + Le32(static_cast<std::uint32_t>(i.width)) +
                    Le32(static_cast<std::uint32_t>(i.height)) + Le16(i.planes) + Le16(i.bits) + Le32(i.compression) +
                    Le32(i.sizeImage) + Le32(2835) + Le32(2835) + Le32(i.colorsUsed) + Le32(0);
    for (std::uint32_t m : i.masks) h += Le32(m);
    h.resize(124, '\0');
    h.resize(i.size, '\0');
    return h;
}

// A whole file whose pixel data follows the header and the table directly.
std::string Bmp(const Info& info, const std::string& table, const std::string& pixels) {
    std::string head = Header(info);
    std::uint32_t offset = static_cast<std::uint32_t>(14 + head.size() + table.size());
    std::string body = head + table + pixels;
    return "BM" + Le32(static_cast<std::uint32_t>(14 + body.size())) + Le32(0) + Le32(offset) + body;
}

std::string Palette(std::initializer_list<std::uint32_t> colours, bool triples = false) {
    std::string s;
    for (std::uint32_t c : colours) {
        s += static_cast<char>(c & 0xFF);
        s += static_cast<char>((c >> 8) & 0xFF);
        s += static_cast<char>((c >> 16) & 0xFF);
        if (!triples) s += '\0';
    }
    return s;
}

Pixels Opaque(std::initializer_list<std::uint32_t> rgb) {
    Pixels p;
    for (std::uint32_t c : rgb) p.push_back(0xFF000000u | c);
    return p;
}

void ExpectPicture(const TBitmapData& d, int w, int h, const Pixels& pixels) {
    EXPECT_EQ(d.Width, w);
    EXPECT_EQ(d.Height, h);
    ASSERT_EQ(d.Pixels.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(d.Pixels[i], pixels[i])
            << "pixel " << i % w << "," << i / w << std::hex << " got " << d.Pixels[i] << " want " << pixels[i];
}

std::string Cp932(const char* utf8) { return forms::Utf8ToCp932(utf8).value(); }

std::string ReadAllOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no failure)";
}

const std::string kReadError = Cp932("ストリームからの読み込みエラー");
const std::string kInvalid = Cp932("ビットマップイメージが不正です");
const std::string kNoMemory = "System Error.  Code: 8.\r\n" + Cp932("この操作を実行するのに十分な記憶域がありません。");

// The 3 x 2 picture most fixtures show: red, green, blue over white, black, 0x123456.
const Pixels kSixColours = Opaque({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456});
const std::string kSixColours24 =  // bottom row first, each padded from 9 to 12 bytes
    Bytes({0xFF, 0xFF, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0});

// ---------------------------------------------------------------------------------------
// Pixel layouts

TEST(BitmapDecode, OneBitPicksFromTwoColours) {
    Info i;
    i.bits = 1;
    // top 1 0 1, bottom 0 1 1
    std::string rows = Bytes({0x60, 0, 0, 0, 0xA0, 0, 0, 0});
    ExpectPicture(DecodeBitmap(Bmp(i, Palette({0x000080, 0xFFFF00}), rows)), 3, 2,
                  Opaque({0xFFFF00, 0x000080, 0xFFFF00, 0x000080, 0xFFFF00, 0xFFFF00}));
}

TEST(BitmapDecode, FourBitUsesHighNibbleFirst) {
    Info i;
    i.bits = 4;
    i.colorsUsed = 6;
    std::string rows = Bytes({0x45, 0x00, 0, 0, 0x12, 0x30, 0, 0});  // top 1 2 3, bottom 4 5 0
    ExpectPicture(DecodeBitmap(Bmp(i, Palette({0x000000, 0x110000, 0x002200, 0x000033, 0x444444, 0x550055}), rows)), 3,
                  2, Opaque({0x110000, 0x002200, 0x000033, 0x444444, 0x550055, 0x000000}));
}

TEST(BitmapDecode, EightBitWithShortPaletteShowsMissingEntriesBlack) {
    Info i;
    i.bits = 8;
    i.colorsUsed = 3;
    std::string rows = Bytes({2, 7, 0, 0, 0, 1, 2, 0});  // top 0 1 2, bottom 2 7 0
    ExpectPicture(DecodeBitmap(Bmp(i, Palette({0xAA0000, 0x00BB00, 0x0000CC}), rows)), 3, 2,
                  Opaque({0xAA0000, 0x00BB00, 0x0000CC, 0x0000CC, 0x000000, 0xAA0000}));
}

TEST(BitmapDecode, SixteenBitPlainIs555) {
    Info i;
    i.bits = 16;
    // top red green blue, bottom white black (16, 8, 1)
    std::string rows =
        Le16(0x7FFF) + Le16(0) + Le16(0x4101) + Le16(0) + Le16(0x7C00) + Le16(0x03E0) + Le16(0x001F) + Le16(0);
    ExpectPicture(DecodeBitmap(Bmp(i, "", rows)), 3, 2,
                  Opaque({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x844208}));
}

TEST(BitmapDecode, SixteenBit565FromMasksAfterHeader) {
    Info i;
    i.bits = 16;
    i.compression = 3;
    std::string masks = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
    std::string rows =
        Le16(0xFFFF) + Le16(0) + Le16(0x0400) + Le16(0) + Le16(0xF800) + Le16(0x07E0) + Le16(0x001F) + Le16(0);
    ExpectPicture(DecodeBitmap(Bmp(i, masks, rows)), 3, 2,
                  Opaque({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x008200}));
}

TEST(BitmapDecode, TwentyFourBitBottomUpWithPadding) {
    ExpectPicture(DecodeBitmap(Bmp(Info{}, "", kSixColours24)), 3, 2, kSixColours);
}

TEST(BitmapDecode, NegativeHeightStoresRowsTopDown) {
    Info i;
    i.height = -2;
    std::string topFirst = kSixColours24.substr(12) + kSixColours24.substr(0, 12);
    ExpectPicture(DecodeBitmap(Bmp(i, "", topFirst)), 3, 2, kSixColours);
}

TEST(BitmapDecode, ThirtyTwoBitPlainIgnoresFourthByte) {
    Info i;
    i.width = 2;
    i.height = 1;
    i.bits = 32;
    ExpectPicture(DecodeBitmap(Bmp(i, "", Bytes({0x30, 0x20, 0x10, 0x00, 0x03, 0x02, 0x01, 0x7F}))), 2, 1,
                  Opaque({0x102030, 0x010203}));
}

TEST(BitmapDecode, ThirtyTwoBitMasksInAnyOrderWithAlpha) {
    Info i;
    i.size = 56;
    i.width = 2;
    i.height = 1;
    i.bits = 32;
    i.compression = 3;
    i.masks[0] = 0x000000FF;  // red in the low byte
    i.masks[1] = 0x0000FF00;
    i.masks[2] = 0x00FF0000;
    i.masks[3] = 0xFF000000;
    ExpectPicture(DecodeBitmap(Bmp(i, "", Bytes({0x10, 0x20, 0x30, 0x80, 0xAA, 0xBB, 0xCC, 0xFF}))), 2, 1,
                  {0x80102030u, 0xFFAABBCCu});
}

TEST(BitmapDecode, AlphaMaskWithAllZeroAlphaStaysOpaque) {
    Info i;
    i.size = 124;
    i.width = 2;
    i.height = 1;
    i.bits = 32;
    i.compression = 3;
    i.masks[0] = 0x00FF0000;
    i.masks[1] = 0x0000FF00;
    i.masks[2] = 0x000000FF;
    i.masks[3] = 0xFF000000;
    ExpectPicture(DecodeBitmap(Bmp(i, "", Bytes({0x30, 0x20, 0x10, 0, 0x03, 0x02, 0x01, 0}))), 2, 1,
                  Opaque({0x102030, 0x010203}));
}

TEST(BitmapDecode, ThirtyTwoBitMasksAfterFortyByteHeader) {
    Info i;
    i.width = 1;
    i.height = 1;
    i.bits = 32;
    i.compression = 3;
    std::string masks = Le32(0x3FF00000) + Le32(0x000FFC00) + Le32(0x000003FF);  // ten bits each
    ExpectPicture(DecodeBitmap(Bmp(i, masks, Le32(0x3FF00000 | (0x200 << 10) | 0x001))), 1, 1, Opaque({0xFF8000}));
}

// The alpha mask of BI_ALPHABITFIELDS does not fit in 52 or 40 bytes: it follows them.
TEST(BitmapDecode, AlphaMaskAfterShortHeaders) {
    for (std::uint32_t size : {40u, 52u}) {
        SCOPED_TRACE(size);
        Info i;
        i.size = size;
        i.width = 1;
        i.height = 1;
        i.bits = 32;
        i.compression = 6;
        i.masks[0] = 0x00FF0000;
        i.masks[1] = 0x0000FF00;
        i.masks[2] = 0x000000FF;
        std::string masks = size == 40 ? Le32(0xFF0000) + Le32(0xFF00) + Le32(0xFF) : "";
        masks += Le32(0xFF000000);
        ExpectPicture(DecodeBitmap(Bmp(i, masks, Le32(0x40102030))), 1, 1, {0x40102030u});
        // Without room for that mask the file is cut short.
        std::string cut = Bmp(i, masks.substr(0, masks.size() - 4), "");
        cut.replace(10, 4, Le32(static_cast<std::uint32_t>(cut.size())));
        EXPECT_EQ(MessageOf([&] { DecodeBitmap(cut); }), kReadError);
    }
}

TEST(BitmapDecode, FullWidthMaskIsNotUndefined) {
    Info i;
    i.width = 1;
    i.height = 1;
    i.bits = 32;
    i.compression = 3;
    std::string masks = Le32(0xFFFFFFFF) + Le32(0) + Le32(0x80000000);
    ExpectPicture(DecodeBitmap(Bmp(i, masks, Le32(0xAB000000))), 1, 1, Opaque({0xAB00FF}));
}

// Every header form carries the same 24-bit picture.
TEST(BitmapDecode, EveryHeaderFormReadsTheSamePicture) {
    for (std::uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(size);
        Info i;
        i.size = size;
        ExpectPicture(DecodeBitmap(Bmp(i, "", kSixColours24)), 3, 2, kSixColours);
    }
}

TEST(BitmapDecode, CoreHeaderPaletteHasThreeByteEntries) {
    Info i;
    i.size = 12;
    i.bits = 4;
    std::string table;
    for (int n = 0; n < 16; ++n) table += Bytes({n, 0x10 * n, 0xFF - n});
    std::string rows = Bytes({0xF0, 0x10, 0, 0, 0x23, 0x40, 0, 0});  // top 2 3 4, bottom F 0 1
    ExpectPicture(DecodeBitmap(Bmp(i, table, rows)), 3, 2,
                  Opaque({0xFD2002, 0xFC3003, 0xFB4004, 0xF0F00F, 0xFF0000, 0xFE1001}));
}

TEST(BitmapDecode, Os2TwoPaletteHasFourByteEntries) {
    Info i;
    i.size = 64;
    i.bits = 8;
    i.colorsUsed = 2;
    std::string rows = Bytes({1, 1, 1, 0, 0, 0, 1, 0});
    ExpectPicture(DecodeBitmap(Bmp(i, Palette({0x0A0B0C, 0xC0B0A0}), rows)), 3, 2,
                  Opaque({0x0A0B0C, 0x0A0B0C, 0xC0B0A0, 0xC0B0A0, 0xC0B0A0, 0xC0B0A0}));
}

// A count of colours above what the bit depth can index means the whole table, and the
// pixels follow that: the file holds no more entries than the depth has.
TEST(BitmapDecode, ColoursUsedAboveTheBitDepthMeanTheWholeTable) {
    struct Case {
        unsigned bits;
        std::uint32_t colorsUsed;
    };
    for (const Case& c :
         {Case{1, 3}, Case{1, 256}, Case{1, 0xFFFFFFFFu}, Case{4, 17}, Case{8, 257}, Case{8, 1u << 30}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.colorsUsed << " colours used");
        Info i;
        i.width = 2;
        i.height = 1;
        i.bits = c.bits;
        i.colorsUsed = c.colorsUsed;
        const std::uint32_t entries = 1u << c.bits;
        std::string table;
        for (std::uint32_t n = 0; n < entries; ++n) table += Le32(0x010101u * (n & 0xFF));
        // Its first pixel picks entry 1, its second the last entry.
        const std::uint32_t last = entries - 1;
        std::string row;
        if (c.bits == 8) row = Bytes({1, static_cast<int>(last)});
        if (c.bits == 4) row = Bytes({0x10 | static_cast<int>(last)});
        if (c.bits == 1) row = Bytes({0x80 | static_cast<int>(last) << 6});
        row.resize(4, '\0');
        std::string message = MessageOf([&] {
            ExpectPicture(DecodeBitmap(Bmp(i, table, row)), 2, 1, Opaque({0x010101, 0x010101u * (last & 0xFF)}));
        });
        EXPECT_EQ(message, "(no failure)");
    }
}

TEST(BitmapDecode, DataStartsWhereTheFileHeaderSays) {
    Info i;
    std::string file = Bmp(i, "", kSixColours24);
    // Move the pixels 6 bytes further, past a gap the offset skips.
    file.insert(54, "gap...");
    file.replace(10, 4, Le32(60));
    ExpectPicture(DecodeBitmap(file), 3, 2, kSixColours);
}

// ---------------------------------------------------------------------------------------
// Run-length coding

const std::string kRlePalette = Palette({0x112233, 0xFF0000, 0x00FF00, 0x0000FF});

TEST(BitmapDecode, Rle8RunsLiteralsDeltaAndUnsetPixels) {
    Info i;
    i.width = 5;
    i.height = 3;
    i.bits = 8;
    i.compression = 1;
    i.colorsUsed = 4;
    std::string stream = Bytes({
        0x02, 0x01,                          // bottom row: two of 1,
        0x00, 0x03, 0x02, 0x03, 0x01, 0x00,  // literal 2 3 1, padded to a word
        0x00, 0x00,                          // end of line
        0x01, 0x03,                          // middle row: one 3
        0x00, 0x02, 0x02, 0x01,              // move two right, one up
        0x02, 0x02,                          // top row, x 3 and 4: two of 2
        0x00, 0x01,                          // end of picture
        0x05, 0x01,                          // after the end: never drawn
    });
    // Pixels the stream skips show palette entry 0.
    ExpectPicture(DecodeBitmap(Bmp(i, kRlePalette, stream)), 5, 3,
                  Opaque({0x112233, 0x112233, 0x112233, 0x00FF00, 0x00FF00,  //
                          0x0000FF, 0x112233, 0x112233, 0x112233, 0x112233,  //
                          0xFF0000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}));
}

TEST(BitmapDecode, Rle4AlternatesNibblesAndPadsOddLiterals) {
    Info i;
    i.width = 5;
    i.height = 2;
    i.bits = 4;
    i.compression = 2;
    std::string palette;
    for (int n = 0; n < 16; ++n) palette += Bytes({n, n, n, 0});
    std::string stream = Bytes({
        0x05, 0x12,                          // bottom row: 1 2 1 2 1
        0x00, 0x00,                          // end of line
        0x00, 0x05, 0x34, 0x56, 0x70, 0x00,  // literal 3 4 5 6 7: three bytes plus padding
        0x00, 0x01,                          // end of picture
    });
    ExpectPicture(DecodeBitmap(Bmp(i, palette, stream)), 5, 2,
                  Opaque({0x030303, 0x040404, 0x050505, 0x060606, 0x070707,  //
                          0x010101, 0x020202, 0x010101, 0x020202, 0x010101}));
}

TEST(BitmapDecode, RleRunsPastTheEdgeAreCut) {
    Info i;
    i.width = 2;
    i.height = 2;
    i.bits = 8;
    i.compression = 1;
    i.colorsUsed = 4;
    // A run of 200 on a 2-pixel row, a literal past the edge, deltas far outside, no end.
    std::string stream = Bytes({200, 1, 0, 0, 0, 3, 2, 2, 2, 0, 0, 2, 255, 0, 0, 2, 255, 255});
    ExpectPicture(DecodeBitmap(Bmp(i, kRlePalette, stream)), 2, 2, Opaque({0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000}));
}

// The stated image size ends the stream when it is shorter than what follows in the file;
// a size of 0, or one past the file's end, leaves the file's end to end it.
TEST(BitmapDecode, RleStreamEndsAtTheStatedImageSize) {
    // Two of 1 and an end of line for the bottom row, two of 2 and an end of picture for
    // the top one. In RLE4 a run's value holds two pixels: 0x11 and 0x22 draw the same.
    const std::string rle8 = Bytes({0x02, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01});
    const std::string rle4 = Bytes({0x02, 0x11, 0x00, 0x00, 0x02, 0x22, 0x00, 0x01});
    const Pixels whole = Opaque({0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000});
    const Pixels bottomOnly = Opaque({0x112233, 0x112233, 0xFF0000, 0xFF0000});
    const Pixels none = Opaque({0x112233, 0x112233, 0x112233, 0x112233});
    struct Case {
        const char* what;
        std::uint32_t sizeImage;
        Pixels picture;
    };
    const Case cases[] = {
        {"no size stated", 0, whole},         {"the stream's own size", 8, whole},
        {"past the file's end", 1000, whole}, {"the bottom row only", 4, bottomOnly},
        {"half of the first run", 1, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint32_t compression : {1u, 2u}) {
            SCOPED_TRACE(compression == 1 ? "RLE8" : "RLE4");
            Info i;
            i.width = 2;
            i.height = 2;
            i.bits = compression == 1 ? 8 : 4;
            i.compression = compression;
            i.colorsUsed = 4;
            i.sizeImage = c.sizeImage;
            ExpectPicture(DecodeBitmap(Bmp(i, kRlePalette, compression == 1 ? rle8 : rle4)), 2, 2, c.picture);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Cut-off pixel data: what is there is shown, the rest is black (entry 0 with a palette).

TEST(BitmapDecode, MissingPixelDataReadsAsZero) {
    std::string file = Bmp(Info{}, "", kSixColours24);
    file.resize(file.size() - 12 + 4);  // the top row keeps only its first pixel and a bit
    ExpectPicture(DecodeBitmap(file), 3, 2, Opaque({0xFF0000, 0x000000, 0x000000, 0xFFFFFF, 0x000000, 0x123456}));

    Info i;
    i.bits = 8;
    i.colorsUsed = 2;
    ExpectPicture(DecodeBitmap(Bmp(i, Palette({0x336699, 0xFFFFFF}), Bytes({1, 1}))), 3, 2,
                  Opaque({0x336699, 0x336699, 0x336699, 0xFFFFFF, 0xFFFFFF, 0x336699}));
}

// ---------------------------------------------------------------------------------------
// Broken files

TEST(BitmapDecode, ZeroBytesIsAnEmptyPicture) {
    TBitmapData d = DecodeBitmap("");
    EXPECT_EQ(d.Width, 0);
    EXPECT_EQ(d.Height, 0);
    EXPECT_TRUE(d.Pixels.empty());
}

TEST(BitmapDecode, MessagesAreCp932Bytes) {
    EXPECT_EQ(MessageOf([] { DecodeBitmap("BM"); }),
              "\x83\x58\x83\x67\x83\x8A\x81\x5B\x83\x80\x82\xA9\x82\xE7\x82\xCC"
              "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83\x47\x83\x89\x81\x5B");
}

struct BrokenCase {
    const char* what;
    std::function<std::string()> file;
    const std::string* message;
};

std::string Broken24(const std::function<void(Info&)>& change) {
    Info i;
    change(i);
    return Bmp(i, "", kSixColours24);
}

TEST(BitmapDecode, BrokenFilesFailWithTheirMessage) {
    const std::string good = Bmp(Info{}, "", kSixColours24);
    Info pal;
    pal.bits = 8;
    pal.colorsUsed = 0;  // all 256 entries: 1024 bytes
    const std::string eightBit = Bmp(pal, std::string(1024, '\x40'), Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
    Info fields;
    fields.bits = 16;
    fields.compression = 3;
    const BrokenCase cases[] = {
        {"13 bytes", [&] { return good.substr(0, 13); }, &kReadError},
        // Too short for the file header, whatever it begins with.
        {"1 byte, not a bitmap", [] { return std::string("X"); }, &kReadError},
        {"13 bytes of text", [] { return std::string("not a bitmap!"); }, &kReadError},
        {"a PNG's first 8 bytes", [] { return std::string("\x89PNG\r\n\x1a\n", 8); }, &kReadError},
        {"file header only", [&] { return good.substr(0, 14); }, &kReadError},
        {"info header cut", [&] { return good.substr(0, 40); }, &kReadError},
        {"no signature", [&] { return "XY" + good.substr(2); }, &kInvalid},
        {"no signature, 14 bytes", [&] { return "BA" + good.substr(2, 12); }, &kInvalid},
        {"colour table cut", [&] { return eightBit.substr(0, 14 + 40 + 1000); }, &kReadError},
        {"masks cut", [&] { return Bmp(fields, Le32(0xF800) + Le32(0x07E0), ""); }, &kReadError},
        {"unknown header size", [] { return Broken24([](Info& i) { i.size = 41; }); }, &kInvalid},
        {"zero width", [] { return Broken24([](Info& i) { i.width = 0; }); }, &kInvalid},
        {"negative width", [] { return Broken24([](Info& i) { i.width = -3; }); }, &kInvalid},
        {"zero height", [] { return Broken24([](Info& i) { i.height = 0; }); }, &kInvalid},
        {"two planes", [] { return Broken24([](Info& i) { i.planes = 2; }); }, &kInvalid},
        {"7 bits", [] { return Broken24([](Info& i) { i.bits = 7; }); }, &kInvalid},
        {"0 bits", [] { return Broken24([](Info& i) { i.bits = 0; }); }, &kInvalid},
        {"RLE8 on 24 bits", [] { return Broken24([](Info& i) { i.compression = 1; }); }, &kInvalid},
        {"RLE4 on 8 bits",
         [] {
             return Broken24([](Info& i) {
                 i.bits = 8;
                 i.compression = 2;
             });
         },
         &kInvalid},
        {"RLE top-down",
         [] {
             return Broken24([](Info& i) {
                 i.bits = 8;
                 i.compression = 1;
                 i.height = -2;
             });
         },
         &kInvalid},
        {"bit fields on 24 bits", [] { return Broken24([](Info& i) { i.compression = 3; }); }, &kInvalid},
        {"JPEG inside", [] { return Broken24([](Info& i) { i.compression = 4; }); }, &kInvalid},
        {"16 bits in a core header",
         [] {
             return Broken24([](Info& i) {
                 i.size = 12;
                 i.bits = 16;
             });
         },
         &kInvalid},
        {"OS/2 Huffman",
         [] {
             return Broken24([](Info& i) {
                 i.size = 64;
                 i.bits = 16;
                 i.compression = 3;
             });
         },
         &kInvalid},
        {"bit fields all zero", [&] { return Bmp(fields, std::string(12, '\0'), "....."); }, &kInvalid},
        {"data offset past the end", [&] { return std::string(good).replace(10, 4, Le32(1000)); }, &kInvalid},
        {"data offset inside the header", [&] { return std::string(good).replace(10, 4, Le32(30)); }, &kInvalid},
        {"data offset inside the palette", [&] { return std::string(eightBit).replace(10, 4, Le32(60)); }, &kInvalid},
        {"too many pixels",
         [] {
             return Broken24([](Info& i) {
                 i.width = 100000;
                 i.height = 100000;
             });
         },
         &kNoMemory},
        {"largest dimensions",
         [] {
             return Broken24([](Info& i) {
                 i.width = 0x7FFFFFFF;
                 i.height = INT32_MIN;
             });
         },
         &kNoMemory},
        {"16-bit core dimensions",
         [] {
             return Broken24([](Info& i) {
                 i.size = 12;
                 i.width = -1;
                 i.height = -1;
             });
         },
         &kNoMemory},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageOf([&] { DecodeBitmap(c.file()); }), *c.message);
    }
}

TEST(BitmapDecode, PixelLimitIsInclusive) {
    const std::string file = Bmp(Info{}, "", kSixColours24);
    ExpectPicture(DecodeBitmap(file, 6), 3, 2, kSixColours);
    EXPECT_EQ(MessageOf([&] { DecodeBitmap(file, 5); }), kNoMemory);
}

// ---------------------------------------------------------------------------------------
// Files

class PictureFile : public testing::Test {
protected:
    // A game path (CP932, "\" between folders) for a file in the scratch folder.
    std::string GamePath(const char* utf8Name) const { return dir_.path().toStdString() + "\\" + Cp932(utf8Name); }
    void Write(const char* utf8Name, const std::string& bytes) const {
        std::ofstream(dir_.path().toStdString() + "/" + utf8Name, std::ios::binary) << bytes;
    }
    QTemporaryDir dir_;
};

TEST_F(PictureFile, LoadsByGamePathWithAnyCaseOfExtension) {
    Write("pic.BMP", Bmp(Info{}, "", kSixColours24));
    auto picture = LoadPictureFile(GamePath("pic.BMP"));
    ASSERT_TRUE(picture);
    ExpectPicture(*picture, 3, 2, kSixColours);
}

TEST_F(PictureFile, NameWhoseCharacterEndsInBackslashByte) {
    // 表 is 0x95 0x5C in CP932; its second byte must not split the name.
    Write("表.bmp", Bmp(Info{}, "", kSixColours24));
    ASSERT_EQ(Cp932("表"), "\x95\x5C");
    ExpectPicture(*LoadPictureFile(GamePath("表.bmp")), 3, 2, kSixColours);
}

TEST_F(PictureFile, ZeroByteFileIsAnEmptyPicture) {
    Write("empty.bmp", "");
    auto picture = LoadPictureFile(GamePath("empty.bmp"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width, 0);
    EXPECT_EQ(picture->Height, 0);
    EXPECT_TRUE(picture->Pixels.empty());
}

TEST_F(PictureFile, OnlyBmpExtensionIsKnown) {
    Write("pic.png", Bmp(Info{}, "", kSixColours24));  // a good file: the name decides first
    QDir(dir_.path()).mkdir("v1.2");
    Write("v1.2/noext", Bmp(Info{}, "", kSixColours24));
    const struct {
        std::string name;
        std::string ext;
    } cases[] = {
        {"pic.png", ".png"},
        {GamePath("pic.png"), ".png"},
        {"a.Png", ".Png"},
        {"pic.bmp.txt", ".txt"},
        {"pic.", "."},
        {GamePath("v1.2\\noext"), "."},  // the dot of a folder name is not the file's
        {".\\dat\\stat", "."},
        {Cp932("絵.ビットマップ"), "." + Cp932("ビットマップ")},
        {Cp932("a.表"), "." + Cp932("表")},  // its second byte is "\", but no separator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageOf([&] { LoadPictureFile(c.name); }),
                  Cp932("拡張子 ") + c.ext + Cp932(" の画像形式は処理できません"));
    }
}

TEST_F(PictureFile, UnopenableNamesAreReportedAsPassed) {
    QDir(dir_.path()).mkdir("folder.bmp");
    for (const std::string& name : {std::string(".\\dat\\nothing-here.bmp"), GamePath("missing.bmp"),
                                    GamePath("folder.bmp"), GamePath("表.bmp")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MessageOf([&] { LoadPictureFile(name); }), Cp932("ファイル ") + name + Cp932(" は開けません"));
    }
    // What is no plain file is not opened either, and at once: none is waited for, and a
    // device's endless zeros are never read.
    const std::string path = dir_.path().toStdString() + "/stat.bmp";
    for (std::size_t i = 0; i < kNotPlainFileCount; ++i) {
        SCOPED_TRACE(kNotPlainFiles[i].kind);
        kNotPlainFiles[i].make(path);
        std::string message;
        EXPECT_FALSE(
            WaitedForAWriter(path, [&] { message = MessageOf([&] { LoadPictureFile(GamePath("stat.bmp")); }); }));
        EXPECT_EQ(message, Cp932("ファイル ") + GamePath("stat.bmp") + Cp932(" は開けません"));
    }
}

// A file bigger than the biggest picture the decoder takes fails as that picture would,
// before it is read whole.
class BigPictureFile : public PictureFile {
protected:
    // A small limit, so that files at it are small: 16 pixels, and files up to this size.
    static constexpr std::uint64_t kPixels = 16;
    static constexpr std::uint64_t kLimit = forms::MaxPictureFileSize(kPixels);

    void WriteSparse(const char* name, const std::string& head, std::uint64_t size) const {
        Write(name, head);
        ASSERT_TRUE(QFile::resize(dir_.filePath(name), static_cast<qint64>(size)));
    }
};

TEST_F(BigPictureFile, TheLimitHoldsTheBiggestPicturesOfEachKind) {
    // Each of these is as big as a picture of 16 pixels gets in its kind, the headers and
    // palettes at their largest; the last one fills the limit to the byte.
    Info v5;
    v5.size = 124;
    v5.width = 1;
    v5.height = 16;
    Info v5Rgb32 = v5;
    v5Rgb32.bits = 32;
    Info v5Bits8 = v5;
    v5Bits8.bits = 8;
    Info v5OneBit = v5;
    v5OneBit.bits = 1;
    Info v5Rle8 = v5Bits8;
    v5Rle8.compression = 1;
    std::string rle;  // a run of one pixel and an end of line a row, then the end mark
    for (int row = 0; row < 16; ++row) rle += Bytes({1, row % 2, 0, 0});
    rle += Bytes({0, 1});
    Info v5Fields = v5Rgb32;
    v5Fields.compression = 3;
    v5Fields.masks[0] = 0xFF0000;
    v5Fields.masks[1] = 0x00FF00;
    v5Fields.masks[2] = 0x0000FF;
    const std::string palette(256 * 4, '\x7F');
    const struct {
        const char* kind;
        std::string file;
    } cases[] = {
        {"32 bits", Bmp(v5Rgb32, "", std::string(16 * 4, '\x10'))},
        {"32 bits through masks", Bmp(v5Fields, "", std::string(16 * 4, '\x10'))},
        {"8 bits, one pixel a row", Bmp(v5Bits8, palette, std::string(16 * 4, '\x01'))},
        {"1 bit, one pixel a row, colours to spare", Bmp(v5OneBit, palette, std::string(16 * 4, '\x80'))},
        {"RLE8, one pixel a row", Bmp(v5Rle8, palette, rle)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_LE(c.file.size(), kLimit);
        Write("big.bmp", c.file);
        std::shared_ptr<const TBitmapData> picture;
        EXPECT_EQ(MessageOf([&] { picture = LoadPictureFile(GamePath("big.bmp"), kPixels); }), "(no failure)");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width * picture->Height, 16);
    }
    ASSERT_EQ(cases[4].file.size(), kLimit);
    Write("big.bmp", cases[4].file + "x");
    EXPECT_EQ(MessageOf([&] { LoadPictureFile(GamePath("big.bmp"), kPixels); }), kNoMemory);
}

TEST_F(BigPictureFile, BiggerFilesFailBeforeTheyAreReadWhole) {
    // A small picture at the front, and whatever after it: beyond the limit it is refused
    // for its size alone.
    const std::string small = Bmp(Info{}, "", kSixColours24);
    WriteSparse("at-limit.bmp", small, kLimit);
    ExpectPicture(*LoadPictureFile(GamePath("at-limit.bmp"), kPixels), 3, 2, kSixColours);
    WriteSparse("past-limit.bmp", small, kLimit + 1);
    EXPECT_EQ(MessageOf([&] { LoadPictureFile(GamePath("past-limit.bmp"), kPixels); }), kNoMemory);

    // The game's own limit.
    WriteSparse("just-past.bmp", small, forms::MaxPictureFileSize(forms::kMaxPicturePixels) + 1);
    EXPECT_EQ(MessageOf([&] { LoadPictureFile(GamePath("just-past.bmp")); }), kNoMemory);
}

TEST_F(BigPictureFile, AFileThatSaidLessIsStoppedAtTheLimit) {
    // The kernel's own files say they are empty and have bytes all the same, as a file
    // that grows while it is read has more than it said: the limit counts what is read.
    const std::string maps = "/proc/self/maps";
    ASSERT_GT(ReadAllOf(maps).size(), kLimit) << "the fixture must be big enough";
    QFile::link(QString::fromStdString(maps), dir_.filePath("maps.bmp"));
    EXPECT_EQ(MessageOf([&] { LoadPictureFile(GamePath("maps.bmp"), kPixels); }), kNoMemory);
}

TEST_F(PictureFile, DecodingFailuresComeThrough) {
    Write("short.bmp", "BM\x01\x02");
    EXPECT_EQ(MessageOf([&] { LoadPictureFile(GamePath("short.bmp")); }), kReadError);
    Write("text.bmp", "hello");
    EXPECT_EQ(MessageOf([&] { LoadPictureFile(GamePath("text.bmp")); }), kReadError);
    Write("text14.bmp", "hello, world!!");
    EXPECT_EQ(MessageOf([&] { LoadPictureFile(GamePath("text14.bmp")); }), kInvalid);
}

// Qt writes its own 24-bit files; they must come back pixel for pixel.
TEST_F(PictureFile, ReadsWhatQtWrites) {
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 36, y * 60, (x * 7 + y * 13) % 256));
    const QString path = dir_.filePath("qt.bmp");
    ASSERT_TRUE(image.save(path, "BMP"));
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 30u);
    ASSERT_EQ(bytes[28], 24) << "Qt no longer writes 24-bit files";

    auto picture = LoadPictureFile(GamePath("qt.bmp"));
    ASSERT_EQ(picture->Width, 7);
    ASSERT_EQ(picture->Height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(picture->Pixels[static_cast<std::size_t>(y * 7 + x)], image.pixel(x, y)) << x << "," << y;
}

}  // namespace
