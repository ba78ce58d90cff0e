/*
 * Applies typed characters to the play's answer and score, holding no state outside the PlayState
 * passed in.
 */
#include "quiz/AnswerEntry.h"

namespace quiz {

bool StartsPlay(PlayState& play) {
    if (play.started) return false;
    play.started = true;
    return true;
}

void StartCountdown(PlayState& play) { play.user.time = 60; }

bool IsDigit(char key) { return key >= '0' && key <= '9'; }

bool IsSubmit(char key) { return key == ' ' || key == 13; }

bool IsClear(char key) { return key == 8; }

void AddDigit(PlayState& play, char key) { play.user.kotae += key; }

bool Judge(PlayState& play) {
    // Compared as text: the typed digits are never converted, so an overlong answer cannot
    // overflow.
    if (play.user.kotae != std::to_string(play.numA + play.numB)) return false;
    play.user.score = play.user.score + 1;
    return true;
}

}  // namespace quiz
