#include <climits>

#include "quiz/PlayState.h"
#include "records/LineList.h"
#include "records/Numbers.h"
#include "records/ScoreReport.h"
#include "window/Unit1.h"

void TForm1::Timer1Timer(TObject* /*Sender*/) {
    if (user.time > 0) {
        user.time = user.time - 1;
        LBtime->SetCaption("時間：" + IntToStr(user.time));
        return;
    }
    if (finished) return;

    // Set before anything can fail, so the end of play never runs twice.
    finished = true;
    if (StrToInt(Get(Memo1->Text, 1)) < user.score) Put(Memo1->Text, 1, IntToStr(user.score));
    LBSCORE->Hide();
    Label1->Show();
    std::int32_t count = StrToInt(Get(Memo1->Text, 0));
    // One more than the largest count could not be read back at the next start.
    Put(Memo1->Text, 0, IntToStr(count < INT32_MAX ? count + 1 : count));
    mondai->SetCaption("IQ：" + IntToStr(user.score));
    LBkotae->Hide();
    SaveToFile(Memo1->Text, ".\\dat\\sav.dat");
    WriteScoreReport(Memo1->Text);
}
