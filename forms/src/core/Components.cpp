// What the components are on every platform: who owns whom, the order things happen in,
// how a label keeps its place. The window system's part comes through Backend.h.
#include <algorithm>

#include "Backend.h"
#include "forms/Bitmap.h"
#include "forms/Forms.h"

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

namespace forms {

ParsedCaption ParseCaption(const std::string& caption) {
    ParsedCaption parsed;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (++i == caption.size()) break;
            if (caption[i] != '&') parsed.underlined.push_back(parsed.text.size());
        }
        parsed.text += caption[i];
    }
    return parsed;
}

}  // namespace forms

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
    // Exactly as wide as the text, no margin; an empty text measures as one space.
    std::string shown = forms::ParseCaption(caption_).text;
    if (shown.empty()) shown = " ";
    const forms::TextExtent extent = forms::MeasureCaption(*this, shown);
    if (Alignment == taRightJustify) Left = anchorRight_ - extent.width;
    Width = extent.width;
    Height = extent.height;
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

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner) { SetVisibleAtDesign(false); }

// ---- TForm ------------------------------------------------------------------------------

void TForm::Free(TForm* form) {
    if (!form) return;
    if (!form->destroying_) {
        form->destroying_ = true;
        if (form->OnDestroy) Dispatch([form] { form->OnDestroy(form); });
    }
    delete form;
}

void TForm::KeyPress(char key) {
    if (!OnKeyPress) return;
    Dispatch([this, key] {
        char k = key;
        OnKeyPress(this, k);
    });
}
