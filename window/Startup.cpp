#include "forms/Dialogs.h"
#include "music/GuruGuruSMF.h"
#include "records/LineList.h"
#include "records/Numbers.h"
#include "window/Unit1.h"

void TForm1::FormCreate(TObject* /*Sender*/) {
    random.Randomize();
    play.finished = false;
    play.started = false;
    pic->Picture->LoadFromFile(".\\dat\\stat.bmp");
    records::LoadFromFile(Memo1->Text, ".\\dat\\sav.dat");
    Label2->SetCaption("ハイスコア：" + records::Get(Memo1->Text, 1));
    mondai->SetCaption("");
    LBkotae->SetCaption("");
    LBSCORE->SetCaption("");
    LBtime->SetCaption("");
    NewMondai();
    if (records::StrToInt(records::Get(Memo1->Text, 0)) > 0 && records::Get(Memo1->Text, 2) == "0") {
        // The one-time questionnaire, asked until it gets an answer.
        TModalResult answer = MessageDlg("計算すき？", {mbYes, mbNo});
        if (answer == mrYes) {
            records::Put(Memo1->Text, 2, "1");
            MessageDlg("そうだよね！", {mbOK});
        } else if (answer == mrNo) {
            records::Put(Memo1->Text, 2, "2");
            MessageDlg("計算大嫌い！", {mbOK});
        }
        records::SaveToFile(Memo1->Text, ".\\dat\\sav.dat");
    }
    GGSSetDevice(GGSDeviceValue, Handle());
    GGSAddList(MusicFileName(ProgramPath()).c_str(), GGSAddListOption, 1);
}

void TForm1::FormDestroy(TObject* /*Sender*/) {
    GGSStop();
    // pic leaves the window as it goes, so the window does not free it again.
    delete pic;
    pic = nullptr;
    GGSFree();
}
