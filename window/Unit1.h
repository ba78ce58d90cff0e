#pragma once
// The game's one window.
#include "forms/Forms.h"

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

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void Timer1Timer(TObject* Sender);

protected:
    void CreateComponents() override;
};

extern TForm1* Form1;
