// Ownership and labels of the form library: labels size themselves to their text and
// underline a marked character.
#include <gtest/gtest.h>
#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <vector>

#include "Fonts.h"
#include "LabelForm.h"
#include "forms/Forms.h"
#include "forms/QtAccess.h"

namespace {

using formtest::LabelForm;
using formtest::TextWidth;

TEST(Labels, SizeThemselvesToTheirTextAndKeepTheirAnchoredEdge) {
    TApplication app;
    LabelForm* form = nullptr;
    app.CreateForm(form);
    // Measured at load, not left at the designed size.
    EXPECT_EQ(form->left->Width, TextWidth("abc"));
    EXPECT_EQ(form->right->Left + form->right->Width, 254);

    for (const char* text : {"1", "12345678901234567890", ""}) {
        form->left->SetCaption(text);
        form->right->SetCaption(text);
        QString shown = std::string(text).empty() ? QStringLiteral(" ") : QString::fromLatin1(text);
        EXPECT_EQ(form->left->Left, 10) << text;
        EXPECT_EQ(form->left->Width, TextWidth(shown)) << text;
        EXPECT_EQ(form->right->Left + form->right->Width, 254) << text;
        EXPECT_EQ(form->left->Top, 20);
        EXPECT_EQ(form->left->Height, 12);  // one line of the font
    }
    // "&" is a marker, not drawn, and measured as drawn; one at the end marks nothing.
    const struct {
        const char* caption;
        const char* drawn;
    } markers[] = {{"a&b", "ab"}, {"a&&b", "a&b"}, {"1&", "1"}, {"&&&", "&"}, {"&", " "}};
    for (const auto& m : markers) {
        form->left->SetCaption(m.caption);
        form->right->SetCaption(m.caption);
        EXPECT_EQ(form->left->Width, TextWidth(QString::fromLatin1(m.drawn))) << m.caption;
        EXPECT_EQ(form->right->Left + form->right->Width, 254) << m.caption;
    }
}

TEST(Components, AnOwnerFreesWhatItOwnsAndAnEarlyFreeLeavesTheOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    EXPECT_EQ(owner.Components().size(), 2u);
    delete a;
    ASSERT_EQ(owner.Components().size(), 1u);
    EXPECT_EQ(owner.Components()[0], b);
    // b is freed by owner's destructor; ASan would report a double free otherwise.
}

// "&" underlines the character after it, under that character alone.
TEST(Labels, AMarkedCharacterIsUnderlined) {
    TApplication app;
    LabelForm* form = nullptr;
    app.CreateForm(form);
    form->right->Hide();
    form->Show();
    auto inkBelowBaseline = [&](const char* caption) {
        form->left->SetCaption(caption);
        QImage image = forms::FormWidget(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QFontMetrics metrics(forms::ToQFont(form->Font));
        const int y = form->left->Top + metrics.ascent() + metrics.underlinePos();
        std::vector<bool> ink;
        for (int x = form->left->Left; x < form->left->Left + form->left->Width; ++x)
            ink.push_back(qGray(image.pixel(x, y)) < 128);
        return ink;
    };
    const std::vector<bool> plain = inkBelowBaseline("ab");
    const std::vector<bool> marked = inkBelowBaseline("a&b");
    ASSERT_EQ(plain.size(), marked.size());
    const int split = TextWidth(QStringLiteral("a"));
    for (int x = 0; x < static_cast<int>(marked.size()); ++x) {
        if (x < split) {
            EXPECT_EQ(marked[x], plain[x]) << x;  // "a" as it was
        } else {
            EXPECT_TRUE(marked[x]) << x;  // a line under all of "b"
        }
    }
}

}  // namespace
