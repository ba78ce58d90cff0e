#pragma once
// The question maker: two operands, the fewer seconds left the larger.
#include <cstdint>
#include <string>

#include "quiz/PlayState.h"

namespace quiz {

// The operands are drawn below this.
std::int32_t OperandBound(std::int32_t secondsLeft);

// New operands with the bound for the seconds now left, the first drawn first.
void DrawOperands(PlayState& play, RandomSource& random);

// The question as it is shown: "numA+numB=".
std::string QuestionText(const PlayState& play);

}  // namespace quiz
