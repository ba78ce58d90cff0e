/*
 * Turns key presses into quiz steps on the shared play state, copying the results to the labels:
 * one press starts play, later ones edit or submit the answer.
 */
#include "quiz/AnswerEntry.h"
#include "music/GuruGuruSMF.h"
#include "window/Unit1.h"

void TForm1::FormKeyPress(TObject* /*Sender*/, char& Key) {
    if (quiz::StartsPlay(play)) {
        // The first character of the run starts play and does nothing else.
        pic->Picture->LoadFromFile(".\\dat\\numo.bmp");
        quiz::StartCountdown(play);
        LBSCORE->Show();
        LBtime->Show();
        LBkotae->Show();
        mondai->Show();
        LBtime->SetCaption(quiz::TimeText(play.user.time));
        GGSPlay(GGSPlayOption, 1, 0);
        // Created disabled with a 1000 ms interval, so the first tick comes about a second from
        // here.
        Timer1->SetEnabled(true);
        return;
    }
    if (play.finished) return;

    if (quiz::IsDigit(Key)) {
        quiz::AddDigit(play, Key);
        LBkotae->SetCaption(play.user.kotae);
    }
    if (quiz::IsSubmit(Key)) {
        // The score is shown before NewMondai runs, so a listening player hears it ahead of the
        // next question.
        if (quiz::Judge(play)) LBSCORE->SetCaption(quiz::ScoreText(play.user.score));
        NewMondai();
        LBkotae->SetCaption(play.user.kotae);
    }
    if (quiz::IsClear(Key)) {
        quiz::ClearAnswer(play);
        LBkotae->SetCaption("");
    }
}
