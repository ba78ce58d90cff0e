// What mkart drew, read back through the game's own loader: the sizes and formats the
// game expects, the plain places its labels sit on, and an icon with no grey in it.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Bitmap.h"
#include "MainIcon.h"

namespace {

// Opened in binary so that no line end is translated and the byte comparisons hold. A file that
// will not open is recorded as a failure, but the test goes on with an empty string, so callers
// check the size before they index.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Low byte first: the bytes 18 00 in hex give 24. The casts keep bytes from 0x80 up from turning
// negative. There is no bounds check, so the caller must know that at + 1 is inside.
unsigned Le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// In picture pixels. With the far edges excluded, a width is right - left: the score box from 8 to
// 108 covers 100 columns.
struct Box {
    const char* what;
    int left, top, right, bottom;  // right and bottom excluded
};

// Shifts 0, 8 and 16 pick the three colour bytes. The result is signed so that two channels can be
// subtracted either way round.
int Channel(std::uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// Every pixel of the box within a small step of its top-left one: a gentle shade is
// fine under a label, a drawing is not.
void ExpectPlain(const TBitmapData& picture, const Box& box, int tolerance) {
    SCOPED_TRACE(box.what);
    // Pixels lie row after row from the top, without padding. Nothing here checks that the box
    // fits the picture; callers assert the pixel count first.
    const std::uint32_t first = picture.Pixels[static_cast<std::size_t>(box.top * picture.Width + box.left)];
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const std::uint32_t px = picture.Pixels[static_cast<std::size_t>(y * picture.Width + x)];
            for (int shift : {0, 8, 16}) {
                // Channels are judged one by one, not summed: a pixel 8 away in all three counts
                // as 8, not 24.
                const int d = std::abs(Channel(px, shift) - Channel(first, shift));
                // Keeping just the worst pixel gives one failure with one place to look at,
                // instead of one for each pixel.
                if (d > worst) worst = d, worstX = x, worstY = y;
            }
        }
    EXPECT_LE(worst, tolerance) << "at " << worstX << "," << worstY;
}

TBitmapData LoadPicture(const char* name) {
    const std::string bytes = ReadAll(std::string(NUMO_DAT_DIR) + "/" + name);
    EXPECT_GE(bytes.size(), 54u);
    // A bitmap's two headers take 14 + 40 = 54 bytes, with the bits per pixel at offset 28. The
    // expectation above does not stop the function, so this guards the read.
    if (bytes.size() >= 54) {
        EXPECT_EQ(Le16(bytes, 28), 24u) << name << " is not a 24-bit file";
    }
    TBitmapData picture = forms::DecodeBitmap(bytes);
    EXPECT_EQ(picture.Width, 256) << name;
    EXPECT_EQ(picture.Height, 257) << name;
    return picture;
}

// Its far edges are the picture's own size, 256 x 257, so it reaches into the bottom right corner.
const Box kHighScore = {"high score", 150, 236, 256, 257};

TEST(GameArt, StartPictureKeepsTheHighScoreCornerPlainAndLight) {
    const TBitmapData picture = LoadPicture("stat.bmp");
    // LoadPicture notes a wrong size without stopping; this does stop, before a pixel is indexed.
    ASSERT_EQ(picture.Pixels.size(), 256u * 257u);
    ExpectPlain(picture, kHighScore, 8);
    // The pixel at x 200, y 240, inside the high score box. The three channels must sum to more
    // than 600, and one sample will do because the box was just checked to be plain.
    const std::uint32_t px = picture.Pixels[240 * 256 + 200];
    EXPECT_GT(Channel(px, 0) + Channel(px, 8) + Channel(px, 16), 3 * 200) << "the corner should be light";
}

TEST(GameArt, PlayPictureKeepsEveryLabelPlacePlain) {
    const TBitmapData picture = LoadPicture("numo.bmp");
    ASSERT_EQ(picture.Pixels.size(), 256u * 257u);
    const Box boxes[] = {
        {"score", 8, 8, 108, 28},
        {"time", 180, 8, 250, 28},
        {"question", 128, 104, 194, 124},
        {"answer", 200, 104, 250, 124},
        {"game over", 64, 32, 200, 62},
        kHighScore,
    };
    for (const Box& box : boxes) ExpectPlain(picture, box, 12);
}

TEST(GameArt, IconIsAOnePixelWhiteDrawingOnBlack) {
    const std::string file = ReadAll(std::string(NUMO_DAT_DIR) + "/mainicon.bmp");
    // Built with an explicit length, as a bitmap holds zero bytes. Once the two are equal, the
    // checks below on the file hold for the compiled-in icon too.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(MAINICON), MAINICON_size), file)
        << "the compiled-in icon differs from mainicon.bmp";
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(Le16(file, 28), 24u);
    const TBitmapData icon = forms::DecodeBitmap(file);
    ASSERT_EQ(icon.Width, 34);
    ASSERT_EQ(icon.Height, 31);
    int white = 0, other = 0, crowded = 0;
    for (int y = 0; y < icon.Height; ++y)
        for (int x = 0; x < icon.Width; ++x) {
            const std::uint32_t px = icon.Pixels[static_cast<std::size_t>(y * icon.Width + x)];
            if (px == 0xFFFFFFFFu) {
                ++white;
                // A one-pixel line never fills a 2 x 2 square.
                auto on = [&](int dx, int dy) {
                    // The bounds come first, so the pixel is not read past the last column or row;
                    // there the square counts as not filled.
                    return x + dx < icon.Width && y + dy < icon.Height &&
                           icon.Pixels[static_cast<std::size_t>((y + dy) * icon.Width + x + dx)] == 0xFFFFFFFFu;
                };
                // Each white pixel is tried as the top left corner of its square, so no filled
                // square is missed or counted twice.
                if (on(1, 0) && on(0, 1) && on(1, 1)) ++crowded;
            } else if (px != 0xFF000000u) {
                ++other;
            }
        }
    EXPECT_EQ(other, 0) << "grey or colour in the icon";
    EXPECT_EQ(crowded, 0);
    EXPECT_GT(white, 60);
    // 34 * 31 / 4 is 263 in whole numbers, so 61 to 262 white pixels pass: neither a nearly empty
    // icon nor a filled one.
    EXPECT_LT(white, 34 * 31 / 4);

    // The desktop's copy is the same drawing, four times the size.
    const QImage png(QStringLiteral(NUMO_GAME_DIR "/numo.png"));
    // A PNG that cannot be read is a null image of width 0 and fails here.
    ASSERT_EQ(png.width(), 34 * 4);
    ASSERT_EQ(png.height(), 31 * 4);
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            ASSERT_EQ(png.pixel(x, y) | 0xFF000000u, icon.Pixels[static_cast<std::size_t>(y / 4 * 34 + x / 4)])
                << x << "," << y;
}

TEST(GameArt, DesktopEntryPointsIntoTheGameFolder) {
    // The lines below are sought with their line ends, so a longer value cannot pass for the
    // expected one. Their order is free.
    const std::string entry = ReadAll(std::string(NUMO_GAME_DIR) + "/numo.desktop");
    for (const std::string& line :
         {std::string("[Desktop Entry]\n"), std::string("\nType=Application\n"), std::string("\nName=ぬも\n"),
          "\nExec=\"" + std::string(NUMO_GAME_DIR) + "/numo\"\n", "\nPath=" + std::string(NUMO_GAME_DIR) + "\n",
          "\nIcon=" + std::string(NUMO_GAME_DIR) + "/numo.png\n", std::string("\nCategories=Game;LogicGame;\n"), std::string("\nStartupWMClass=numo\n")})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

// The menu's icons are square, as icon themes need; the drawing keeps its crisp one-pixel
// lines by growing only in whole steps, and sits in the middle of a black square.
TEST(GameArt, MenuIconsAreTheDrawingInWholeStepsOnBlackSquares) {
    const TBitmapData icon = forms::DecodeBitmap(ReadAll(std::string(NUMO_DAT_DIR) + "/mainicon.bmp"));
    ASSERT_EQ(icon.Width, 34);
    ASSERT_EQ(icon.Height, 31);
    // The step is the side of the square that one drawn pixel becomes. At 256 it is 7, giving 238
    // x 217; 8 would need 272 columns.
    const struct {
        int size, step;
    } kIcons[] = {{48, 1}, {64, 1}, {128, 3}, {256, 7}};
    for (const auto& [size, step] : kIcons) {
        SCOPED_TRACE(size);
        const QString file = QStringLiteral(NUMO_GENERATED_DIR "/icons/hicolor/%1x%1/apps/numo.png").arg(size);
        const QImage png(file);
        ASSERT_EQ(png.width(), size) << file.toStdString();
        ASSERT_EQ(png.height(), size);
        // At 128 the drawing is 102 x 93, so left is 13 and top is 35 / 2 = 17; the odd row left
        // over goes below.
        const int left = (size - 34 * step) / 2, top = (size - 31 * step) / 2;
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool inside = x >= left && x < left + 34 * step && y >= top && y < top + 31 * step;
                // Dividing by the step leads back to the drawn pixel: at size 128, x 16 and y 20
                // give column 1, row 1, index 35.
                const std::uint32_t want =
                    inside ? icon.Pixels[static_cast<std::size_t>((y - top) / step * 34 + (x - left) / step)]
                           : 0xFF000000u;
                if ((png.pixel(x, y) | 0xFF000000u) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
