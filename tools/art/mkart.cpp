// Draws the game's pictures and its icon. Run at build time; every run gives the same
// bytes, so nothing here may depend on the clock, chance or the screen.
//
//   mkart DAT_DIR GAME_DIR GENERATED_DIR FONT_FILE [PREVIEW_DIR]
//
// DAT_DIR gets stat.bmp, numo.bmp and mainicon.bmp; GAME_DIR gets numo.png (the icon for
// the desktop); GENERATED_DIR gets MainIcon.cpp/.h, the icon file compiled into the
// program, icons/hicolor/, the square icons and the scalable one that an installed
// game shows in the menu, and numo.ico, the Windows program's icon resource.
// PREVIEW_DIR, when given, gets PNG copies to look at.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

QString g_family;

[[noreturn]] void Die(const QString& what) {
    std::fprintf(stderr, "mkart: %s\n", qPrintable(what));
    std::exit(1);
}

// The game's pictures are plain 24-bit files, rows from the bottom, as its loader and
// every other program read them.
QByteArray Bmp24(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const int stride = (w * 3 + 3) / 4 * 4;
    const int dataSize = stride * h;
    QByteArray out;
    auto le16 = [&](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    auto le32 = [&](int v) {
        le16(v & 0xFFFF);
        le16((v >> 16) & 0xFFFF);
    };
    out.append("BM");
    le32(14 + 40 + dataSize);
    le32(0);
    le32(14 + 40);
    le32(40);
    le32(w);
    le32(h);
    le16(1);
    le16(24);
    le32(0);
    le32(dataSize);
    le32(2835);  // 72 dpi
    le32(2835);
    le32(0);
    le32(0);
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
        }
        out.append(QByteArray(stride - w * 3, '\0'));
    }
    return out;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        Die(QStringLiteral("cannot write %1").arg(path));
}

void WritePng(const QString& path, const QImage& image) {
    if (!image.save(path, "PNG")) Die(QStringLiteral("cannot write %1").arg(path));
}

// A Windows icon file: each image as a 32-bit DIB with its mask, the 256 px one as PNG,
// which is how Windows keeps a picture that large.
QByteArray Ico(const std::vector<QImage>& images) {
    auto put16 = [](QByteArray& out, int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    auto put32 = [&](QByteArray& out, quint32 v) {
        put16(out, int(v & 0xFFFF));
        put16(out, int(v >> 16));
    };
    std::vector<QByteArray> entries;
    for (const QImage& source : images) {
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        QByteArray entry;
        if (image.width() >= 256) {
            QBuffer buffer(&entry);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) Die(QStringLiteral("cannot make the 256 px icon"));
        } else {
            const int w = image.width(), h = image.height();
            const int maskStride = ((w + 31) / 32) * 4;
            put32(entry, 40);
            put32(entry, quint32(w));
            put32(entry, quint32(2 * h));  // the colours and the mask
            put16(entry, 1);
            put16(entry, 32);
            put32(entry, 0);
            put32(entry, quint32(w * h * 4 + maskStride * h));
            for (int i = 0; i < 4; ++i) put32(entry, 0);
            for (int y = h - 1; y >= 0; --y)
                for (int x = 0; x < w; ++x) put32(entry, image.pixel(x, y));
            for (int y = h - 1; y >= 0; --y) {
                QByteArray row(maskStride, '\0');
                for (int x = 0; x < w; ++x)
                    if (qAlpha(image.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
                entry += row;
            }
        }
        entries.push_back(entry);
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, int(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.append(char(images[i].width() >= 256 ? 0 : images[i].width()));
        out.append(char(images[i].height() >= 256 ? 0 : images[i].height()));
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(entries[i].size()));
        put32(out, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray& entry : entries) out += entry;
    return out;
}

QFont Font(double pixels) {
    QFont f(g_family);
    f.setPixelSize(qRound(pixels));
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QPainterPath TextPath(const QString& text, const QFont& font, QPointF centreBaseline) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF r = path.boundingRect();
    path.translate(centreBaseline.x() - r.center().x(), centreBaseline.y());
    return path;
}

// ---------------------------------------------------------------------------------------
// The figure: a soft round rice-cake creature with a sprout on its head.

struct Look {
    bool waving = false;   // the start picture greets the player
    bool chalk = false;    // the play picture has it holding a piece of chalk
    bool shadow = true;    // on the ground of a picture; a menu icon floats
    double outline = 3.2;  // the ink line, in the figure's units
    double face = 1.0;     // eyes and mouth grow at small sizes, where they would vanish
    bool glints = true;    // the eyes' white dots, too fine for the smallest icons
};

// One stroke or fill of the figure, in the figure's own units: about 120 wide and high
// around (0, 0), the body's centre. The pictures paint these; the scalable icon writes them.
struct Shape {
    QPainterPath path;
    QPen pen;
    QBrush brush;
};

QPainterPath EllipsePath(QPointF centre, double rx, double ry, const QTransform& place = QTransform()) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return place.map(path);
}

QTransform Placed(double dx, double dy, double degrees) {
    QTransform t;
    t.translate(dx, dy);
    t.rotate(degrees);
    return t;
}

std::vector<Shape> FigureShapes(const Look& look) {
    const QColor ink(0x5A, 0x3E, 0x36);
    const QColor cream(0xFF, 0xFC, 0xF2);
    const QColor edge(0xF6, 0xE2, 0xC8);
    const QPen outline(ink, look.outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    std::vector<Shape> shapes;

    // Shadow on the ground.
    if (look.shadow) shapes.push_back({EllipsePath(QPointF(0, 46), 46, 7), Qt::NoPen, QColor(0, 0, 0, 40)});

    QRadialGradient skin(QPointF(-14, -18), 70);
    skin.setColorAt(0, cream);
    skin.setColorAt(1, edge);

    // Feet, then the arms, under the body.
    shapes.push_back({EllipsePath(QPointF(-22, 38), 13, 8), outline, skin});
    shapes.push_back({EllipsePath(QPointF(22, 38), 13, 8), outline, skin});
    shapes.push_back({EllipsePath(QPointF(0, 0), 8, 12, Placed(-47, 6, look.waving ? 0 : 25)), outline, skin});
    shapes.push_back(
        {EllipsePath(QPointF(0, 0), 8, 12, look.waving ? Placed(50, -14, -35) : Placed(47, 4, -30)), outline, skin});
    if (look.chalk) {
        QPainterPath piece;
        piece.addRoundedRect(QRectF(-3.5, -13, 7, 18), 2.5, 2.5);
        shapes.push_back(
            {Placed(54, -4, -50).map(piece), QPen(QColor(0xB8, 0xB0, 0xA0), 1.5), QColor(0xFA, 0xFA, 0xF4)});
    }

    // Body: wider at the bottom, like something soft that has settled.
    QPainterPath body;
    body.moveTo(0, -40);
    body.cubicTo(32, -40, 52, -18, 52, 8);
    body.cubicTo(52, 30, 34, 40, 0, 40);
    body.cubicTo(-34, 40, -52, 30, -52, 8);
    body.cubicTo(-52, -18, -32, -40, 0, -40);
    shapes.push_back({body, outline, skin});

    const double f = look.face;
    // Sprout: its stem and leaves keep their share of the ink line.
    const double sprout = look.outline / 3.2;
    QPainterPath stem;
    stem.moveTo(0, -40);
    stem.quadTo(-2, -50, 2, -56);
    shapes.push_back({stem, QPen(QColor(0x4E, 0x9A, 0x4A), 3 * sprout, Qt::SolidLine, Qt::RoundCap), Qt::NoBrush});
    for (int side : {-1, 1})
        shapes.push_back({EllipsePath(QPointF(0, 0), 9 * f, 5 * f, Placed(2 + side * 8 * f, -57, side * 28)),
                          QPen(QColor(0x3E, 0x84, 0x3C), 1.8 * sprout), QColor(0x8E, 0xD0, 0x7A)});

    // Cheeks, eyes, mouth.
    shapes.push_back({EllipsePath(QPointF(-31, 10), 9, 5.5), Qt::NoPen, QColor(0xFF, 0x9E, 0x9E, 150)});
    shapes.push_back({EllipsePath(QPointF(31, 10), 9, 5.5), Qt::NoPen, QColor(0xFF, 0x9E, 0x9E, 150)});
    shapes.push_back({EllipsePath(QPointF(-17, -4), 4.5 * f, 6 * f), Qt::NoPen, ink});
    shapes.push_back({EllipsePath(QPointF(17, -4), 4.5 * f, 6 * f), Qt::NoPen, ink});
    if (look.glints) {
        shapes.push_back({EllipsePath(QPointF(-17 + 1.5 * f, -4 - 2.5 * f), 1.6 * f, 1.6 * f), Qt::NoPen, Qt::white});
        shapes.push_back({EllipsePath(QPointF(17 + 1.5 * f, -4 - 2.5 * f), 1.6 * f, 1.6 * f), Qt::NoPen, Qt::white});
    }
    QPainterPath mouth;
    mouth.moveTo(-7 * f, 7);
    mouth.quadTo(-3.5 * f, 7 + 5 * f, 0, 7 + 1 * f);
    mouth.quadTo(3.5 * f, 7 + 5 * f, 7 * f, 7);
    shapes.push_back({mouth,
                      QPen(ink, 2.6 * std::max(1.0, look.outline / 3.2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                      Qt::NoBrush});
    return shapes;
}

void DrawFigure(QPainter& p, QPointF centre, double scale, const Look& look) {
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Shape& shape : FigureShapes(look)) {
        p.setPen(shape.pen);
        p.setBrush(shape.brush);
        p.drawPath(shape.path);
    }
    p.restore();
}

// What the figure covers, ink included, in its own units.
QRectF FigureBounds(const Look& look) {
    QRectF bounds;
    for (const Shape& shape : FigureShapes(look)) {
        const double half = shape.pen.style() == Qt::NoPen ? 0 : shape.pen.widthF() / 2;
        bounds |= shape.path.boundingRect().adjusted(-half, -half, half, half);
    }
    return bounds;
}

// ---------------------------------------------------------------------------------------
// The start picture.

void Bubble(QPainter& p, QPointF centre, double radius, QColor colour, const QString& text) {
    p.setPen(QPen(colour.darker(130), 1.5));
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(TextPath(text, Font(radius * 1.3), centre + QPointF(0, radius * 0.45)));
}

void Cloud(QPainter& p, QPointF at, double s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawEllipse(at + QPointF(-12 * s, 2 * s), 12 * s, 8 * s);
    p.drawEllipse(at + QPointF(0, -3 * s), 13 * s, 11 * s);
    p.drawEllipse(at + QPointF(13 * s, 2 * s), 11 * s, 8 * s);
}

QImage StartPicture() {
    QImage img(256, 257, QImage::Format_RGB32);
    const QColor ground(0xFF, 0xF8, 0xE8);  // the bottom band, where the high score sits
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 232);
    sky.setColorAt(0, QColor(0xB4, 0xE0, 0xFF));
    sky.setColorAt(0.65, QColor(0xE4, 0xF3, 0xFF));
    sky.setColorAt(1, ground);
    p.fillRect(QRect(0, 0, 256, 232), sky);
    p.fillRect(QRect(0, 232, 256, 25), ground);

    Cloud(p, QPointF(34, 24), 1.0);
    Cloud(p, QPointF(222, 16), 0.8);
    Cloud(p, QPointF(232, 96), 0.6);

    // Numbers drifting around the figure.
    Bubble(p, QPointF(34, 128), 13, QColor(0xFF, 0xB3, 0x47), QStringLiteral("1"));
    Bubble(p, QPointF(222, 132), 12, QColor(0x6C, 0xC6, 0x8C), QStringLiteral("+"));
    Bubble(p, QPointF(26, 176), 10, QColor(0x7A, 0xA8, 0xF0), QStringLiteral("2"));
    Bubble(p, QPointF(230, 178), 11, QColor(0xF0, 0x7E, 0xA8), QStringLiteral("="));
    Bubble(p, QPointF(58, 96), 8, QColor(0xB0, 0x8C, 0xE8), QStringLiteral("3"));

    DrawFigure(p, QPointF(128, 156), 0.82, Look{true, false});

    // Title: big round letters with a white rim and a soft shadow.
    const QPainterPath title = TextPath(QString::fromUtf8("ぬも"), Font(86), QPointF(128, 92));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x52, 0x40, 70));
    p.drawPath(title.translated(3, 4));
    p.setPen(QPen(Qt::white, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(title);
    p.setPen(QPen(QColor(0xC8, 0x4A, 0x30), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient fill(0, 20, 0, 95);
    fill.setColorAt(0, QColor(0xFF, 0x9A, 0x5A));
    fill.setColorAt(1, QColor(0xFF, 0x5E, 0x62));
    p.setBrush(fill);
    p.drawPath(title);

    // The hint, on a rounded tag above the bottom band.
    const QRectF tag(44, 206, 168, 22);
    p.setPen(QPen(QColor(0xE8, 0xC8, 0xA8), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(tag, 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x52, 0x40));
    p.drawPath(TextPath(QString::fromUtf8("なにかキーをおしてね"), Font(14), QPointF(128, 222)));
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------
// The play picture: a blackboard in a wooden frame, with a chalk tray at the bottom.

void Chalk(QPainter& p, const QString& text, double size, QPointF centreBaseline, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(TextPath(text, Font(size), centreBaseline));
}

void ChalkStar(QPainter& p, QPointF c, double r, QColor colour) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = i % 2 ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(star);
}

QImage PlayPicture() {
    QImage img(256, 257, QImage::Format_RGB32);
    const QColor board(0x2F, 0x5C, 0x4A);
    const QColor wood(0xB5, 0x7F, 0x4E);
    const QColor tray(0xDE, 0xBC, 0x92);
    QPainter p(&img);
    p.fillRect(img.rect(), wood);
    // Frame: a lighter bevel inside, darker outside.
    p.fillRect(QRect(0, 0, 256, 1), wood.darker(130));
    p.fillRect(QRect(0, 0, 1, 236), wood.darker(130));
    p.fillRect(QRect(255, 0, 1, 236), wood.darker(130));
    p.fillRect(QRect(4, 4, 248, 229), wood.darker(140));
    p.fillRect(QRect(5, 5, 246, 227), board);
    // Tray: plain from y 236 down, so the high score sits on an even ground.
    p.fillRect(QRect(0, 233, 256, 3), tray.darker(125));
    p.fillRect(QRect(0, 236, 256, 21), tray);

    p.setRenderHint(QPainter::Antialiasing);
    // Old chalk, wiped but not quite gone, away from where the labels go.
    p.setPen(Qt::NoPen);
    for (const auto& [centre, radius] : {std::pair{QPointF(182, 182), 60.0}, std::pair{QPointF(58, 84), 46.0}}) {
        QRadialGradient smudge(centre, radius);
        smudge.setColorAt(0, QColor(255, 255, 255, 16));
        smudge.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(smudge);
        p.drawEllipse(centre, radius, radius * 0.55);
    }

    const QColor white(0xF4, 0xF4, 0xEC, 200);
    const QColor yellow(0xFF, 0xF0, 0x8C, 190);
    const QColor pink(0xFF, 0xB4, 0xC8, 190);
    const QColor blue(0xA8, 0xD8, 0xFF, 190);
    Chalk(p, QStringLiteral("1+2=3"), 17, QPointF(60, 90), yellow);
    Chalk(p, QStringLiteral("+"), 30, QPointF(168, 172), pink);
    Chalk(p, QStringLiteral("5"), 22, QPointF(210, 164), blue);
    Chalk(p, QStringLiteral("="), 24, QPointF(150, 214), white);
    Chalk(p, QStringLiteral("9"), 20, QPointF(222, 212), yellow);
    ChalkStar(p, QPointF(224, 62), 10, yellow);
    ChalkStar(p, QPointF(30, 52), 6, white);
    // A chalk underline where the question goes.
    p.setPen(QPen(QColor(0xF4, 0xF4, 0xEC, 120), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(126, 130), QPointF(246, 130));

    DrawFigure(p, QPointF(62, 188), 0.56, Look{false, true});

    // Chalk pieces and an eraser on the tray, left of the high score.
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(QColor(0xFA, 0xFA, 0xF4));
    p.drawRoundedRect(QRectF(14, 240, 22, 6), 3, 3);
    p.setBrush(QColor(0xFF, 0xC4, 0xD4));
    p.drawRoundedRect(QRectF(42, 241, 18, 6), 3, 3);
    p.setBrush(QColor(0xFF, 0xF0, 0x8C));
    p.drawRoundedRect(QRectF(64, 240, 16, 6), 3, 3);
    p.setBrush(QColor(0x4A, 0x6A, 0xA8));
    p.drawRoundedRect(QRectF(96, 238, 34, 12), 2, 2);
    p.setBrush(QColor(0xF2, 0xEC, 0xE0));
    p.drawRect(QRectF(96, 246, 34, 4));
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------
// The icon: the figure as a one-pixel white line on black, set pixel by pixel so that
// no smoothing ever creeps in.

class Raster {
public:
    Raster(int w, int h) : w_(w), h_(h), on_(static_cast<size_t>(w * h), false) {}
    void Set(int x, int y) {
        if (x >= 0 && x < w_ && y >= 0 && y < h_) on_[static_cast<size_t>(y * w_ + x)] = true;
    }
    void Clear(int x, int y) {
        if (x >= 0 && x < w_ && y >= 0 && y < h_) on_[static_cast<size_t>(y * w_ + x)] = false;
    }
    // Midpoint ellipse: a closed 8-connected outline.
    void Ellipse(int cx, int cy, int rx, int ry) {
        const long a2 = long(rx) * rx, b2 = long(ry) * ry;
        long x = 0, y = ry;
        long d = b2 - a2 * ry + a2 / 4;
        auto plot4 = [&] {
            Set(int(cx + x), int(cy + y));
            Set(int(cx - x), int(cy + y));
            Set(int(cx + x), int(cy - y));
            Set(int(cx - x), int(cy - y));
        };
        while (b2 * x < a2 * y) {
            plot4();
            if (d < 0) {
                d += b2 * (2 * x + 3);
            } else {
                d += b2 * (2 * x + 3) + a2 * (-2 * y + 2);
                --y;
            }
            ++x;
        }
        d = b2 * (2 * x + 1) * (2 * x + 1) / 4 + a2 * (y - 1) * (y - 1) - a2 * b2;
        while (y >= 0) {
            plot4();
            if (d > 0) {
                d += a2 * (-2 * y + 3);
            } else {
                d += b2 * (2 * x + 2) + a2 * (-2 * y + 3);
                ++x;
            }
            --y;
        }
    }
    void Points(std::initializer_list<QPoint> points) {
        for (const QPoint& pt : points) Set(pt.x(), pt.y());
    }
    QImage Image() const {
        QImage img(w_, h_, QImage::Format_RGB32);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                img.setPixel(x, y, on_[static_cast<size_t>(y * w_ + x)] ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        return img;
    }

private:
    int w_, h_;
    std::vector<bool> on_;
};

QImage Icon() {
    Raster r(34, 31);
    r.Ellipse(16, 17, 13, 10);  // body: x 3..29, y 7..27
    // Feet: two small bumps under the body.
    r.Points({{9, 27}, {9, 28}, {10, 29}, {11, 29}, {12, 29}, {13, 28}});
    r.Points({{23, 27}, {23, 28}, {22, 29}, {21, 29}, {20, 29}, {19, 28}});
    // Eyes and a small smile.
    r.Points({{11, 15}, {11, 16}, {21, 15}, {21, 16}});
    r.Points({{13, 20}, {14, 21}, {15, 21}, {16, 20}, {17, 21}, {18, 21}, {19, 20}});
    // Sprout: a stem from the top of the head and two leaves.
    r.Points({{16, 5}, {16, 6}});
    r.Points({{11, 2}, {12, 2}, {10, 3}, {13, 3}, {11, 4}, {14, 4}, {15, 4}, {12, 5}, {13, 5}});
    r.Points({{20, 2}, {21, 2}, {19, 3}, {22, 3}, {17, 4}, {18, 4}, {21, 4}, {19, 5}, {20, 5}});
    // A plus sign floating at the top right: this figure likes sums.
    r.Points({{30, 2}, {30, 3}, {30, 4}, {30, 5}, {30, 6}, {28, 4}, {29, 4}, {31, 4}, {32, 4}});
    return r.Image();
}

QByteArray IconSource(const QByteArray& bmp) {
    QByteArray out;
    out += "// Made by mkart at build time: the program's icon, the bytes of a 24-bit BMP file.\n";
    out += "#include \"MainIcon.h\"\n\nextern const unsigned char MAINICON[] = {";
    for (int i = 0; i < bmp.size(); ++i) {
        if (i % 16 == 0) out += "\n   ";
        out +=
            QByteArray(" 0x") + QByteArray::number(static_cast<unsigned char>(bmp[i]), 16).rightJustified(2, '0') + ",";
    }
    out += "\n};\nextern const unsigned int MAINICON_size = sizeof MAINICON;\n";
    return out;
}

// ---------------------------------------------------------------------------------------
// The menu's icons: the figure of the pictures, waving as on the start picture, on nothing.
// Each size is drawn at that size, and the smaller ones draw it bolder: a line and a face
// that are fine at 256 px would be lost at 16.

Look MenuLook(int size) {
    Look look;
    look.waving = true;
    look.shadow = false;
    // About 120 units across in `size` pixels: keep the ink at a pixel or more and the eyes
    // at two or more.
    const double pixel = 120.0 / size;
    look.outline = std::max(3.2, 1.1 * pixel);
    look.face = std::clamp(2.2 * pixel / 9.0, 1.0, 1.8);
    look.glints = size >= 32;
    return look;
}

// Where the figure goes in a square of `size`: centred, with a small margin.
QTransform MenuPlace(int size, const Look& look) {
    const QRectF bounds = FigureBounds(look);
    const double margin = std::max(0.5, size / 32.0);
    const double scale = (size - 2 * margin) / std::max(bounds.width(), bounds.height());
    QTransform t;
    t.translate(size / 2.0, size / 2.0);
    t.scale(scale, scale);
    t.translate(-bounds.center().x(), -bounds.center().y());
    return t;
}

QImage MenuIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const Look look = MenuLook(size);
    const QTransform place = MenuPlace(size, look);
    QPainter p(&img);
    p.setTransform(place);
    DrawFigure(p, QPointF(0, 0), 1.0, look);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QString Number(double v) {
    QString text = QString::number(v, 'f', 3);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.'))) text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString PathData(const QPainterPath& path) {
    QString d;
    QPointF subpathStart;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += QStringLiteral("M%1 %2").arg(Number(e.x), Number(e.y));
            subpathStart = e;
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2").arg(Number(e.x), Number(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(Number(e.x), Number(e.y), Number(c2.x), Number(c2.y), Number(to.x), Number(to.y));
            i += 2;
        }
        const bool last = i + 1 >= path.elementCount() || path.elementAt(i + 1).isMoveTo();
        if (last && QPointF(path.elementAt(i)) == subpathStart && i > 0) d += QStringLiteral("Z");
    }
    return d;
}

QString Paint(const char* attribute, const QColor& colour) {
    QString out = QStringLiteral(" %1=\"%2\"").arg(QLatin1String(attribute), colour.name(QColor::HexRgb));
    if (colour.alpha() != 255)
        out += QStringLiteral(" %1-opacity=\"%2\"").arg(QLatin1String(attribute), Number(colour.alphaF()));
    return out;
}

// The same shapes as the 256 px icon, written as SVG in a 256 x 256 box.
QByteArray ScalableIcon() {
    const int size = 256;
    const Look look = MenuLook(size);
    const QTransform t = MenuPlace(size, look);
    QString defs, body;
    QStringList gradients;
    for (const Shape& shape : FigureShapes(look)) {
        QString element = QStringLiteral("    <path d=\"%1\"").arg(PathData(shape.path));
        if (shape.brush.style() == Qt::SolidPattern) {
            element += Paint("fill", shape.brush.color());
        } else if (shape.brush.style() == Qt::RadialGradientPattern) {
            const auto* g = static_cast<const QRadialGradient*>(shape.brush.gradient());
            QString gradient = QStringLiteral(" gradientUnits=\"userSpaceOnUse\" cx=\"%1\" cy=\"%2\" r=\"%3\">\n")
                                   .arg(Number(g->center().x()), Number(g->center().y()), Number(g->radius()));
            for (const auto& [at, colour] : g->stops())
                gradient +=
                    QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\"/>\n").arg(Number(at), colour.name());
            // The skin is one gradient, written once however many shapes wear it.
            int id = gradients.indexOf(gradient);
            if (id < 0) {
                gradients.append(gradient);
                id = int(gradients.size()) - 1;
                defs += QStringLiteral("    <radialGradient id=\"g%1\"").arg(id) + gradient +
                        QStringLiteral("    </radialGradient>\n");
            }
            element += QStringLiteral(" fill=\"url(#g%1)\"").arg(id);
        } else {
            element += QStringLiteral(" fill=\"none\"");
        }
        if (shape.pen.style() == Qt::NoPen) {
            element += QStringLiteral(" stroke=\"none\"");
        } else {
            element += Paint("stroke", shape.pen.color());
            element += QStringLiteral(" stroke-width=\"%1\"").arg(Number(shape.pen.widthF()));
            if (shape.pen.capStyle() == Qt::RoundCap) element += QStringLiteral(" stroke-linecap=\"round\"");
            if (shape.pen.joinStyle() == Qt::RoundJoin) element += QStringLiteral(" stroke-linejoin=\"round\"");
        }
        body += element + QStringLiteral("/>\n");
    }
    QString svg;
    svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg += QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n");
    svg += QStringLiteral("  <title>numo</title>\n");
    svg += QStringLiteral("  <defs>\n") + defs + QStringLiteral("  </defs>\n");
    svg += QStringLiteral("  <g transform=\"matrix(%1 0 0 %2 %3 %4)\">\n")
               .arg(Number(t.m11()), Number(t.m22()), Number(t.dx()), Number(t.dy()));
    svg += body;
    svg += QStringLiteral("  </g>\n</svg>\n");
    return svg.toUtf8();
}

const char kIconHeader[] =
    "#pragma once\n"
    "// The program's icon, the bytes of a 24-bit BMP file (34 x 31). Made by mkart.\n"
    "extern const unsigned char MAINICON[];\n"
    "extern const unsigned int MAINICON_size;\n";

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 5 && argc != 6)
        Die(QStringLiteral("usage: mkart DAT_DIR GAME_DIR GENERATED_DIR FONT_FILE [PREVIEW_DIR]"));
    const QString dat = QString::fromLocal8Bit(argv[1]);
    const QString game = QString::fromLocal8Bit(argv[2]);
    const QString generated = QString::fromLocal8Bit(argv[3]);
    const QString fontFile = QString::fromLocal8Bit(argv[4]);

    const int id = QFontDatabase::addApplicationFont(fontFile);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) Die(QStringLiteral("cannot load the font %1").arg(fontFile));
    g_family = families.first();

    const QImage start = StartPicture();
    const QImage play = PlayPicture();
    const QImage icon = Icon();
    const QByteArray iconBmp = Bmp24(icon);
    WriteFile(dat + QStringLiteral("/stat.bmp"), Bmp24(start));
    WriteFile(dat + QStringLiteral("/numo.bmp"), Bmp24(play));
    WriteFile(dat + QStringLiteral("/mainicon.bmp"), iconBmp);
    WritePng(game + QStringLiteral("/numo.png"),
             icon.scaled(icon.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    WriteFile(generated + QStringLiteral("/MainIcon.cpp"), IconSource(iconBmp));
    WriteFile(generated + QStringLiteral("/MainIcon.h"), QByteArray(kIconHeader));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = generated + QStringLiteral("/icons/hicolor/%1x%1/apps").arg(size);
        if (!QDir().mkpath(folder)) Die(QStringLiteral("cannot make %1").arg(folder));
        WritePng(folder + QStringLiteral("/numo.png"), MenuIcon(size));
    }
    // The program's own picture first, as it was drawn; then the sizes Windows asks for.
    WriteFile(generated + QStringLiteral("/numo.ico"), Ico({icon.convertToFormat(QImage::Format_ARGB32), MenuIcon(16),
                                                            MenuIcon(32), MenuIcon(48), MenuIcon(256)}));
    const QString scalable = generated + QStringLiteral("/icons/hicolor/scalable/apps");
    if (!QDir().mkpath(scalable)) Die(QStringLiteral("cannot make %1").arg(scalable));
    WriteFile(scalable + QStringLiteral("/numo.svg"), ScalableIcon());

    if (argc == 6) {
        const QString preview = QString::fromLocal8Bit(argv[5]);
        WritePng(preview + QStringLiteral("/stat.png"),
                 start.scaled(512, 514, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        WritePng(preview + QStringLiteral("/numo.png"),
                 play.scaled(512, 514, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        WritePng(preview + QStringLiteral("/icon.png"),
                 icon.scaled(340, 310, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    return 0;
}
