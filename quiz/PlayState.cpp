/*
 * Supplies the questions' random numbers and turns the play's values into label text.
 */
#include "quiz/PlayState.h"

#include <chrono>

namespace quiz {

void RandomSource::Randomize() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, the fastest-changing part of the count.
    RandSeed(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void RandomSource::RandSeed(std::uint32_t seed) { generator_.seed(seed); }

std::int32_t RandomSource::Random(std::int32_t n) {
    // Both bounds are inclusive, so Random(18) gives 0 to 17; n must be at least 1.
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(generator_);
}

void ClearAnswer(PlayState& play) { play.user.kotae = ""; }

// Plain decimal, as every number of the game is written.
std::string TimeText(std::int32_t secondsLeft) { return "時間：" + std::to_string(secondsLeft); }

std::string ScoreText(std::int32_t score) { return "IQ：" + std::to_string(score); }

}  // namespace quiz
