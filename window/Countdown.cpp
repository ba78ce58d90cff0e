#include "quiz/Countdown.h"
#include "records/LineList.h"
#include "records/Numbers.h"
#include "records/ScoreReport.h"
#include "window/Unit1.h"

void TForm1::Timer1Timer(TObject* /*Sender*/) {
    switch (quiz::Tick(play)) {
        case quiz::TickOutcome::CountedDown: LBtime->SetCaption(quiz::TimeText(play.user.time)); return;
        case quiz::TickOutcome::Nothing: return;
        case quiz::TickOutcome::EndsPlay: break;
    }

    // The end of play. Each step may fail and skip the rest; the save data passes through
    // the line list, which is then turned into the score report.
    if (quiz::BeatsHighScore(play, records::StrToInt(records::Get(Memo1->Text, 1))))
        records::Put(Memo1->Text, 1, records::IntToStr(play.user.score));
    LBSCORE->Hide();
    Label1->Show();
    const std::int32_t count = records::StrToInt(records::Get(Memo1->Text, 0));
    records::Put(Memo1->Text, 0, records::IntToStr(quiz::NextPlayCount(count)));
    mondai->SetCaption(quiz::ScoreText(play.user.score));
    LBkotae->Hide();
    records::SaveToFile(Memo1->Text, ".\\dat\\sav.dat");
    records::WriteScoreReport(Memo1->Text);
}
