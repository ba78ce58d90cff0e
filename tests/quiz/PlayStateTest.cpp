// The play's load state, the random source and the texts the labels show.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "quiz/PlayState.h"

namespace {

TEST(PlayState, StartsAsTheProgramLoadsIt) {
    quiz::PlayState play;
    EXPECT_EQ(play.user.score, 0);
    EXPECT_EQ(play.user.spare, 0);
    EXPECT_EQ(play.user.time, 0);
    EXPECT_EQ(play.user.kotae, "");
    EXPECT_EQ(play.numA, 0);
    EXPECT_EQ(play.numB, 0);
    EXPECT_FALSE(play.started);
    EXPECT_FALSE(play.finished);
}

TEST(RandomSource, DrawsEveryValueBelowTheBoundAndNothingElse) {
    quiz::RandomSource random;
    random.RandSeed(1);
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        int v = random.Random(10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 10u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(random.Random(1), 0);
}

std::vector<int> Draws(quiz::RandomSource& random) {
    std::vector<int> draws;
    for (int i = 0; i < 20; ++i) draws.push_back(random.Random(50));
    return draws;
}

// Unseeded, every source draws alike, which is why start-up seeds it; seeded from the
// clock, two sources part ways; the same seed gives the same draws.
TEST(RandomSource, OnlyTheClocksSeedMakesOneRunDifferFromTheNext) {
    quiz::RandomSource first, second;
    EXPECT_EQ(Draws(first), Draws(second));
    first.Randomize();
    second.Randomize();
    EXPECT_NE(Draws(first), Draws(second));
    first.RandSeed(7);
    second.RandSeed(7);
    EXPECT_EQ(Draws(first), Draws(second));
}

TEST(PlayState, TextsOfTheLabels) {
    EXPECT_EQ(quiz::TimeText(60), "時間：60");
    EXPECT_EQ(quiz::TimeText(0), "時間：0");
    EXPECT_EQ(quiz::ScoreText(0), "IQ：0");
    EXPECT_EQ(quiz::ScoreText(123), "IQ：123");
    EXPECT_EQ(quiz::ScoreText(-4), "IQ：-4");
}

}  // namespace
