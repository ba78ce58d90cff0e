// The questions the window shows: drawn below the bound for the seconds left, and the first
// one drawn at start-up.
#include <algorithm>
#include <set>

#include "GameFixture.h"

namespace {

using Question = GameTest;

struct Band {
    int secondsLeft;
    int bound;  // operands are drawn from 0 to bound - 1
};

// Both ends of the bands, the ties among them: every draw reaches 0 and bound - 1 and
// never goes past it; the question shows the operands and the typed answer goes.
TEST_F(Question, QuestionsAreDrawnBelowTheBoundForTheSecondsLeft) {
    const Band bands[] = {{60, 10}, {57, 10}, {56, 14}, {52, 14}, {51, 18}, {45, 18}, {44, 22},
                          {16, 38}, {15, 42}, {9, 42},  {8, 46},  {4, 46},  {3, 50},  {0, 50}};
    Start();
    StartPlay();
    for (const Band& band : bands) {
        SCOPED_TRACE("seconds left " + std::to_string(band.secondsLeft));
        State().user.time = band.secondsLeft;
        int lowA = 99, highA = -1, lowB = 99, highB = -1;
        for (int i = 0; i < 2000; ++i) {
            State().user.kotae = "12";
            Form1->LBkotae->SetCaption("12");
            NewMondai();
            lowA = std::min(lowA, State().numA);
            highA = std::max(highA, State().numA);
            lowB = std::min(lowB, State().numB);
            highB = std::max(highB, State().numB);
            ASSERT_EQ(Form1->mondai->Caption(),
                      std::to_string(State().numA) + "+" + std::to_string(State().numB) + "=");
            ASSERT_EQ(State().user.kotae, "");
            ASSERT_EQ(Form1->LBkotae->Caption(), "");
        }
        EXPECT_EQ(lowA, 0);
        EXPECT_EQ(highA, band.bound - 1);
        EXPECT_EQ(lowB, 0);
        EXPECT_EQ(highB, band.bound - 1);
    }
}

TEST_F(Question, TheFirstQuestionIsDrawnAtStartUpWithTheWidestBound) {
    std::set<int> operands;
    for (int run = 0; run < 60; ++run) {
        Close();
        Start();
        operands.insert(State().numA);
        operands.insert(State().numB);
    }
    EXPECT_GT(*operands.rbegin(), 13);  // beyond the narrowest bands: drawn with t = 0
    std::string question = Form1->mondai->Caption();
    StartPlay('5');
    EXPECT_EQ(Form1->mondai->Caption(), question);  // starting play draws nothing new
}

}  // namespace
