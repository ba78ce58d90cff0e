// Keys as Qt reports them, and the bytes the game's key handler receives for them.
#include <gtest/gtest.h>
#include <QInputMethodEvent>
#include <QTest>

#include "forms/Forms.h"
#include "forms/QtAccess.h"

namespace {

// Records what reaches OnKeyPress, one char per call in order of arrival, so a test can compare a
// whole run of keys with one string.
class KeyForm : public TForm {
public:
    explicit KeyForm(TComponent* owner) : TForm(owner) {}
    std::string received;

protected:
    void CreateComponents() override {
        ClientWidth = 100;
        ClientHeight = 100;
        KeyPreview = true;
        OnKeyPress = [this](TObject*, char& key) { received += key; };
    }
};

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;  // what Qt reports as the key's text
    // Code page 932 bytes, while text is UTF-8. Empty means the handler must not be called at all:
    // even a call with a zero byte would lengthen received.
    std::string expected;
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, GiveTheGameItsCharacters) {
    TApplication app;
    KeyForm* form = nullptr;
    app.CreateForm(form);
    QWidget* widget = forms::FormWidget(*form);
    const KeyCase& c = GetParam();
    // Built by hand so that a case can pair a key and modifiers with exactly the text it names,
    // such as Alt+Y with "y". sendEvent delivers before it returns, so received is complete at the
    // check.
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
    QApplication::sendEvent(widget, &event);
    EXPECT_EQ(form->received, c.expected) << c.name;
}

// The text matters more than the key: Ctrl+H with "\b" arrives as a backspace. Tab and delete
// characters are dropped even though they come with text, and so is text typed with Alt held. A
// full-width zero becomes two bytes, 82 then 4f; a character with no code page 932 form becomes a
// single "?".
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(KeyCase{"digit", Qt::Key_7, Qt::NoModifier, "7", "7"},
                      KeyCase{"keypad digit", Qt::Key_7, Qt::KeypadModifier, "7", "7"},
                      KeyCase{"keypad zero", Qt::Key_0, Qt::KeypadModifier, "0", "0"},
                      KeyCase{"return", Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
                      KeyCase{"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
                      KeyCase{"space", Qt::Key_Space, Qt::NoModifier, " ", " "},
                      KeyCase{"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", "\b"},
                      KeyCase{"letter", Qt::Key_A, Qt::NoModifier, "a", "a"},
                      KeyCase{"shifted digit", Qt::Key_Exclam, Qt::ShiftModifier, "!", "!"},
                      KeyCase{"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
                      KeyCase{"tab with its text", Qt::Key_Tab, Qt::NoModifier, "\t", ""},
                      KeyCase{"shift tab", Qt::Key_Backtab, Qt::ShiftModifier, "", ""},
                      KeyCase{"ctrl i is a tab", Qt::Key_I, Qt::ControlModifier, "\t", ""},
                      KeyCase{"delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", ""},
                      KeyCase{"left arrow", Qt::Key_Left, Qt::NoModifier, "", ""},
                      KeyCase{"f1", Qt::Key_F1, Qt::NoModifier, "", ""},
                      KeyCase{"shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", ""},
                      KeyCase{"ctrl alone", Qt::Key_Control, Qt::ControlModifier, "", ""},
                      KeyCase{"alt alone", Qt::Key_Alt, Qt::AltModifier, "", ""},
                      KeyCase{"alt with digit", Qt::Key_7, Qt::AltModifier, "7", ""},
                      KeyCase{"alt y reported as y", Qt::Key_Y, Qt::AltModifier, "y", ""},
                      KeyCase{"ctrl h is backspace", Qt::Key_H, Qt::ControlModifier, "\b", "\b"},
                      KeyCase{"ctrl m is enter", Qt::Key_M, Qt::ControlModifier, "\r", "\r"},
                      KeyCase{"full-width digit", Qt::Key_unknown, Qt::NoModifier, u8"０", "\x82\x4f"},
                      KeyCase{"character outside code page 932", Qt::Key_unknown, Qt::NoModifier, u8"😀", "?"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        // GoogleTest takes only letters, digits and underscores here, and each name must be
        // unique, so case names must still differ after the replacement: "ctrl h is backspace"
        // becomes "ctrl_h_is_backspace".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Here QTest makes up the events and their text. Each click is a press and a release, so a handler
// called on release as well would double the characters.
TEST(Keys, QTestKeyClicksReachTheHandlerOneCallPerCharacter) {
    TApplication app;
    KeyForm* form = nullptr;
    app.CreateForm(form);
    QWidget* widget = forms::FormWidget(*form);
    QTest::keyClicks(widget, "12 3");
    QTest::keyClick(widget, Qt::Key_Tab);
    QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(widget, Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(widget, Qt::Key_F1);
    QTest::keyClick(widget, Qt::Key_7, Qt::AltModifier);
    // Four characters from "12 3", then "\r" from keypad Enter and "5" from the keypad; Tab, F1
    // and Alt+7 add nothing.
    EXPECT_EQ(form->received, "12 3\r5");
}

TEST(Keys, InputMethodCommitsArriveAsSingleBytesInOrder) {
    TApplication app;
    KeyForm* form = nullptr;
    app.CreateForm(form);
    std::vector<char> calls;
    // Takes the place of the form's own handler; each element is one call.
    form->OnKeyPress = [&](TObject*, char& key) { calls.push_back(key); };
    // The preedit text is empty, so the commit string is the only text the event carries.
    QInputMethodEvent event(QString(), {});
    event.setCommitString(QString::fromUtf8(u8"１2あ"));
    QApplication::sendEvent(forms::FormWidget(*form), &event);
    // The full-width one gives 82 50, the plain 2 a single byte, and the kana 82 a0: five calls
    // for three characters, lead byte before trail byte.
    std::vector<char> expected = {'\x82', '\x50', '2', '\x82', '\xa0'};
    EXPECT_EQ(calls, expected);
}

}  // namespace
