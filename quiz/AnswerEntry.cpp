#include "music/GuruGuruSMF.h"
#include "quiz/PlayState.h"
#include "records/Numbers.h"
#include "window/Unit1.h"

void TForm1::FormKeyPress(TObject* /*Sender*/, char& Key) {
    if (!started) {
        // The first character of the run starts play and does nothing else.
        started = true;
        pic->Picture->LoadFromFile(".\\dat\\numo.bmp");
        user.time = 60;
        LBSCORE->Show();
        LBtime->Show();
        LBkotae->Show();
        mondai->Show();
        LBtime->SetCaption("時間：" + IntToStr(user.time));
        GGSPlay(GGSPlayOption, 1, 0);
        Timer1->SetEnabled(true);
        return;
    }
    if (finished) return;

    if (Key >= '0' && Key <= '9') {
        user.kotae += Key;
        LBkotae->SetCaption(user.kotae);
    }
    if (Key == ' ' || Key == 13) {
        // Judged against the operands, never against what mondai shows.
        if (user.kotae == IntToStr(numA + numB)) {
            user.score = user.score + 1;
            LBSCORE->SetCaption("IQ：" + IntToStr(user.score));
        }
        NewMondai();
        LBkotae->SetCaption(user.kotae);
    }
    if (Key == 8) {
        user.kotae = "";
        LBkotae->SetCaption("");
    }
}
