#include "quiz/Question.h"

#include <cmath>

namespace quiz {

std::int32_t OperandBound(std::int32_t secondsLeft) {
    // nearbyint rounds half to even: 51 s gives 8 (bound 18), 3 s gives 0 (bound 50).
    return 50 - 4 * static_cast<std::int32_t>(std::nearbyint(secondsLeft / 6.0));
}

void DrawOperands(PlayState& play, RandomSource& random) {
    play.numA = random.Random(OperandBound(play.user.time));
    play.numB = random.Random(OperandBound(play.user.time));
}

std::string QuestionText(const PlayState& play) {
    return std::to_string(play.numA) + "+" + std::to_string(play.numB) + "=";
}

}  // namespace quiz
