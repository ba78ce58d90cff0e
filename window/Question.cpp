/*
 * Refreshes play and its labels together for a new question.
 */
#include "quiz/Question.h"
#include "window/Unit1.h"

void NewMondai() {
    quiz::DrawOperands(Form1->play, Form1->random);
    // Built from play, so the draw must come first.
    Form1->mondai->SetCaption(quiz::QuestionText(Form1->play));
    Form1->LBkotae->SetCaption("");
    quiz::ClearAnswer(Form1->play);
}
