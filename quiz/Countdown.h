#pragma once
// The countdown and the end of play: every tick takes a second off, and the first tick
// that finds none left ends play, once.
#include <cstdint>

#include "quiz/PlayState.h"

namespace quiz {

enum class TickOutcome {
    CountedDown,  // a second came off: the time shown changes
    EndsPlay,     // the first tick with no seconds left: finished is already set
    Nothing,      // play is over
};

// Sets finished before the end of play's steps run, since any of them can fail: the end
// then never runs twice, not on a later tick and not on one that comes while the
// failure's box is open.
TickOutcome Tick(PlayState& play);

// A score beats the stored high score only when it is strictly greater, so a tie leaves
// the stored text as it was.
bool BeatsHighScore(const PlayState& play, std::int32_t stored);

// The play count after this play. One more than the largest count could not be read back
// at the next start, so that one stays.
std::int32_t NextPlayCount(std::int32_t count);

}  // namespace quiz
