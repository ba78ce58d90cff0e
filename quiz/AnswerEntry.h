#pragma once
// What a typed character does to the play: the first one of the run starts it, later
// ones edit, submit and clear the answer. The game works on characters, not keys.
#include "quiz/PlayState.h"

namespace quiz {

// True for the first character of the run, whatever it is: started is set then, before
// any step of the start that can fail, so that a failing start is never run again.
bool StartsPlay(PlayState& play);

// The seconds on the clock once play has started.
void StartCountdown(PlayState& play);

// The three kinds of character that do something while playing. They are disjoint.
bool IsDigit(char key);   // "0" to "9": added to the answer
bool IsSubmit(char key);  // space or carriage return
bool IsClear(char key);   // backspace: the whole answer goes

void AddDigit(PlayState& play, char key);

// Judges the answer against the operands, never against what the screen shows: only the
// exact decimal text of the sum scores, so a leading zero or an empty answer never does.
// True when it scored; the score has then been raised.
bool Judge(PlayState& play);

}  // namespace quiz
