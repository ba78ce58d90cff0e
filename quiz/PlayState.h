#pragma once
// The state of the one play a run allows, and the random source its questions come from.
// Plain values: the window holds one of each and its handlers drive them step by step.
#include <cstdint>
#include <random>
#include <string>

struct Ruser {
    std::int32_t score;  // correct answers this play
    std::int32_t spare;  // reserved
    std::int32_t time;   // seconds left
    std::string kotae;   // the answer typed so far: digits only
};

namespace quiz {

// A play as it stands when the program has loaded: nothing typed, no seconds on the clock.
struct PlayState {
    Ruser user = {0, 0, 0, ""};
    std::int32_t numA = 0;  // the question's operands
    std::int32_t numB = 0;
    bool started = false;   // never cleared once set: one play a run
    bool finished = false;  // true only once started is
};

// Seeded once from the clock at start-up; a test may seed it itself. Until it is seeded
// every run draws the same questions.
class RandomSource {
public:
    void Randomize();
    void RandSeed(std::uint32_t seed);
    std::int32_t Random(std::int32_t n);  // uniform over 0 .. n - 1

private:
    std::mt19937 generator_;
};

// The answer typed so far goes: at a backspace, and with every new question.
void ClearAnswer(PlayState& play);

// What the labels show of the play.
std::string TimeText(std::int32_t secondsLeft);  // "時間：" and the seconds
std::string ScoreText(std::int32_t score);       // "IQ：" and the score

}  // namespace quiz
