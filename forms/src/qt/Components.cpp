#include <QFontMetrics>

#include <algorithm>

#include "Accessible.h"
#include "Canvas.h"
#include "Fonts.h"
#include "forms/Bitmap.h"
#include "forms/Forms.h"
#include "forms/Text.h"

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    // Newest first, each leaving this list as it goes.
    while (!components_.empty()) delete components_.back();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), form_(dynamic_cast<TForm*>(AOwner)) {}

TControl::~TControl() { forms::ControlGone(*this); }

void TControl::SetVisible(bool value) {
    if (visible_ == value) return;
    visible_ = value;
    if (visible_) Shown();
    Invalidate();
    forms::VisibilityChanged(*this);
}

void TControl::Invalidate() {
    if (form_) form_->Invalidate();
}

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

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {}

const TFont& TLabel::EffectiveFont() const {
    if (!ParentFont || !Form()) return Font;
    return Form()->Font;
}

void TLabel::SetCaption(const std::string& value) {
    if (value == caption_) {
        // Nothing to draw, but the same news again is still news to a screen reader.
        forms::CaptionSetAgain(*this);
        return;
    }
    std::string old = std::move(caption_);
    caption_ = value;
    measured_ = false;
    AdjustBounds();
    Invalidate();
    forms::CaptionChanged(*this, old);
}

void TLabel::Loaded() {
    // The right edge a right-aligned label keeps is where it was designed.
    anchorRight_ = Left + Width;
    AdjustBounds();
}

void TLabel::Shown() { AdjustBounds(); }

void TLabel::AdjustBounds() {
    // A hidden label is measured when it is shown: loading its font for nothing would hold
    // up the first drawing of the window.
    if (!AutoSize || measured_ || !Visible()) return;
    measured_ = true;
    QFontMetrics metrics(forms::ToQFont(EffectiveFont()));
    QString text = AsShown(caption_).text;
    // Exactly as wide as the text, no margin; an empty text measures as one space.
    int width = Advance(metrics, text.isEmpty() ? QStringLiteral(" ") : text);
    if (Alignment == taRightJustify) Left = anchorRight_ - width;
    Width = width;
    Height = metrics.height();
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

void TPicture::LoadFromFile(const std::string& FileName) {
    // Only a picture read completely replaces the old one.
    graphic_ = forms::LoadPictureFile(FileName);
    fileName_ = FileName;
    if (owner_ && owner_->Form()) owner_->Form()->Invalidate();
    if (auto* image = dynamic_cast<TImage*>(owner_)) forms::PictureChanged(*image);
}

TImage::TImage(TComponent* AOwner) : TControl(AOwner), Picture(new TPicture(this)) {}

TImage::~TImage() { delete Picture; }

std::string TImage::Description() const {
    const TBitmapData* bitmap = Picture->Graphic();
    if (!bitmap || bitmap->Width == 0 || bitmap->Height == 0) return {};
    auto found = Descriptions.find(Picture->FileName());
    return found == Descriptions.end() ? std::string() : found->second;
}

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

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner) { SetVisibleAtDesign(false); }
