// The fonts the game names as Qt draws them: the Windows Japanese faces and the bold of a
// face that has none.
#include <gtest/gtest.h>
#include <QFontInfo>
#include <QImage>

#include <algorithm>
#include <cstring>

#include "Fonts.h"
#include "LabelForm.h"
#include "forms/Forms.h"
#include "forms/QtAccess.h"

namespace {

using formtest::LabelForm;

TEST(Fonts, TheWindowsJapaneseFacesResolveToTheirUmeCounterparts) {
    TApplication app;
    const struct {
        const char* name;  // CP932
        const char* family;
    } faces[] = {
        {"ＭＳ Ｐゴシック", "Ume P Gothic"}, {"MS PGothic", "Ume P Gothic"}, {"ＭＳ ゴシック", "Ume Gothic"},
        {"ＭＳ Ｐ明朝", "Ume P Mincho"},     {"ＭＳ 明朝", "Ume Mincho"},    {"MS UI Gothic", "Ume UI Gothic"},
    };
    for (const auto& face : faces) {
        TFont font;
        font.Name = face.name;
        font.Height = -20;
        QFontInfo info(forms::ToQFont(font));
        EXPECT_EQ(info.family(), QString::fromLatin1(face.family)) << face.family;
        EXPECT_EQ(info.pixelSize(), 20) << face.family;
    }
    LabelForm* form = nullptr;
    app.CreateForm(form);
    QFontInfo info(forms::FormWidget(*form)->font());
    EXPECT_EQ(info.family(), QStringLiteral("Ume P Gothic"));
    EXPECT_EQ(info.pixelSize(), 12);
}

// The game's face has no bold weight. Its bold is the regular face one pixel wider per
// character, each stroke drawn again one pixel to the right.
TEST(Fonts, BoldOfAFaceWithoutOneIsOnePixelWiderPerCharacterAndOverstruck) {
    TApplication app;
    LabelForm* form = nullptr;
    app.CreateForm(form);
    form->left->ParentFont = false;
    form->left->Font.Name = "ＭＳ Ｐゴシック";
    form->left->Font.Height = -20;
    form->left->Font.Color = clWindowText;
    form->right->Hide();
    form->Show();
    auto shot = [&](bool bold, const char* caption) {
        form->left->Font.Bold = bold;
        form->left->SetCaption("");  // the font changed: measure again
        form->left->SetCaption(caption);
        return forms::FormWidget(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage regular = shot(false, "1");
    const int regularWidth = form->left->Width;
    QImage bold = shot(true, "1");
    EXPECT_EQ(form->left->Width, regularWidth + 1);
    EXPECT_EQ(form->left->Height, 20);
    // Ink of the bold "1" covers the regular "1" and the same shifted one pixel right.
    const int left0 = form->left->Left;
    auto regularInk = [&](int x, int y) {
        return x >= left0 && x < left0 + regularWidth ? 255 - qGray(regular.pixel(x, y)) : 0;
    };
    int widened = 0;
    for (int y = form->left->Top; y < form->left->Top + form->left->Height; ++y)
        for (int x = left0; x < left0 + form->left->Width; ++x) {
            const int here = regularInk(x, y), left = regularInk(x - 1, y);
            const int ink = 255 - qGray(bold.pixel(x, y));
            EXPECT_GE(ink + 2, std::max(here, left)) << x << "," << y;
            widened += ink > here + 64;
        }
    EXPECT_GT(widened, 10);
    for (const char* caption : {"10+10=", "LBSCORE"}) {
        shot(false, caption);
        const int width = form->left->Width;
        shot(true, caption);
        EXPECT_EQ(form->left->Width, width + static_cast<int>(std::strlen(caption))) << caption;
    }
}

}  // namespace
