#pragma once
// The state of the one play a run allows.
#include <cstdint>
#include <string>

struct Ruser {
    std::int32_t score;  // correct answers this play
    std::int32_t spare;  // reserved
    std::int32_t time;   // seconds left
    std::string kotae;   // the answer typed so far: digits only
};

extern Ruser user;
extern std::int32_t numA;
extern std::int32_t numB;
extern bool started;
extern bool finished;

// Draws a new question with the bound for the seconds left, shows it in mondai and
// throws away the answer typed so far.
void NewMondai();

// The operands are drawn below this: the fewer seconds left, the larger the numbers.
std::int32_t OperandBound(std::int32_t secondsLeft);

// The random source: seeded once from the clock at start-up; a test may seed it itself.
void Randomize();
void RandSeed(std::uint32_t seed);
std::int32_t Random(std::int32_t n);  // uniform over 0 .. n - 1
