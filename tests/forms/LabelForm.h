#pragma once
// A form of two labels, one anchored left and one right, in the game's face and size.
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "forms/Forms.h"

namespace formtest {

class LabelForm : public TForm {
public:
    explicit LabelForm(TComponent* owner) : TForm(owner) {}
    TLabel* left = nullptr;
    TLabel* right = nullptr;

protected:
    void CreateComponents() override {
        ClientWidth = 256;
        ClientHeight = 257;
        Font.Name = "ＭＳ Ｐゴシック";
        Font.Height = -12;
        left = new TLabel(this);
        left->Left = 10;
        left->Top = 20;
        left->Width = 50;
        left->SetCaptionAtDesign("abc");
        right = new TLabel(this);
        right->Left = 200;
        right->Top = 240;
        right->Width = 54;
        right->Alignment = taRightJustify;
        right->SetCaptionAtDesign("x");
    }
};

// The width of text drawn as it stands, no "&" markers in it.
inline int TextWidth(const QString& text) {
    QFont font(QStringLiteral("Ume P Gothic"));
    font.setPixelSize(12);
    return QFontMetrics(font).horizontalAdvance(text);
}

}  // namespace formtest
