// Ownership, label sizing and timers of the form library.
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include "forms/Forms.h"
#include "forms/QtAccess.h"
#include "forms/Text.h"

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
    QFont font(QStringLiteral("IPAPGothic"));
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
        EXPECT_GT(form->left->Height, 12);  // one line of the font: cell height
    }
    // "&" is a marker, not drawn: "a&b" measures as "ab", "a&&b" as "a&b".
    form->left->SetCaption("a&b");
    EXPECT_EQ(form->left->Width, TextWidth("ab"));
    form->left->SetCaption("a&&b");
    EXPECT_EQ(form->left->Width, TextWidth("a&b"));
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

TEST(Fonts, TheWindowsJapaneseFacesResolveToTheirIpaCounterparts) {
    TApplication app;
    LabelForm* form = nullptr;
    app.CreateForm(form);
    QFontInfo info(forms::FormWidget(*form)->font());
    EXPECT_EQ(info.family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(info.pixelSize(), 12);
}

}  // namespace
