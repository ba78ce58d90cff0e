// The window as the player sees it: pixels of the offscreen window before, during and
// after play. Where each label stands is LayoutTest's.
#include <QImage>

#include <algorithm>
#include <cstdio>

#include "GameFixture.h"

namespace {

constexpr QRgb kStart = 0xFF3366CC;  // the test's start picture
constexpr QRgb kPlay = 0xFF22AA44;   // the test's play picture
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kFace = 0xFFF0F0F0;

class Window : public GameTest {
protected:
    QImage Shot() {
        QImage image = GameTest::Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return image;
    }

    // The label's box is white where no text is drawn and nothing of the picture shows in it.
    static void ExpectLabelBox(const QImage& image, const TLabel* label, QRgb around) {
        SCOPED_TRACE(label->Caption());
        int whites = 0;
        for (int y = label->Top; y < label->Top + label->Height; ++y)
            for (int x = std::max(label->Left, 0); x < std::min(label->Left + label->Width, image.width()); ++x) {
                QRgb p = image.pixel(x, y);
                EXPECT_NE(p, around) << x << "," << y;
                whites += p == kWhite;
            }
        EXPECT_GT(whites, 0);
        // Just outside the box, the picture again.
        if (label->Left > 0) {
            EXPECT_EQ(image.pixel(label->Left - 1, label->Top + 1), around);
        }
        if (label->Left + label->Width < image.width()) {
            EXPECT_EQ(image.pixel(label->Left + label->Width, label->Top + 1), around);
        }
        if (label->Top + label->Height < image.height()) {
            EXPECT_EQ(image.pixel(label->Left + 1, label->Top + label->Height), around);
        }
    }

    static void ExpectNotDrawn(const QImage& image, const TLabel* label, QRgb around) {
        EXPECT_EQ(image.pixel(label->Left + 1, label->Top + 1), around);
    }
};

TEST_F(Window, HasItsDesignedPlaceSizeAndFrame) {
    Start();
    QWidget* w = GameTest::Window();
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(u8"ぬも"));
    EXPECT_EQ(w->size(), QSize(256, 257));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());  // cannot be resized
    EXPECT_EQ(w->pos(), QPoint(222, 161));  // the outer corner (the real window manager check is the end-to-end test)
    Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(w->findChildren<QWidget*>().isEmpty());  // nothing else can take the focus
}

TEST_F(Window, TheThreeScreens) {
    Start();
    QImage before = Shot();
    EXPECT_EQ(before.pixel(128, 60), kStart);
    ExpectLabelBox(before, Form1->Label2, kStart);
    for (TLabel* hidden : {Form1->LBSCORE, Form1->LBtime, Form1->mondai, Form1->LBkotae, Form1->Label1})
        ExpectNotDrawn(before, hidden, kStart);

    StartPlay();
    // A question of the middle of play, its operands as wide as they come.
    Form1->mondai->SetCaption("49+49=");
    QImage during = Shot();
    EXPECT_EQ(during.pixel(128, 60), kPlay);
    // LBSCORE is shown empty: a white box one space wide and one line high.
    EXPECT_LT(Form1->LBSCORE->Width, 10);
    ExpectLabelBox(during, Form1->LBSCORE, kPlay);
    for (TLabel* shown : {Form1->LBtime, Form1->mondai, Form1->LBkotae, Form1->Label2})
        ExpectLabelBox(during, shown, kPlay);
    ExpectNotDrawn(during, Form1->Label1, kPlay);

    State().user.score = 7;
    Tick(61);
    QImage after = Shot();
    ExpectLabelBox(after, Form1->Label1, kPlay);
    ExpectLabelBox(after, Form1->mondai, kPlay);
    ExpectLabelBox(after, Form1->LBtime, kPlay);
    ExpectNotDrawn(after, Form1->LBSCORE, kPlay);
    ExpectNotDrawn(after, Form1->LBkotae, kPlay);
}

// The window was laid out for text of these sizes: each label's caption at design, measured
// in its own font, takes the room it was given.
TEST_F(Window, LabelsMeasureTheirDesignCaptionsAtTheirDesignedSizes) {
    Start();
    StartPlay();
    Form1->Label1->Show();
    const struct {
        TLabel* label;
        const char* caption;
        int width, height;
    } design[] = {
        {Form1->LBkotae, "0", 11, 20},          {Form1->mondai, "10+10=", 66, 20},
        {Form1->LBtime, "LBtime", 66, 20},      {Form1->LBSCORE, "LBSCORE", 94, 20},
        {Form1->Label1, "おしまい！", 136, 30}, {Form1->Label2, "ハイスコア", 54, 12},
    };
    for (const auto& d : design) {
        d.label->SetCaption(d.caption);
        EXPECT_NEAR(d.label->Width, d.width, 1) << d.caption;
        EXPECT_EQ(d.label->Height, d.height) << d.caption;
    }
    // Black text on white: every pixel of a box is a grey, and the darkest nearly black.
    QImage shot = Shot();
    for (const auto& d : design) {
        int darkest = 255;
        for (int y = d.label->Top; y < d.label->Top + d.label->Height; ++y)
            for (int x = d.label->Left; x < d.label->Left + d.label->Width; ++x) {
                const QRgb p = shot.pixel(x, y);
                ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << d.caption << " " << x << "," << y;
                darkest = std::min(darkest, qGray(p));
            }
        EXPECT_LT(darkest, 32) << d.caption;
    }
}

// In the middle of play both operands have two digits; the question's box must end before
// the answer's begins, or its white box covers the first digit typed.
TEST_F(Window, AQuestionOfTwoDigitOperandsEndsClearOfTheAnswer) {
    Start();
    StartPlay();
    for (int a = 0; a < 50; ++a)
        for (int b = 0; b < 50; ++b) {
            Form1->mondai->SetCaption(std::to_string(a) + "+" + std::to_string(b) + "=");
            ASSERT_LT(Form1->mondai->Left + Form1->mondai->Width, Form1->LBkotae->Left) << a << "+" << b;
        }
    Type("98");
    Form1->mondai->Hide();
    QImage alone = Shot();
    Form1->mondai->SetCaption("49+49=");
    Form1->mondai->Show();
    QImage together = Shot();
    const TLabel* answer = Form1->LBkotae;
    ASSERT_EQ(answer->Caption(), "98");
    // The answer is drawn whole: the same pixels with the question beside it as without.
    for (int y = answer->Top; y < answer->Top + answer->Height; ++y)
        for (int x = answer->Left; x < answer->Left + answer->Width; ++x)
            ASSERT_EQ(together.pixel(x, y), alone.pixel(x, y)) << x << "," << y;
    // Between the two boxes, the play picture.
    for (int x = Form1->mondai->Left + Form1->mondai->Width; x < answer->Left; ++x)
        EXPECT_EQ(together.pixel(x, answer->Top + 1), kPlay) << x;
}

TEST_F(Window, RightAlignedLabelsKeepTheirRightEdge) {
    WriteFile(savePath, "3\r\n7\r\n1\r\n");
    Start();
    int shortHigh = Form1->Label2->Width;
    EXPECT_EQ(Form1->Label2->Left + shortHigh, 254);
    StartPlay();
    EXPECT_EQ(Form1->LBtime->Left + Form1->LBtime->Width, 250);
    int twoDigits = Form1->LBtime->Width;
    Tick(51);
    EXPECT_EQ(Form1->LBtime->Caption(), "時間：9");
    EXPECT_EQ(Form1->LBtime->Left + Form1->LBtime->Width, 250);
    EXPECT_LT(Form1->LBtime->Width, twoDigits);
    ExpectLabelBox(Shot(), Form1->LBtime, kPlay);

    // A long high score grows to the left, past the client area's edge.
    Close();
    WriteFile(savePath, "3\r\n" + std::string(80, '9') + "\r\n1\r\n");
    Start();
    EXPECT_EQ(Form1->Label2->Left + Form1->Label2->Width, 254);
    EXPECT_LT(Form1->Label2->Left, 0);
    QImage shot = Shot();
    EXPECT_NE(shot.pixel(0, 245), kStart);  // covered up to the left edge
}

TEST_F(Window, AnAmpersandInTheHighScoreUnderlinesTheNextCharacter) {
    WriteFile(savePath, "3\r\n1&2\r\n1\r\n");
    Start();
    int marked = Form1->Label2->Width;
    QImage withMark = Shot().copy(Form1->Label2->Left, Form1->Label2->Top, marked, Form1->Label2->Height);
    Close();
    WriteFile(savePath, "3\r\n12\r\n1\r\n");
    Start();
    EXPECT_EQ(Form1->Label2->Width, marked);  // the "&" takes no room
    QImage plain = Shot().copy(Form1->Label2->Left, Form1->Label2->Top, marked, Form1->Label2->Height);
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) differing += plain.pixel(x, y) != withMark.pixel(x, y);
    EXPECT_GT(differing, 2);  // the underline
    // Only the line under the characters differs; their shapes are the same.
    for (int y = 0; y < plain.height() - 4; ++y)
        for (int x = 0; x < plain.width(); ++x) ASSERT_EQ(plain.pixel(x, y), withMark.pixel(x, y)) << x << "," << y;
}

TEST_F(Window, PicturesAreDrawnAtTheirOwnSizeFromTheCorner) {
    WriteFile(dir / "dat/stat.bmp", Bmp24(100, 50, 0xCC0000));
    Start();
    QImage small = Shot();
    EXPECT_EQ(small.pixel(0, 0), 0xFFCC0000);
    EXPECT_EQ(small.pixel(99, 49), 0xFFCC0000);
    EXPECT_EQ(small.pixel(100, 10), kFace);
    EXPECT_EQ(small.pixel(10, 50), kFace);

    Close();
    WriteFile(dir / "dat/stat.bmp", Bmp24(400, 300, 0x0000CC));
    Start();
    QImage large = Shot();
    EXPECT_EQ(large.size(), QSize(256, 257));
    EXPECT_EQ(large.pixel(255, 200), 0xFF0000CC);

    Close();
    WriteFile(dir / "dat/stat.bmp", "");  // an empty picture, and no failure
    Start();
    EXPECT_TRUE(startupBoxes.empty());
    EXPECT_EQ(Shot().pixel(30, 30), kFace);
}

TEST_F(Window, AFailedPlayPictureLeavesTheStartPictureOnScreen) {
    WriteFile(dir / "dat/numo.bmp", std::string(30, 'x'));
    Start();
    Boxes();
    Type("a");
    QImage shot = Shot();
    EXPECT_EQ(shot.pixel(128, 60), kStart);
    ExpectNotDrawn(shot, Form1->LBSCORE, kStart);
}

}  // namespace
