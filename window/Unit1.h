#pragma once
// The game's one window. Its handlers drive the rules of quiz/ step by step, in the
// order that decides what stands after a failure, and show the results on the labels.
#include "forms/Forms.h"
#include "quiz/PlayState.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner) : TForm(Owner) {}

    TImage* pic = nullptr;
    TLabel* LBkotae = nullptr;
    TLabel* mondai = nullptr;
    TLabel* LBtime = nullptr;
    TLabel* LBSCORE = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TMemo* Memo1 = nullptr;
    TTimer* Timer1 = nullptr;

    // The one play of the run and the source of its questions.
    quiz::PlayState play;
    quiz::RandomSource random;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void Timer1Timer(TObject* Sender);

protected:
    void CreateComponents() override;
};

extern TForm1* Form1;

// Draws a new question with the bound for the seconds left, shows it in mondai and
// throws away the answer typed so far. It reaches the window through Form1, which start-up
// sets before the window's creation handler first calls it.
void NewMondai();
