/*
 * Runs the clock down, latches the end of play and compares the results with stored records.
 */
#include "quiz/Countdown.h"

#include <climits>

namespace quiz {

TickOutcome Tick(PlayState& play) {
    if (play.user.time > 0) {
        play.user.time = play.user.time - 1;
        return TickOutcome::CountedDown;
    }
    // Starting from 60, ticks 1 to 60 count down and tick 61 gets here.
    if (play.finished) return TickOutcome::Nothing;
    play.finished = true;
    return TickOutcome::EndsPlay;
}

bool BeatsHighScore(const PlayState& play, std::int32_t stored) { return stored < play.user.score; }

std::int32_t NextPlayCount(std::int32_t count) { return count < INT32_MAX ? count + 1 : count; }

}  // namespace quiz
