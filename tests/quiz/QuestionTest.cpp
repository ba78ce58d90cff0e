// The question maker.
#include <gtest/gtest.h>

#include <algorithm>

#include "quiz/Question.h"

namespace {

TEST(Question, TheBoundFollowsTheElevenBandsWithTiesToEven) {
    // Seconds left -> bound, one entry per band edge and every tie.
    std::vector<int> expected(61);
    for (int t = 0; t <= 60; ++t) {
        // r is t / 6 rounded to the nearest whole number, a tie going to the even one. For t = 15,
        // 2.5 becomes 2 and the bound is 50 - 8 = 42; for t = 57, 9.5 becomes 10 and the bound is
        // 10.
        int r = t <= 3    ? 0
                : t <= 8  ? 1
                : t <= 15 ? 2
                : t <= 20 ? 3
                : t <= 27 ? 4
                : t <= 32 ? 5
                : t <= 39 ? 6
                : t <= 44 ? 7
                : t <= 51 ? 8
                : t <= 56 ? 9
                          : 10;
        expected[t] = 50 - 4 * r;
    }
    for (int t = 0; t <= 60; ++t) EXPECT_EQ(quiz::OperandBound(t), expected[t]) << "t = " << t;
    EXPECT_EQ(quiz::OperandBound(51), 18);
    EXPECT_EQ(quiz::OperandBound(3), 50);
    EXPECT_EQ(quiz::OperandBound(15), 42);
    EXPECT_EQ(quiz::OperandBound(57), 10);
}

// Both ends of a few bands: every draw reaches 0 and bound - 1 and never goes past it.
TEST(Question, OperandsAreDrawnBelowTheBoundForTheSecondsLeft) {
    const struct { int secondsLeft, bound; } bands[] = {{60, 10}, {51, 18}, {15, 42}, {3, 50}, {0, 50}};
    quiz::RandomSource random;
    random.Randomize();
    for (const auto& band : bands) {
        SCOPED_TRACE("seconds left " + std::to_string(band.secondsLeft));
        quiz::PlayState play;
        play.user.time = band.secondsLeft;
        // The lows start above and the highs below anything that can be drawn, so the first draw
        // replaces all four.
        int lowA = 99, highA = -1, lowB = 99, highB = -1;
        // Enough draws to reach both ends: with even draws at the widest bound, 50, the chance of
        // missing a given value is (49/50)^2000, less than 1 in 10^17.
        for (int i = 0; i < 2000; ++i) {
            quiz::DrawOperands(play, random);
            lowA = std::min(lowA, play.numA);
            highA = std::max(highA, play.numA);
            lowB = std::min(lowB, play.numB);
            highB = std::max(highB, play.numB);
        }
        EXPECT_EQ(lowA, 0);
        EXPECT_EQ(highA, band.bound - 1);
        EXPECT_EQ(lowB, 0);
        EXPECT_EQ(highB, band.bound - 1);
        EXPECT_EQ(play.user.time, band.secondsLeft);  // drawing takes no time off
    }
}

TEST(Question, TheFirstOperandIsDrawnFirst) {
    quiz::PlayState play;
    quiz::RandomSource random, same;
    int different = 0;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        random.RandSeed(seed);
        quiz::DrawOperands(play, random);
        same.RandSeed(seed);
        // The same seed replays the draws DrawOperands made. The bound here has to be 50 because a
        // new play has 0 seconds left, and OperandBound(0) is 50; another bound would give other
        // numbers.
        const int first = same.Random(50), second = same.Random(50);
        EXPECT_EQ(play.numA, first) << "seed " << seed;
        EXPECT_EQ(play.numB, second) << "seed " << seed;
        different += first != second;
    }
    EXPECT_GT(different, 0);  // or the order could not show
}

TEST(Question, ShowsTheOperandsAndThrowsAwayTheAnswer) {
    quiz::PlayState play;
    play.numA = 49;
    play.numB = 0;
    EXPECT_EQ(quiz::QuestionText(play), "49+0=");
    play.user.kotae = "12";
    play.user.score = 3;
    // Only the typed text goes; the score earned so far stays.
    quiz::ClearAnswer(play);
    EXPECT_EQ(play.user.kotae, "");
    EXPECT_EQ(play.user.score, 3);
}

}  // namespace
