// The questionnaire, the reply box, the error box and the dispatch point that shows it.
#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdlib>

#include "Boxes.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Text.h"

namespace {

// Narrow literals here are CP932 while the boxes hold QStrings, so the text goes through UTF-8
// before the two are compared.
QString Qt8(const std::string& cp932) { return QString::fromStdString(forms::Cp932ToUtf8(cp932)); }

struct AnswerCase {
    const char* name;
    BoxDriver::Action action;
    TModalResult expected;
};

TEST(Questionnaire, EachWayOfAnsweringGivesItsResult) {
    const std::vector<AnswerCase> cases = {
        {"enter presses the default yes", PressKey(Qt::Key_Return), mrYes},
        {"keypad enter", PressKey(Qt::Key_Enter, Qt::KeypadModifier), mrYes},
        {"y", PressKey(Qt::Key_Y), mrYes},
        {"shift y", PressKey(Qt::Key_Y, Qt::ShiftModifier), mrYes},
        {"alt y", PressKey(Qt::Key_Y, Qt::AltModifier), mrYes},
        {"n", PressKey(Qt::Key_N), mrNo},
        {"alt n", PressKey(Qt::Key_N, Qt::AltModifier), mrNo},
        {"escape means no", PressKey(Qt::Key_Escape), mrNo},
        {"close box means neither", CloseBox(), mrNone},
        {"tab to no, then enter",
         [](QWidget* box) {
             // The focus widget is asked for again before the second key: Tab has moved the focus
             // from yes to no, and Return must go to the button that now holds it.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             (void)box;
         },
         mrNo},
    };
    TApplication app;
    app.SetTitle("ぬも");
    for (const AnswerCase& c : cases) {
        // Made before the call, since MessageDlg returns only once its box is closed and the
        // action must already be waiting.
        BoxDriver driver({c.action});
        EXPECT_EQ(MessageDlg("計算すき？", {mbYes, mbNo}), c.expected) << c.name;
        ASSERT_EQ(driver.Seen().size(), 1u) << c.name;
    }
}

TEST(Questionnaire, LooksAsThePlayerExpects) {
    TApplication app;
    app.SetTitle("ぬも");
    BoxDriver driver({PressKey(Qt::Key_Escape)});
    MessageDlg("計算すき？", {mbYes, mbNo});
    ASSERT_EQ(driver.Seen().size(), 1u);
    const SeenBox& box = driver.Seen()[0];
    EXPECT_EQ(box.title, QString::fromUtf8(u8"ぬも"));
    EXPECT_EQ(box.text, QString::fromUtf8(u8"計算すき？"));
    EXPECT_EQ(box.buttons, (QStringList{QString::fromUtf8(u8"はい(&Y)"), QString::fromUtf8(u8"いいえ(&N)")}));
    EXPECT_FALSE(box.stopIcon);
}

// With one button, Escape and the close box give mrOk too, where the questionnaire gives mrNo and
// mrNone.
TEST(ReplyBox, HasOneOkAndEveryWayOfClosingIt) {
    TApplication app;
    app.SetTitle("ぬも");
    for (BoxDriver::Action action : {PressKey(Qt::Key_Return), PressKey(Qt::Key_Escape), CloseBox()}) {
        BoxDriver driver({action});
        EXPECT_EQ(MessageDlg("そうだよね！", {mbOK}), mrOk);
        ASSERT_EQ(driver.Seen().size(), 1u);
        EXPECT_EQ(driver.Seen()[0].text, QString::fromUtf8(u8"そうだよね！"));
        EXPECT_EQ(driver.Seen()[0].buttons, QStringList{"OK"});
        EXPECT_FALSE(driver.Seen()[0].stopIcon);
    }
}

// Y and N mean nothing to a box with one OK: it stays open until OK is pressed.
TEST(ReplyBox, IgnoresYAndN) {
    TApplication app;
    // Starts false so that the test fails if the action never runs.
    bool stayedOpen = false;
    BoxDriver driver({[&](QWidget* box) {
        stayedOpen = true;
        for (Qt::Key key : {Qt::Key_Y, Qt::Key_N}) {
            for (Qt::KeyboardModifiers modifiers :
                 {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
                PressKey(key, modifiers)(box);
                stayedOpen = stayedOpen && box->isVisible();
            }
        }
        // Ends the box: the keys before it leave it open, and MessageDlg would go on waiting.
        PressKey(Qt::Key_Return)(box);
    }});
    EXPECT_EQ(MessageDlg("そうだよね！", {mbOK}), mrOk);
    EXPECT_TRUE(stayedOpen);
}

struct PlaceCase {
    const char* what;
    std::string text;
    // An initializer_list refers to its elements without owning them. The braces in the cases
    // array keep them alive as long as that array; a PlaceCase copied out to live longer would
    // dangle.
    std::initializer_list<TMsgDlgBtn> buttons;
    bool wraps;
};

// Both boxes sit in the middle of the screen; a text wider than half the screen wraps.
TEST(MessageDlg, IsCentredOnTheScreenAndWrapsOnlyALongText) {
    TApplication app;
    // The 400 letters have no space between them, so wrapping has to break inside the run.
    const std::string longText = "計算すき？" + std::string(400, 'w');
    const PlaceCase cases[] = {
        {"questionnaire", "計算すき？", {mbYes, mbNo}, false},
        {"reply box", "計算大嫌い！", {mbOK}, false},
        {"long text", longText, {mbOK}, true},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Set by the unwrapped cases and compared with by the wrapped one, which must therefore come
    // after them; against 0 its height check would prove nothing.
    int oneLine = 0;  // the height of a box whose text is one line
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        QRect frame;
        BoxDriver driver({[&](QWidget* box) {
            frame = box->frameGeometry();
            box->close();
        }});
        MessageDlg(c.text, c.buttons);
        ASSERT_FALSE(frame.isNull());
        // QRect centres are whole pixels, hence the tolerance of 1. On a screen 800 wide starting
        // at 0 the centre is 399, and a box 301 wide placed at 250 has its centre at 400.
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
        if (c.wraps) {
            EXPECT_LE(frame.width(), screen.width() / 2 + 40);  // the text's half, and the margins
            EXPECT_GT(frame.height(), oneLine);
        } else {
            EXPECT_LT(frame.width(), screen.width() / 2);
            oneLine = frame.height();
        }
    }
}

// The full stop is 0x2E: "-" (0x2D) and "!" (0x21) sort before it and gain nothing, "/" (0x2F) and
// "0" (0x30) gain a stop. Bytes must compare as unsigned: ん is 0x82 0xF1 in CP932, and 0xF1 taken
// as a signed char would be negative and lose its stop.
TEST(ErrorBox, AppendsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"abc", "abc."},
        {"abc.", "abc."}, {"abc!", "abc!"},
        {"abc-", "abc-"}, {"abc/", "abc/."},
        {"a0", "a0."},    {"a ", "a "},
        {"a\n", "a\n"},   {"ファイル .\\dat\\sav.dat は開けません", "ファイル .\\dat\\sav.dat は開けません."},
        {"ソ", "ソ."},  // trail byte 0x5C
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

// The launcher's messages name the player's folders, whose names need not have a CP932
// form: they reach the box as UTF-8 and are shown whole, in the game's error box.
TEST(ErrorBox, ShowsAnOutsideUtf8TextWholeInTheGamesOwnBox) {
    // No case gains a full stop, not even those ending in a letter, where ErrorBoxText would add
    // one. Each byte that is not UTF-8 shows as one U+FFFD.
    const std::vector<std::pair<std::string, QString>> cases = {
        {"cannot make or write the game folder \"/home/p/.local/share/numo\"",
         QStringLiteral("cannot make or write the game folder \"/home/p/.local/share/numo\"")},
        {u8"/home/Zoë/한국어/🎲/numo", QString::fromUtf8(u8"/home/Zoë/한국어/🎲/numo")},
        {u8"ゲーム\\フォルダ ends in a letter", QString::fromUtf8(u8"ゲーム\\フォルダ ends in a letter")},
        {"two\nlines", QStringLiteral("two\nlines")},
        {"not UTF-8: \xff\xfe.", QString::fromUtf8(u8"not UTF-8: \uFFFD\uFFFD.")},
        {"", QString()},
    };
    TApplication app;
    app.SetTitle("ぬも");
    BoxDriver driver;
    ShowErrorBox("x");
    ASSERT_EQ(driver.Seen().size(), 1u);
    // A copy, not a reference: the loop below adds boxes to Seen(), which could move the earlier
    // entries.
    const SeenBox game = driver.Seen()[0];
    for (const auto& [text, shown] : cases) {
        size_t before = driver.Seen().size();
        ShowErrorBoxUtf8(text);
        ASSERT_EQ(driver.Seen().size(), before + 1) << text;
        const SeenBox& box = driver.Seen().back();
        EXPECT_EQ(box.text, shown) << text;
        EXPECT_EQ(box.title, QString::fromUtf8(u8"ぬも")) << text;
        EXPECT_EQ(box.title, game.title) << text;
        EXPECT_TRUE(box.stopIcon) << text;
        EXPECT_EQ(box.buttons, game.buttons) << text;
    }
}

TEST(Dispatch, ShowsAFailingHandlersMessageInTheErrorBoxAndGoesOn) {
    TApplication app;
    app.SetTitle("ぬも");
    BoxDriver driver;
    bool before = false, after = false, next = false;
    Dispatch([&] {
        before = true;
        throw Exception("ファイル .\\dat\\stat.bmp は開けません");
        after = true;
    });
    // Reached only if the exception did not escape the first Dispatch. It succeeds, so the count
    // of boxes stays at one.
    Dispatch([&] { next = true; });
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_TRUE(next);
    ASSERT_EQ(driver.Seen().size(), 1u);
    const SeenBox& box = driver.Seen()[0];
    EXPECT_EQ(box.title, QString::fromUtf8(u8"ぬも"));
    EXPECT_EQ(box.text, Qt8("ファイル .\\dat\\stat.bmp は開けません."));
    EXPECT_TRUE(box.stopIcon);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
}

TEST(Dispatch, CatchesEveryKindOfFailure) {
    TApplication app;
    BoxDriver driver;
    Dispatch([] { throw std::runtime_error("plain"); });
    Dispatch([] { throw 42; });
    // bad_alloc is itself a std::exception, so it has to be told apart before the general case, or
    // the box would show its what() text as it does for "plain".
    Dispatch([] { throw std::bad_alloc(); });
    ASSERT_EQ(driver.Seen().size(), 3u);
    EXPECT_EQ(driver.Seen()[0].text, "plain.");
    // What is no exception of ours has a message of the game's own, completed like any.
    EXPECT_EQ(driver.Seen()[1].text, QString::fromUtf8(u8"不明なエラーが発生しました."));
    EXPECT_EQ(driver.Seen()[2].text, QString::fromUtf8(u8"メモリが不足しています."));
    for (const SeenBox& box : driver.Seen()) EXPECT_TRUE(box.stopIcon);
}

TEST(Dispatch, TimerTicksGoOnWhileAnErrorBoxIsOpen) {
    TApplication app;
    TTimer timer(nullptr);
    timer.Interval = 10;
    int ticks = 0;
    bool failed = false;
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        if (!failed) {
            // Set before the throw, because later ticks arrive while the box is still open and
            // would otherwise throw again and open more boxes.
            failed = true;
            throw Exception("boom");
        }
    };
    // The box stays open until a few more ticks have come through its own loop.
    BoxDriver driver({[&](QWidget* box) {
        // The failing tick was number 1, so reaching 4 takes three more, all delivered while this
        // box is open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 4; }, 2000));
        box->close();
    }});
    timer.SetEnabled(true);
    // This wait contains the action's own wait of up to 2000 ms, so its limit is longer. The fifth
    // tick is one more than the action waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.Seen().size() == 1 && ticks >= 5; }, 3000));
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(driver.Seen().size(), 1u);
}

}  // namespace
