// Where the labels stand: each keeps its top and its anchored edge, whatever it shows.
#include "GameFixture.h"

namespace {

struct Place {
    const char* name;
    TLabel* TForm1::*label;
    TAlignment alignment;
    int edge;  // the left edge, or the right one for a right-aligned label
    int top;
};

const Place kPlaces[] = {
    {"LBkotae", &TForm1::LBkotae, taLeftJustify, 200, 104}, {"mondai", &TForm1::mondai, taLeftJustify, 128, 104},
    {"LBtime", &TForm1::LBtime, taRightJustify, 250, 8},    {"LBSCORE", &TForm1::LBSCORE, taLeftJustify, 8, 8},
    {"Label1", &TForm1::Label1, taLeftJustify, 64, 32},     {"Label2", &TForm1::Label2, taRightJustify, 254, 240},
};

void ExpectPlaces(const char* when) {
    SCOPED_TRACE(when);
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        const TLabel* label = Form1->*place.label;
        EXPECT_EQ(label->Alignment, place.alignment);
        EXPECT_EQ(place.alignment == taRightJustify ? label->Left + label->Width : label->Left, place.edge);
        EXPECT_EQ(label->Top, place.top);
    }
}

using Layout = GameTest;

TEST_F(Layout, LabelsKeepTheirTopAndTheirAnchoredEdge) {
    WriteFile(savePath, "3\r\n1234567\r\n1\r\n");
    Start();
    ExpectPlaces("before play");
    StartPlay();
    State().numA = 40;
    State().numB = 45;
    Type("85\r123456");
    ExpectPlaces("during play");
    Tick(61);
    ExpectPlaces("after play");
}

}  // namespace
