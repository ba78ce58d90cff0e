// What mkart drew, read back through the game's own loader: the sizes and formats the
// game expects, the plain places its labels sit on, and an icon with no grey in it.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTransform>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "MainIcon.h"
#include "forms/Bitmap.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned Le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

struct Box {
    const char* what;
    int left, top, right, bottom;  // right and bottom excluded
};

int Channel(std::uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// Every pixel of the box within a small step of its top-left one: a gentle shade is
// fine under a label, a drawing is not.
void ExpectPlain(const TBitmapData& picture, const Box& box, int tolerance) {
    SCOPED_TRACE(box.what);
    const std::uint32_t first = picture.Pixels[static_cast<std::size_t>(box.top * picture.Width + box.left)];
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const std::uint32_t px = picture.Pixels[static_cast<std::size_t>(y * picture.Width + x)];
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(Channel(px, shift) - Channel(first, shift));
                if (d > worst) worst = d, worstX = x, worstY = y;
            }
        }
    EXPECT_LE(worst, tolerance) << "at " << worstX << "," << worstY;
}

TBitmapData LoadPicture(const char* name) {
    const std::string bytes = ReadAll(std::string(NUMO_DAT_DIR) + "/" + name);
    EXPECT_GE(bytes.size(), 54u);
    if (bytes.size() >= 54) {
        EXPECT_EQ(Le16(bytes, 28), 24u) << name << " is not a 24-bit file";
    }
    TBitmapData picture = forms::DecodeBitmap(bytes);
    EXPECT_EQ(picture.Width, 256) << name;
    EXPECT_EQ(picture.Height, 257) << name;
    return picture;
}

const Box kHighScore = {"high score", 150, 236, 256, 257};

TEST(GameArt, StartPictureKeepsTheHighScoreCornerPlainAndLight) {
    const TBitmapData picture = LoadPicture("stat.bmp");
    ASSERT_EQ(picture.Pixels.size(), 256u * 257u);
    ExpectPlain(picture, kHighScore, 8);
    const std::uint32_t px = picture.Pixels[240 * 256 + 200];
    EXPECT_GT(Channel(px, 0) + Channel(px, 8) + Channel(px, 16), 3 * 200) << "the corner should be light";
}

TEST(GameArt, PlayPictureKeepsEveryLabelPlacePlain) {
    const TBitmapData picture = LoadPicture("numo.bmp");
    ASSERT_EQ(picture.Pixels.size(), 256u * 257u);
    const Box boxes[] = {
        {"score", 8, 8, 108, 28},       {"time", 180, 8, 250, 28},      {"question", 128, 104, 194, 124},
        {"answer", 200, 104, 250, 124}, {"game over", 64, 32, 200, 62}, kHighScore,
    };
    for (const Box& box : boxes) ExpectPlain(picture, box, 12);
}

TEST(GameArt, IconIsAOnePixelWhiteDrawingOnBlack) {
    const std::string file = ReadAll(std::string(NUMO_DAT_DIR) + "/mainicon.bmp");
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
                    return x + dx < icon.Width && y + dy < icon.Height &&
                           icon.Pixels[static_cast<std::size_t>((y + dy) * icon.Width + x + dx)] == 0xFFFFFFFFu;
                };
                if (on(1, 0) && on(0, 1) && on(1, 1)) ++crowded;
            } else if (px != 0xFF000000u) {
                ++other;
            }
        }
    EXPECT_EQ(other, 0) << "grey or colour in the icon";
    EXPECT_EQ(crowded, 0);
    EXPECT_GT(white, 60);
    EXPECT_LT(white, 34 * 31 / 4);

    // The desktop's copy is the same drawing, four times the size.
    const QImage png(QStringLiteral(NUMO_GAME_DIR "/numo.png"));
    ASSERT_EQ(png.width(), 34 * 4);
    ASSERT_EQ(png.height(), 31 * 4);
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            ASSERT_EQ(png.pixel(x, y) | 0xFF000000u, icon.Pixels[static_cast<std::size_t>(y / 4 * 34 + x / 4)])
                << x << "," << y;
}

TEST(GameArt, DesktopEntryPointsIntoTheGameFolder) {
    const std::string entry = ReadAll(std::string(NUMO_GAME_DIR) + "/numo.desktop");
    for (const std::string& line :
         {std::string("[Desktop Entry]\n"), std::string("\nType=Application\n"), std::string("\nName=ぬも\n"),
          "\nExec=\"" + std::string(NUMO_GAME_DIR) + "/numo\"\n", "\nPath=" + std::string(NUMO_GAME_DIR) + "\n",
          "\nIcon=" + std::string(NUMO_GAME_DIR) + "/numo.png\n", std::string("\nCategories=Game;LogicGame;\n"),
          std::string("\nStartupWMClass=numo\n")})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

// The menu's icons: the figure of the pictures on nothing, one drawing per size.
const int kMenuSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QImage MenuIcon(int size) {
    return QImage(QStringLiteral(NUMO_GENERATED_DIR "/icons/hicolor/%1x%1/apps/numo.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

// True when the picture is made of k x k blocks of one colour each, the blocks starting at
// (ox, oy): what an icon enlarged in whole steps looks like.
bool Blocky(const QImage& img, int k, int ox, int oy) {
    for (int by = oy; by + k <= img.height(); by += k)
        for (int bx = ox; bx + k <= img.width(); bx += k) {
            const QRgb first = img.pixel(bx, by);
            for (int y = by; y < by + k; ++y)
                for (int x = bx; x < bx + k; ++x)
                    if (img.pixel(x, y) != first) return false;
        }
    return true;
}

TEST(GameArt, MenuIconsAreTheFigureDrawnAtEverySizeOnNothing) {
    for (int size : kMenuSizes) {
        SCOPED_TRACE(size);
        const QImage icon = MenuIcon(size);
        ASSERT_FALSE(icon.isNull()) << "no icon of " << size << " px";
        ASSERT_EQ(icon.width(), size);
        ASSERT_EQ(icon.height(), size);
        // Nothing around the figure: the corners and most of the border let the menu show.
        for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
            EXPECT_EQ(qAlpha(icon.pixel(corner)), 0) << corner.x() << "," << corner.y();
        int border = 0, clearBorder = 0, opaque = 0, skin = 0, ink = 0, sprout = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb px = icon.pixel(x, y);
                if (x == 0 || y == 0 || x == size - 1 || y == size - 1) {
                    ++border;
                    if (qAlpha(px) == 0) ++clearBorder;
                }
                if (qAlpha(px) >= 250) ++opaque;
                if (qAlpha(px) < 128) continue;
                const int r = qRed(px), g = qGreen(px), b = qBlue(px);
                if (r >= 0xF0 && g >= 0xD8 && b >= 0xB8 && r >= b + 15) ++skin;
                if (r < 0x90 && g < 0x70 && b < 0x70) ++ink;
                if (g > r + 30 && g > b + 30) ++sprout;
            }
        EXPECT_GE(clearBorder * 2, border) << "the border is not mostly transparent";
        // A fair share of the square is the figure, and it is the game's figure: a cream
        // body outlined in brown ink, with its green sprout.
        EXPECT_GE(opaque * 4, size * size) << "too little of the square is drawn";
        EXPECT_LE(opaque * 10, size * size * 8) << "a tile, not a figure";
        EXPECT_GE(skin * 4, opaque) << "the body's cream is missing";
        EXPECT_GT(ink, 0) << "no ink line";
        EXPECT_GT(sprout, 0) << "no sprout";
    }
}

// Each size is drawn at that size: a big icon is no small drawing grown in whole steps.
TEST(GameArt, BigMenuIconsAreNotEnlargedSmallOnes) {
    for (int size : {48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage icon = MenuIcon(size);
        ASSERT_EQ(icon.width(), size);
        for (int k = 2; k <= 8; ++k)
            for (int oy = 0; oy < k; ++oy)
                for (int ox = 0; ox < k; ++ox)
                    EXPECT_FALSE(Blocky(icon, k, ox, oy)) << k << " px steps from " << ox << "," << oy;
        // The outline's left edge, row by row, takes many places, not one per enlarged pixel.
        std::set<int> lefts;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qAlpha(icon.pixel(x, y)) >= 128) {
                    lefts.insert(x);
                    break;
                }
        if (size >= 64) {
            EXPECT_GT(static_cast<int>(lefts.size()), size / 4);
        }
    }
}

// The check above must itself see an enlarged icon for what it is.
TEST(GameArt, AnEnlargedIconIsSeenAsBlocky) {
    QImage small(34, 31, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    for (int i = 3; i < 28; ++i) small.setPixel(i, i, qRgb(0x5A, 0x3E, 0x36));
    QImage big(256, 256, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.drawImage(9, 19, small.scaled(34 * 7, 31 * 7, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    p.end();
    EXPECT_TRUE(Blocky(big, 7, 9 % 7, 19 % 7));
    EXPECT_FALSE(Blocky(big, 7, 0, 0));
}

// The scalable icon: well-formed SVG in a 256 x 256 box whose gradients are all defined,
// with the figure where the 256 px icon has it.
TEST(GameArt, ScalableIconIsTheSameFigureAsSvg) {
    QFile file(QStringLiteral(NUMO_GENERATED_DIR "/icons/hicolor/scalable/apps/numo.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no scalable icon";
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
    EXPECT_EQ(xml.attributes().value("viewBox"), QStringLiteral("0 0 256 256"));
    QSet<QString> ids, used;
    QTransform place;
    QRectF drawn;
    int paths = 0;
    const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (a.hasAttribute("id")) ids.insert(a.value("id").toString());
        if (xml.name() == QStringLiteral("g")) {
            const QStringList m =
                a.value("transform").toString().remove(QStringLiteral("matrix(")).remove(')').split(' ');
            ASSERT_EQ(m.size(), 6) << "transform " << a.value("transform").toString().toStdString();
            place = QTransform(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble(), m[4].toDouble(),
                               m[5].toDouble());
        }
        if (xml.name() != QStringLiteral("path")) continue;
        ++paths;
        for (const char* paint : {"fill", "stroke"}) {
            const QString value = a.value(paint).toString();
            if (value.startsWith(QStringLiteral("url(#"))) used.insert(value.mid(5, value.size() - 6));
        }
        // Every point of the path, through the group's transform, widened by half its line.
        const QString d = a.value("d").toString();
        ASSERT_FALSE(d.isEmpty());
        std::vector<double> values;
        for (auto it = number.globalMatch(d); it.hasNext();) values.push_back(it.next().captured().toDouble());
        ASSERT_EQ(values.size() % 2, 0u) << d.toStdString();
        const double half = a.value("stroke") == QStringLiteral("none") ? 0 : a.value("stroke-width").toDouble() / 2;
        for (std::size_t i = 0; i < values.size(); i += 2) {
            const QRectF around(values[i] - half, values[i + 1] - half, 2 * half, 2 * half);
            drawn |= place.mapRect(around.isNull() ? QRectF(values[i], values[i + 1], 0.001, 0.001) : around);
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    EXPECT_GE(paths, 10);
    for (const QString& id : used) EXPECT_TRUE(ids.contains(id)) << "url(#" << id.toStdString() << ") is not defined";

    const QImage icon = MenuIcon(256);
    QRect opaque;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (qAlpha(icon.pixel(x, y)) >= 128) opaque |= QRect(x, y, 1, 1);
    // Curves' control points may lie a little outside the curve itself.
    EXPECT_NEAR(drawn.left(), opaque.left(), 6);
    EXPECT_NEAR(drawn.right(), opaque.right() + 1, 6);
    EXPECT_NEAR(drawn.top(), opaque.top(), 6);
    EXPECT_NEAR(drawn.bottom(), opaque.bottom() + 1, 6);
    EXPECT_GE(drawn.left(), 0);
    EXPECT_LE(drawn.right(), 256);
}

// Drawn by a desktop's own SVG renderer, the scalable icon looks like the 256 px one:
// the same shapes, but for the last bit of smoothing along the edges.
TEST(GameArt, ScalableIconDrawsLikeTheBigIcon) {
    const std::string svg = NUMO_GENERATED_DIR "/icons/hicolor/scalable/apps/numo.svg";
    const std::string png = testing::TempDir() + "numo-scalable-256.png";
    const std::string command = std::string("'" NUMO_RSVG_CONVERT "' -w 256 -h 256 -o '") + png + "' '" + svg + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (make deps installs rsvg-convert)";
    const QImage drawn = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32);
    std::remove(png.c_str());
    const QImage icon = MenuIcon(256);
    ASSERT_EQ(drawn.size(), icon.size());
    long total = 0;
    int far = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb a = drawn.pixel(x, y), b = icon.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            total += d;
            if (d > 64) ++far;
        }
    EXPECT_LT(total / (256.0 * 256.0), 3.0) << "mean difference per pixel";
    EXPECT_LT(far, 256 * 256 / 50) << "pixels far apart";
}

}  // namespace
