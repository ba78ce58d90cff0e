#include "quiz/PlayState.h"

#include <chrono>
#include <cmath>
#include <random>

#include "records/Numbers.h"
#include "window/Unit1.h"

Ruser user = {0, 0, 0, ""};
std::int32_t numA = 0;
std::int32_t numB = 0;
bool started = false;
bool finished = false;

namespace {
std::mt19937& Generator() {
    static std::mt19937 generator;
    return generator;
}
}  // namespace

void Randomize() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    RandSeed(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void RandSeed(std::uint32_t seed) { Generator().seed(seed); }

std::int32_t Random(std::int32_t n) {
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(Generator());
}

std::int32_t OperandBound(std::int32_t secondsLeft) {
    // nearbyint rounds half to even: 51 s gives 8 (bound 18), 3 s gives 0 (bound 50).
    return 50 - 4 * static_cast<std::int32_t>(std::nearbyint(secondsLeft / 6.0));
}

void NewMondai() {
    numA = Random(OperandBound(user.time));
    numB = Random(OperandBound(user.time));
    Form1->mondai->SetCaption(IntToStr(numA) + "+" + IntToStr(numB) + "=");
    Form1->LBkotae->SetCaption("");
    user.kotae = "";
}
