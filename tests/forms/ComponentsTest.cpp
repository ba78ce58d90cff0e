// Ownership, label sizing and timers of the form library.
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "forms/Forms.h"
#include "forms/QtAccess.h"
#include "forms/Text.h"
#include "Fonts.h"

namespace {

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
int TextWidth(const QString& text) {
    QFont font(QStringLiteral("Ume P Gothic"));
    font.setPixelSize(12);
    return QFontMetrics(font).horizontalAdvance(text);
}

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

TEST(Timers, TickOnlyOnceSwitchedOnAndStopWhenSwitchedOff) {
    TApplication app;
    TTimer timer(nullptr);
    timer.SetEnabledAtDesign(false);
    timer.Interval = 20;
    int ticks = 0;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    };
    QTest::qWait(60);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 2000));
    timer.SetEnabled(false);
    int stoppedAt = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, stoppedAt);
}

// A tick that fell due just before the timer was switched off must not arrive after it,
// nor after the timer was switched straight back on: the next one is an interval away.
TEST(Timers, NoTickFromBeforeASwitchOffArrivesLater) {
    TApplication app;
    TTimer timer(nullptr);
    timer.SetEnabledAtDesign(false);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    for (bool backOn : {false, true}) {
        int late = 0;
        for (int round = 0; round < 100; ++round) {
            timer.Interval = 1;
            timer.SetEnabled(true);
            QTest::qSleep(3);  // due
            QCoreApplication::processEvents();
            timer.SetEnabled(false);
            if (backOn) {
                timer.Interval = 1000;
                timer.SetEnabled(true);
            }
            int at = ticks;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            late += ticks != at;
            timer.SetEnabled(false);
        }
        EXPECT_EQ(late, 0) << (backOn ? "switched off and on again" : "switched off");
    }
}

TEST(Forms, HaveTheirHandleDuringOnCreateAndRunOnDestroyBeforeTheirComponentsGo) {
    class Probe : public TForm {
    public:
        explicit Probe(TComponent* owner) : TForm(owner) {}
        std::uintptr_t handleInCreate = 0;
        TLabel* label = nullptr;
        bool labelAliveInDestroy = false;

    protected:
        void CreateComponents() override {
            ClientWidth = 50;
            ClientHeight = 50;
            label = new TLabel(this);
            OnCreate = [this](TObject*) { handleInCreate = Handle(); };
            OnDestroy = [this](TObject*) { labelAliveInDestroy = Components().size() == 1 && label->Caption().empty(); };
        }
    };
    TApplication app;
    Probe* form = nullptr;
    app.CreateForm(form);
    EXPECT_NE(form->handleInCreate, 0u);
    EXPECT_FALSE(forms::FormWidget(*form)->isVisible());  // built hidden
    bool alive = false;
    form->OnDestroy = [&](TObject*) { alive = form->label != nullptr && form->Components().size() == 1; };
    TForm::Free(form);
    EXPECT_TRUE(alive);
}

}  // namespace

namespace {

TEST(Fonts, TheWindowsJapaneseFacesResolveToTheirUmeCounterparts) {
    TApplication app;
    const struct {
        const char* name;  // CP932
        const char* family;
    } faces[] = {
        {"ＭＳ Ｐゴシック", "Ume P Gothic"}, {"MS PGothic", "Ume P Gothic"}, {"ＭＳ ゴシック", "Ume Gothic"},
        {"ＭＳ Ｐ明朝", "Ume P Mincho"},     {"ＭＳ 明朝", "Ume Mincho"},     {"MS UI Gothic", "Ume UI Gothic"},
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
