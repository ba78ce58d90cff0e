// What a typed character does to the play.
#include <gtest/gtest.h>

#include "quiz/AnswerEntry.h"

namespace {

// The first call sets started and returns true; with the flag set, further calls return false and
// change nothing, so the 60 seconds are not given out again.
TEST(AnswerEntry, OnlyTheFirstCharacterOfTheRunStartsPlay) {
    quiz::PlayState play;
    EXPECT_TRUE(quiz::StartsPlay(play));
    EXPECT_TRUE(play.started);
    EXPECT_EQ(play.user.time, 0);  // the countdown is a later step of the start
    quiz::StartCountdown(play);
    EXPECT_EQ(play.user.time, 60);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(quiz::StartsPlay(play));
    EXPECT_TRUE(play.started);
    EXPECT_EQ(play.user.time, 60);
    EXPECT_EQ(play.user.kotae, "");
    EXPECT_EQ(play.user.score, 0);
}

// Every byte a character message can carry, in exactly one class or in none.
TEST(AnswerEntry, OnlyDigitsSpaceCarriageReturnAndBackspaceDoAnything) {
    for (int code = 0; code < 256; ++code) {
        // Where char is signed, codes 128 to 255 become negative here, so the three checks have to
        // answer false for negative values as well.
        const char key = static_cast<char>(code);
        SCOPED_TRACE(code);
        EXPECT_EQ(quiz::IsDigit(key), code >= '0' && code <= '9');
        EXPECT_EQ(quiz::IsSubmit(key), code == 32 || code == 13);
        EXPECT_EQ(quiz::IsClear(key), code == 8);
    }
}

TEST(AnswerEntry, DigitsAddUpAndBackspaceClearsTheWholeAnswer) {
    quiz::PlayState play;
    for (char digit : std::string("1209")) quiz::AddDigit(play, digit);
    EXPECT_EQ(play.user.kotae, "1209");
    quiz::ClearAnswer(play);
    EXPECT_EQ(play.user.kotae, "");
    std::string longOne(500, '7');  // no length limit
    for (char digit : longOne) quiz::AddDigit(play, digit);
    EXPECT_EQ(play.user.kotae, longOne);
}

// Operands, the typed text, and whether Judge has to accept it as their sum.
struct MatchCase {
    int a, b;
    const char* typed;
    bool scores;
};

// The texts are compared, not their values: "07" is worth 7 but does not answer 3 + 4, and "00"
// does not answer 0 + 0.
TEST(AnswerEntry, AnAnswerMatchesOnlyTheExactDecimalSum) {
    const MatchCase cases[] = {
        {3, 4, "07", false},   {3, 4, "7", true},   {3, 4, "", false},    {0, 0, "0", true},
        {0, 0, "", false},     {0, 0, "00", false}, {49, 49, "98", true}, {12, 0, "12", true},
        {12, 0, "120", false}, {5, 5, "1", false},  {5, 5, "10", true},   {9, 9, "81", false},
    };
    // One play serves all the cases, so the score builds up to 5 over the five right answers. Each
    // case is therefore measured against the score just before it.
    quiz::PlayState play;
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "+" + std::to_string(c.b) + " answered '" + c.typed + "'");
        play.numA = c.a;
        play.numB = c.b;
        play.user.kotae = c.typed;
        const int before = play.user.score;
        EXPECT_EQ(quiz::Judge(play), c.scores);
        EXPECT_EQ(play.user.score, before + (c.scores ? 1 : 0));
        EXPECT_EQ(play.user.kotae, c.typed);  // the question maker throws it away, not the judge
    }
}

}  // namespace
