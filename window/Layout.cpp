#include "quiz/PlayState.h"
#include "window/Unit1.h"

TForm1* Form1 = nullptr;

namespace {

TFont LabelFont(int height, bool bold) {
    TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = height;
    font.Bold = bold;
    font.Color = clWindowText;
    return font;
}

TLabel* NewLabel(TForm1* form, int left, int top, int width, int height, const std::string& caption,
                 TAlignment alignment, bool visible) {
    auto* label = new TLabel(form);
    label->Left = left;
    label->Top = top;
    label->Width = width;
    label->Height = height;
    label->SetCaptionAtDesign(caption);
    label->Alignment = alignment;
    label->Color = clWhite;
    label->Transparent = false;
    label->AutoSize = true;
    label->SetVisibleAtDesign(visible);
    return label;
}

}  // namespace

// The window as it was designed. Creation order is drawing order, bottom first.
void TForm1::CreateComponents() {
    Caption = "ぬも";
    Left = 222;
    Top = 161;
    ClientWidth = 256;
    ClientHeight = 257;
    BorderStyle = bsDialog;
    Color = clBtnFace;
    Font = LabelFont(-12, false);
    KeyPreview = true;
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    OnKeyPress = [this](TObject* Sender, char& Key) { FormKeyPress(Sender, Key); };

    pic = new TImage(this);
    pic->Left = 0;
    pic->Top = 0;
    pic->Width = 256;
    pic->Height = 257;
    // What a player who cannot see the window hears the pictures called.
    pic->Descriptions = {
        {".\\dat\\stat.bmp", "手をふるぬもの絵"},
        {".\\dat\\numo.bmp", "黒板とチョークを持つぬもの絵"},
    };

    LBkotae = NewLabel(this, 200, 104, 11, 20, "0", taLeftJustify, false);
    mondai = NewLabel(this, 128, 104, 66, 20, "10+10=", taLeftJustify, false);
    LBtime = NewLabel(this, 184, 8, 66, 20, "LBtime", taRightJustify, false);
    LBSCORE = NewLabel(this, 8, 8, 94, 20, "LBSCORE", taLeftJustify, false);
    Label1 = NewLabel(this, 64, 32, 136, 30, "おしまい！", taLeftJustify, false);
    Label2 = NewLabel(this, 200, 240, 54, 12, "ハイスコア", taRightJustify, true);
    for (TLabel* label : {LBkotae, mondai, LBtime, LBSCORE}) {
        label->ParentFont = false;
        label->Font = LabelFont(-20, true);
    }
    Label1->ParentFont = false;
    Label1->Font = LabelFont(-30, false);
    // Heard by a player who cannot see the window: the high score and what starts play
    // when the window comes up; each question as it appears, after the new score when the
    // answer was right; the seconds near the end; the end of play with the final score.
    Hint = "キーをおすと はじまるよ！";
    Label2->Announce = true;
    LBSCORE->Announce = true;
    mondai->Announce = true;
    LBtime->Announce = true;
    for (int seconds : {10, 3, 2, 1}) LBtime->AnnouncedCaptions.push_back(quiz::TimeText(seconds));
    Label1->Announce = true;

    Memo1 = new TMemo(this);
    Memo1->Left = 0;
    Memo1->Top = 32;
    Memo1->Width = 185;
    Memo1->Height = 89;

    Timer1 = new TTimer(this);
    Timer1->SetEnabledAtDesign(false);
    Timer1->Interval = 1000;
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };
}
