#include <QFontMetrics>

#include <algorithm>

#include "Bitmap.h"
#include "Canvas.h"
#include "Fonts.h"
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

void TControl::SetVisible(bool value) {
    if (visible_ == value) return;
    visible_ = value;
    if (visible_) Shown();
    Invalidate();
}

void TControl::Invalidate() {
    if (form_) form_->Invalidate();
}

// ---- TLabel ----------------------------------------------------------------------------

namespace {
constexpr int kLabelTextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;
}

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {}

const TFont& TLabel::EffectiveFont() const {
    if (!ParentFont || !Form()) return Font;
    return Form()->Font;
}

void TLabel::SetCaption(const std::string& value) {
    if (value == caption_) return;
    caption_ = value;
    measured_ = false;
    AdjustBounds();
    Invalidate();
}

void TLabel::Loaded() {
    // The right edge a right-aligned label keeps is where it was designed.
    anchorRight_ = Left + Width;
    AdjustBounds();
}

void TLabel::Shown() { AdjustBounds(); }

namespace {
// The text as drawn: "&" marks the next character and is not shown, "&&" shows one "&".
QString WithoutMarkers(const QString& text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}
}  // namespace

void TLabel::AdjustBounds() {
    // A hidden label is measured when it is shown: loading its font for nothing would hold
    // up the first drawing of the window.
    if (!AutoSize || measured_ || !Visible()) return;
    measured_ = true;
    QFontMetrics metrics(forms::ToQFont(EffectiveFont()));
    QString text = WithoutMarkers(caption_.empty() ? QStringLiteral(" ") : forms::ToQString(caption_));
    // The advance of the text, as the box is exactly as wide as the text.
    int width = text.contains(QLatin1Char('\t')) ? metrics.size(Qt::TextExpandTabs, text).width()
                                                 : metrics.horizontalAdvance(text);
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
    p.setFont(forms::ToQFont(font));
    p.setPen(QColor::fromRgb(font.Color));
    int align = Qt::AlignTop | (Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
    p.drawText(box, align | kLabelTextFlags, forms::ToQString(caption_));
    p.restore();
}

// ---- TPicture and TImage ---------------------------------------------------------------

void TPicture::LoadFromFile(const std::string& FileName) {
    // Only a picture read completely replaces the old one.
    graphic_ = forms::LoadPictureFile(FileName);
    if (owner_ && owner_->Form()) owner_->Form()->Invalidate();
}

TImage::TImage(TComponent* AOwner) : TControl(AOwner), Picture(new TPicture(this)) {}

TImage::~TImage() { delete Picture; }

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
