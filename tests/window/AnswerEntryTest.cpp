// The keys the window takes: the first starts play, then digits, Space, CR and Backspace make
// and judge the answer.
#include "GameFixture.h"

namespace {

using AnswerEntry = GameTest;

// Each candidate key gets a freshly started window, because a key is the first one only once per
// start. Whichever it is, starting play uses it up: '7' leaves the answer empty, and '\r' or Space
// judges nothing and draws no new question.
TEST_F(AnswerEntry, TheFirstCharacterOnlyStartsPlay) {
    for (char first : {'7', '\r', ' ', '\b', 'x'}) {
        Close();
        Start();
        // Operands and caption are noted before the key, so that a question drawn again at the
        // start of play would show as a difference.
        int a = State().numA, b = State().numB;
        std::string question = Form1->mondai->Caption();
        Type(std::string(1, first));
        EXPECT_TRUE(State().started);
        EXPECT_EQ(State().user.time, 60);
        EXPECT_EQ(State().user.kotae, "") << first;
        EXPECT_EQ(State().user.score, 0);
        EXPECT_EQ(State().numA, a);
        EXPECT_EQ(State().numB, b);
        EXPECT_EQ(Form1->mondai->Caption(), question);
        EXPECT_EQ(Form1->LBtime->Caption(), "時間：60");
        EXPECT_EQ(Form1->LBkotae->Caption(), "");
        EXPECT_EQ(Form1->LBSCORE->Caption(), "");
        for (TLabel* shown : {Form1->LBSCORE, Form1->LBtime, Form1->LBkotae, Form1->mondai})
            EXPECT_TRUE(shown->Visible());
        EXPECT_TRUE(Form1->Timer1->Enabled());
    }
}

// The music starts once the play screen is up and the countdown shows 60, and before the
// timer runs.
TEST_F(AnswerEntry, TheMusicStartsAfterThePlayScreenAndBeforeTheTimer) {
    Start();
    // Without this flag the test would pass even if the awaited music call never came, as the
    // checks run only inside the callback.
    bool played = false;
    // The callback runs at the moment of each music call, so its checks see the window as it
    // stands right then, not after the key has been fully handled.
    WatchMusicCalls([&](const std::string& call) {
        if (call != "GGSPlay(2,1,0)") return;
        played = true;
        EXPECT_EQ(State().user.time, 60);
        for (TLabel* label : {Form1->LBSCORE, Form1->LBtime, Form1->LBkotae, Form1->mondai})
            EXPECT_TRUE(label->Visible()) << label->Caption();
        EXPECT_EQ(Form1->LBtime->Caption(), "時間：60");
        EXPECT_FALSE(Form1->Timer1->Enabled());
        const TBitmapData* picture = Form1->pic->Picture->Graphic();
        // A failed ASSERT leaves only the lambda, which is enough here: it keeps the next check
        // from reading through a null picture.
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Pixels.at(0), 0xFF22AA44u);  // the play picture
    });
    Type("a");
    EXPECT_TRUE(played);
    // The timer was still off inside the callback, so the two checks together place its start
    // after the music call.
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Timer1->Interval, 1000u);
}

TEST_F(AnswerEntry, DigitsSubmitAndBackspaceWhilePlaying) {
    Start();
    StartPlay();
    // Operands are set by hand, so the right sum is known whatever question was drawn.
    State().numA = 3;
    State().numB = 4;
    Type("12");
    EXPECT_EQ(State().user.kotae, "12");
    EXPECT_EQ(Form1->LBkotae->Caption(), "12");
    Type("\b");
    EXPECT_EQ(State().user.kotae, "");  // the whole answer, not its last digit
    EXPECT_EQ(Form1->LBkotae->Caption(), "");
    // Had Backspace taken only the last digit, this would submit "17" and score nothing.
    Type("7\r");
    EXPECT_EQ(State().user.score, 1);
    EXPECT_EQ(Form1->LBSCORE->Caption(), "IQ：1");
    EXPECT_EQ(State().user.kotae, "");
    EXPECT_EQ(Form1->LBkotae->Caption(), "");
    // A submit draws the next question, so the operands are set again. Here Space submits in place
    // of CR, and 0+0 takes the score from 1 to 2.
    State().numA = 0;
    State().numB = 0;
    Type("0 ");
    EXPECT_EQ(State().user.score, 2);
    EXPECT_EQ(Form1->LBSCORE->Caption(), "IQ：2");
}

// Only digits, Space, CR and Backspace do anything; every other character leaves the
// answer as it stands.
TEST_F(AnswerEntry, OtherCharactersLeaveTheAnswerAsItIs) {
    Start();
    StartPlay();
    for (char other : {'x', '-', '!', '\n', '\t', '\x1b', '\x7f', '\0', '\x82', '\xff'}) {
        // The cast goes through unsigned char so that '\xff' is traced as 255, not as -1 where
        // char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(other)));
        // Backspace first clears what the previous round left; without it the second round would
        // start from "1212".
        Type("\b12");
        const std::string question = Form1->mondai->Caption();
        // The length is given because '\0' as a C string would send nothing.
        Type(std::string(1, other));
        EXPECT_EQ(State().user.kotae, "12");
        EXPECT_EQ(Form1->LBkotae->Caption(), "12");
        EXPECT_EQ(Form1->mondai->Caption(), question);
    }
}

// One submit: a and b replace the drawn operands, typed is sent followed by CR, and scores tells
// whether the score must rise by one.
struct MatchCase {
    int a, b;
    const char* typed;
    bool scores;
};

// The answer is compared as text, not as a number: 3+4 refuses "07" and 0+0 refuses "00" and an
// empty answer. The match must be whole as well, so 12+0 refuses "120" and 5+5 refuses "1".
TEST_F(AnswerEntry, AnAnswerMatchesOnlyTheExactDecimalSum) {
    const std::vector<MatchCase> cases = {
        {3, 4, "07", false}, {3, 4, "7", true},    {3, 4, "", false},   {0, 0, "0", true},     {0, 0, "", false},
        {0, 0, "00", false}, {49, 49, "98", true}, {12, 0, "12", true}, {12, 0, "120", false}, {5, 5, "1", false},
    };
    Start();
    StartPlay();
    // The cases share one play and none clears the answer itself. That "7" scores right after "07"
    // therefore also shows that a wrong submit empties the answer; otherwise "077" would be
    // judged.
    for (const MatchCase& c : cases) {
        State().numA = c.a;
        State().numB = c.b;
        SCOPED_TRACE(std::to_string(c.a) + "+" + std::to_string(c.b) + " answered '" + c.typed + "'");
        const int before = State().user.score;
        const std::string shown = Form1->LBSCORE->Caption();  // empty until the first right answer
        Type(std::string(c.typed) + "\r");
        EXPECT_EQ(State().user.score, before + (c.scores ? 1 : 0));
        // A wrong answer must not touch the caption: after the first case it is still empty, not
        // "IQ：0", and the second case makes it "IQ：1".
        EXPECT_EQ(Form1->LBSCORE->Caption(), c.scores ? "IQ：" + std::to_string(State().user.score) : shown);
    }
}

// Screen and operands are made to disagree: the caption asks for 20, the operands for 4. Only "4"
// may score.
TEST_F(AnswerEntry, AnswersAreJudgedAgainstTheOperandsNotTheScreen) {
    Start();
    StartPlay();
    State().numA = 2;
    State().numB = 2;
    Form1->mondai->SetCaption("10+10=");
    Type("20\r");
    EXPECT_EQ(State().user.score, 0);
    // A wrong submit also moves on to a new question, so the operands have to be put back before
    // the second try.
    State().numA = 2;
    State().numB = 2;
    Type("4\r");
    EXPECT_EQ(State().user.score, 1);
}

TEST_F(AnswerEntry, NothingChangesAfterTheEnd) {
    Start();
    StartPlay();
    Type("12");
    State().finished = true;
    std::string question = Form1->mondai->Caption();
    // A digit, both submit keys and Backspace: if the digit were taken the answer would become
    // "123", and a submit or Backspace would empty it.
    Type("3\r \b");
    EXPECT_EQ(State().user.kotae, "12");
    EXPECT_EQ(State().user.score, 0);
    EXPECT_EQ(Form1->LBkotae->Caption(), "12");
    EXPECT_EQ(Form1->mondai->Caption(), question);
}

// The keys share one window, since none of them may start play. Alt+7 belongs here too: with Alt
// held, a digit key counts as no character.
TEST_F(AnswerEntry, KeysThatTypeNoCharacterDoNotStartPlay) {
    Start();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (Key k :
         {Key{Qt::Key_Tab, Qt::NoModifier}, Key{Qt::Key_Left, Qt::NoModifier}, Key{Qt::Key_Down, Qt::NoModifier},
          Key{Qt::Key_F1, Qt::NoModifier}, Key{Qt::Key_Shift, Qt::ShiftModifier},
          Key{Qt::Key_Control, Qt::ControlModifier}, Key{Qt::Key_Alt, Qt::AltModifier}, Key{Qt::Key_7, Qt::AltModifier},
          Key{Qt::Key_Y, Qt::AltModifier}}) {
        QTest::keyClick(Window(), k.key, k.modifiers);
        EXPECT_FALSE(State().started) << k.key;
    }
    // Emptiness is checked first because back() needs an element.
    EXPECT_TRUE(MusicCalls().empty() || MusicCalls().back() != "GGSPlay(2,1,0)");
}

// A held key repeats as the desktop sends it: a press, then a release and a press marked
// as repeats for every repetition; each repetition is one more character.
TEST_F(AnswerEntry, AHeldKeySendsOneCharacterPerRepetition) {
    Start();
    StartPlay();
    // Sends one plain press and then a marked release and press per repetition, so n repetitions
    // make n + 1 characters: 3 give "7777". The last argument of each event is the repeat mark.
    // sendEvent returns only after delivery, so the events can live on the stack.
    auto hold = [&](Qt::Key key, const QString& text, int repetitions) {
        QKeyEvent first(QEvent::KeyPress, key, Qt::NoModifier, text, false);
        QApplication::sendEvent(Window(), &first);
        for (int i = 0; i < repetitions; ++i) {
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text, true);
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text, true);
            QApplication::sendEvent(Window(), &up);
            QApplication::sendEvent(Window(), &down);
        }
        QKeyEvent last(QEvent::KeyRelease, key, Qt::NoModifier, text, false);
        QApplication::sendEvent(Window(), &last);
    };
    hold(Qt::Key_7, "7", 3);
    EXPECT_EQ(State().user.kotae, "7777");
    EXPECT_EQ(Form1->LBkotae->Caption(), "7777");
    // Enter held: the first submits the answer, each repetition passes over a question.
    // Five submits draw five questions: the one on screen is the fifth a source seeded
    // alike draws.
    State().numA = 7770;
    // 7770 + 7 = 7777 makes the held digits the right answer. The later submits find the answer
    // empty, which matches no sum, so the score stays at 1 whatever is drawn.
    State().numB = 7;
    // Both sources are seeded only now, so draws made when play started do not count.
    Form1->random.RandSeed(5);
    quiz::RandomSource same;
    same.RandSeed(5);
    std::vector<std::pair<int, int>> drawn;
    for (int i = 0; i < 5; ++i) {
        // The first operand is drawn in a statement of its own because C++ does not fix the order
        // in which arguments are evaluated; two draws inside one call could swap the pair.
        const int a = same.Random(10);
        drawn.emplace_back(a, same.Random(10));
    }
    // If an earlier question equalled the fifth, fewer submits could pass for five, so such a seed
    // stops the test.
    for (int i = 0; i < 4; ++i) ASSERT_NE(drawn[i], drawn[4]) << "a seed whose questions tell the count";
    hold(Qt::Key_Return, "\r", 4);
    EXPECT_EQ(State().user.score, 1);
    EXPECT_EQ(State().user.kotae, "");
    EXPECT_EQ(std::make_pair(State().numA, State().numB), drawn[4]);
}

TEST_F(AnswerEntry, KeypadDigitsAndKeypadEnterPlayLikeTheMainBlock) {
    Start();
    // This digit only starts play: the answer below is "42", not "542".
    QTest::keyClick(Window(), Qt::Key_5, Qt::KeypadModifier);
    ASSERT_TRUE(State().started);
    // Play was started by a plain key here, so the running timer is stopped to keep real ticks out
    // of the checks.
    Form1->Timer1->SetEnabled(false);
    State().numA = 30;
    State().numB = 12;
    QTest::keyClick(Window(), Qt::Key_4, Qt::KeypadModifier);
    QTest::keyClick(Window(), Qt::Key_2);
    EXPECT_EQ(State().user.kotae, "42");
    // Qt::Key_Enter is the keypad's key; the main block's is Qt::Key_Return, used in the test
    // above.
    QTest::keyClick(Window(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(State().user.score, 1);
    State().numA = 1;
    State().numB = 1;
    QTest::keyClick(Window(), Qt::Key_2);
    QTest::keyClick(Window(), Qt::Key_Space);
    EXPECT_EQ(State().user.score, 2);
    // A full-width digit from an input method is two bytes, neither a digit.
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QString::fromUtf8(u8"２"));
    // Input methods hand over text in an event of their own instead of key presses, so this way in
    // is tried separately.
    QApplication::sendEvent(Window(), &commit);
    EXPECT_EQ(State().user.kotae, "");
}

}  // namespace
