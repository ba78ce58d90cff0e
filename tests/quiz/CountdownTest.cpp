// The countdown and the end of play.
#include <gtest/gtest.h>

#include <climits>

#include "quiz/AnswerEntry.h"
#include "quiz/Countdown.h"

namespace {

using quiz::TickOutcome;

// The 60th tick takes the time from 1 to 0 and still reports CountedDown. Only the next one, which
// finds 0 seconds and finished not yet set, ends the play.
TEST(Countdown, SixtyTicksCountDownTheSixtyFirstEndsPlayAndLaterOnesDoNothing) {
    quiz::PlayState play;
    quiz::StartsPlay(play);
    quiz::StartCountdown(play);
    for (int k = 1; k <= 60; ++k) {
        ASSERT_EQ(quiz::Tick(play), TickOutcome::CountedDown) << "tick " << k;
        ASSERT_EQ(play.user.time, 60 - k);
        ASSERT_FALSE(play.finished);
    }
    play.user.score = 9;
    EXPECT_EQ(quiz::Tick(play), TickOutcome::EndsPlay);
    EXPECT_TRUE(play.finished);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(quiz::Tick(play), TickOutcome::Nothing);
    EXPECT_EQ(play.user.time, 0);
    EXPECT_EQ(play.user.score, 9);
    EXPECT_TRUE(play.started);
}

// A tick takes a second off whatever happened before it: seconds put back count down
// again, even after the end.
TEST(Countdown, TicksCountSecondsNotClockTime) {
    quiz::PlayState play;
    // With finished already set, the third tick finds no seconds left and reports Nothing instead
    // of ending the play a second time.
    play.started = play.finished = true;
    play.user.time = 2;
    EXPECT_EQ(quiz::Tick(play), TickOutcome::CountedDown);
    EXPECT_EQ(quiz::Tick(play), TickOutcome::CountedDown);
    EXPECT_EQ(quiz::Tick(play), TickOutcome::Nothing);
}

// A tie is no new high score, and a negative stored score is beaten by 0. With INT_MAX stored, a
// check written as score >= stored + 1 would overflow.
TEST(Countdown, OnlyAStrictlyGreaterScoreBeatsTheHighScore) {
    const struct {
        int stored, score;
        bool beats;
    } cases[] = {{15, 20, true},
                 {15, 15, false},
                 {15, 12, false},
                 {-5, 0, true},
                 {0, 0, false},
                 {INT_MIN, INT_MIN + 1, true},
                 {INT_MAX, INT_MAX, false}};
    for (const auto& c : cases) {
        quiz::PlayState play;
        play.user.score = c.score;
        EXPECT_EQ(quiz::BeatsHighScore(play, c.stored), c.beats) << c.stored << " against " << c.score;
    }
}

// At INT32_MAX the count stays put, since adding one would be signed overflow, which is undefined.
// Negative counts still move up by one, as from -5 to -4.
TEST(Countdown, ThePlayCountGoesUpByOneAndStaysReadableAtTheTop) {
    const struct {
        std::int32_t count, next;
    } cases[] = {
        {0, 1}, {3, 4}, {-5, -4}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN + 1}};
    for (const auto& c : cases) EXPECT_EQ(quiz::NextPlayCount(c.count), c.next) << c.count;
}

}  // namespace
