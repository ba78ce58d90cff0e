#include <QFontMetrics>

#include <algorithm>

#include "Accessible.h"
#include "Backend.h"
#include "Canvas.h"
#include "Fonts.h"
#include "forms/Forms.h"
#include "forms/Text.h"

// ---- TLabel ----------------------------------------------------------------------------

namespace {

constexpr int kLabelTextFlags = Qt::TextSingleLine | Qt::TextExpandTabs;

// A caption as a label shows it: an "&" is not drawn and underlines the character after
// it, "&&" shows one "&", and an "&" at the very end marks nothing and shows nothing.
// Measuring and drawing both go by this, so the box always fits what is drawn.
struct ShownCaption {
    QString text;
    std::vector<int> underlined;  // positions in text
};

ShownCaption AsShown(const std::string& caption) {
    const QString raw = forms::ToQString(caption);
    ShownCaption shown;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('&')) {
            if (++i == raw.size()) break;
            if (raw[i] != QLatin1Char('&')) shown.underlined.push_back(shown.text.size());
        }
        shown.text += raw[i];
    }
    return shown;
}

// How far text advances on one line, tabs expanded.
int Advance(const QFontMetrics& metrics, const QString& text) {
    return text.contains(QLatin1Char('\t')) ? metrics.size(kLabelTextFlags, text).width()
                                            : metrics.horizontalAdvance(text);
}

}  // namespace

QString forms::ShownText(const std::string& caption) { return AsShown(caption).text; }

forms::TextExtent forms::MeasureCaption(const TLabel& label, const std::string&) {
    // What is drawn is measured: the caption as Paint shows it.
    QFontMetrics metrics(forms::ToQFont(label.EffectiveFont()));
    const QString text = AsShown(label.Caption()).text;
    return {Advance(metrics, text.isEmpty() ? QStringLiteral(" ") : text), metrics.height()};
}

void TLabel::Paint(TCanvas& canvas) {
    QPainter& p = canvas.Painter();
    QRect box(Left, Top, Width, Height);
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    if (!Transparent) p.fillRect(box, QColor::fromRgb(Color));
    const TFont& font = EffectiveFont();
    const forms::GameFont game = forms::ToGameFont(font);
    const ShownCaption shown = AsShown(caption_);
    const QColor colour = QColor::fromRgb(font.Color);
    p.setFont(game.font);
    p.setPen(colour);
    const int align = Qt::AlignTop | (Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
    p.drawText(box, align | kLabelTextFlags, shown.text);
    if (game.overstrike) p.drawText(box.translated(1, 0), align | kLabelTextFlags, shown.text);
    if (!shown.underlined.empty()) {
        QFontMetrics metrics(game.font);
        const int textLeft = Alignment == taRightJustify ? Left + Width - Advance(metrics, shown.text) : Left;
        const int y = Top + metrics.ascent() + metrics.underlinePos();
        const int thickness = std::max(1, metrics.lineWidth());
        for (int at : shown.underlined) {
            const int from = Advance(metrics, shown.text.left(at));
            const int to = Advance(metrics, shown.text.left(at + 1));
            p.fillRect(QRect(textLeft + from, y, to - from, thickness), colour);
        }
    }
    p.restore();
}

// ---- TPicture and TImage ---------------------------------------------------------------

void TImage::Paint(TCanvas& canvas) {
    const TBitmapData* bitmap = Picture->Graphic();
    if (!bitmap || bitmap->Width == 0 || bitmap->Height == 0) return;
    QImage image = forms::ToQImage(*bitmap);
    QPainter& p = canvas.Painter();
    p.save();
    p.setClipRect(QRect(Left, Top, Width, Height), Qt::IntersectClip);
    p.drawImage(QPoint(Left, Top), image);
    p.restore();
}
