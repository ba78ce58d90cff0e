// The countdown, the end of play and the two files it writes.
#include "GameFixture.h"

namespace {

using Countdown = GameTest;

// The sixtieth tick brings the time to 0 but play goes on; the next one finds no seconds left and
// ends it. Other tests therefore use Tick(61) for a whole play.
TEST_F(Countdown, CountsTicksDownAndEndsOnTheSixtyFirst) {
    Start();
    StartPlay();
    EXPECT_EQ(Form1->LBtime->Caption(), "時間：60");
    for (int k = 1; k <= 60; ++k) {
        Tick();
        ASSERT_EQ(State().user.time, 60 - k);
        ASSERT_EQ(Form1->LBtime->Caption(), "時間：" + std::to_string(60 - k));
        ASSERT_FALSE(State().finished) << "tick " << k;
    }
    // The last second still scores, with the widest operands.
    State().numA = 40;
    State().numB = 45;
    Type("85\r");
    EXPECT_EQ(State().user.score, 1);
    Tick();
    EXPECT_TRUE(State().finished);
    // Both files are read right after the end and compared after three more ticks. An end that ran
    // twice would count another play, turning the save file's first line from 4 into 5.
    std::string save = ReadFile(savePath), report = ReadFile(reportPath);
    Tick(3);
    EXPECT_EQ(Form1->LBtime->Caption(), "時間：0");
    EXPECT_EQ(ReadFile(savePath), save);
    EXPECT_EQ(ReadFile(reportPath), report);
}

// The question label is reused for the result. The score of 1 stays below the stored 15, so the
// high score label has no reason to change.
TEST_F(Countdown, TheScreenAfterPlay) {
    Start();
    StartPlay();
    State().numA = 1;
    State().numB = 2;
    Type("3\r");
    Tick(61);
    EXPECT_FALSE(Form1->LBSCORE->Visible());
    EXPECT_FALSE(Form1->LBkotae->Visible());
    EXPECT_TRUE(Form1->Label1->Visible());
    EXPECT_EQ(Form1->Label1->Caption(), "おしまい！");
    EXPECT_TRUE(Form1->mondai->Visible());
    EXPECT_EQ(Form1->mondai->Caption(), "IQ：1");
    EXPECT_TRUE(Form1->LBtime->Visible());
    EXPECT_EQ(Form1->LBtime->Caption(), "時間：0");
    EXPECT_EQ(Form1->Label2->Caption(), "ハイスコア：15");
}

// save is the file's content before the start and score the play's result; saveAfter and report
// are the exact contents expected afterwards, line breaks included.
struct EndCase {
    const char* name;
    std::string save;
    int score;
    std::string saveAfter;
    std::string report;
};

// The first save line counts plays and the second is the high score, replaced only by a greater
// score: a tie at 10 keeps "0010", while 0 beats -5. "$1F" is read as hexadecimal 31 and becomes
// 32, and the largest count stays put instead of wrapping round to a negative number.
TEST_F(Countdown, EndOfPlayWritesTheSaveFileAndTheReport) {
    const std::string head = "ぬもりん ver 1.3\r\n";
    // The report is the save data with its first four lines replaced, and a replacement without a
    // line to go to is dropped. Two lines give only the heading and the high score; of five lines,
    // "four" survives. A final break counts as opening an empty fourth line, so "1\r\n" gets the
    // closing remark and "1" does not.
    const std::vector<EndCase> cases = {
        {"beaten", "3\r\n15\r\n1\r\n", 20, "4\r\n20\r\n1\r\n",
         head + "ハイスコア：20IQ\r\nプレイ回数：4回\r\n[かしこ！]"},
        {"not beaten", "3\r\n15\r\n1\r\n", 12, "4\r\n15\r\n1\r\n",
         head + "ハイスコア：15IQ\r\nプレイ回数：4回\r\n[かしこ！]"},
        {"tied keeps its text", "3\r\n0010\r\n1\r\n", 10, "4\r\n0010\r\n1\r\n",
         head + "ハイスコア：0010IQ\r\nプレイ回数：4回\r\n[かしこ！]"},
        {"negative beaten by a play of 0", "0\r\n-5\r\n0\r\n", 0, "1\r\n0\r\n0\r\n",
         head + "ハイスコア：0IQ\r\nプレイ回数：1回\r\n[かしこ！]"},
        {"no final break", "3\r\n15\r\n1", 12, "4\r\n15\r\n1", head + "ハイスコア：15IQ\r\nプレイ回数：4回"},
        {"two lines", "3\r\n15", 16, "4\r\n16", head + "ハイスコア：16IQ"},
        {"five lines", "3\r\n15\r\n1\r\nthree\r\nfour", 1, "4\r\n15\r\n1\r\nthree\r\nfour",
         head + "ハイスコア：15IQ\r\nプレイ回数：4回\r\n[かしこ！]\r\nfour"},
        {"lone LFs", "3\n15\n1\n", 1, "4\r\n15\r\n1\r\n", head + "ハイスコア：15IQ\r\nプレイ回数：4回\r\n[かしこ！]"},
        {"hex and spaces", "  $1F\r\n15\r\n1\r\n", 1, "32\r\n15\r\n1\r\n",
         head + "ハイスコア：15IQ\r\nプレイ回数：32回\r\n[かしこ！]"},
        {"largest count stays readable", "2147483647\r\n15\r\n1\r\n", 1, "2147483647\r\n15\r\n1\r\n",
         head + "ハイスコア：15IQ\r\nプレイ回数：2147483647回\r\n[かしこ！]"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        // A report left by the previous case could otherwise pass for this one's.
        std::filesystem::remove(reportPath);
        // The file has to be in place before Start, which loads it.
        WriteFile(savePath, c.save);
        Start();
        std::string label2 = Form1->Label2->Caption();
        StartPlay();
        State().user.score = c.score;
        Tick(61);
        // Start-up must accept these files without complaint too, even the padded hexadecimal
        // count.
        EXPECT_TRUE(startupBoxes.empty());
        EXPECT_EQ(ReadFile(savePath), c.saveAfter);
        EXPECT_EQ(ReadFile(reportPath), c.report);
        EXPECT_EQ(Form1->Label2->Caption(), label2);  // a new high score shows from the next start
    }
}

// A play broken off is not counted: the first line stays 3 although an answer was right and half
// the time had passed.
TEST_F(Countdown, ClosingDuringPlayWritesNothing) {
    Start();
    StartPlay();
    State().numA = 1;
    State().numB = 1;
    Type("2\r");
    Tick(30);
    Close();
    EXPECT_EQ(ReadFile(savePath), "3\r\n15\r\n1\r\n");
    EXPECT_FALSE(FileExists(reportPath));
}

// What stands after each failing step of the end of play.
TEST_F(Countdown, HighScoreLineNotANumber) {
    // The high score is read before anything but the finished flag changes. With "abc" there the
    // end stops at once, so the screen, the line list and the file stay as they were.
    WriteFile(savePath, "3\r\nabc\r\n1\r\n");
    Start();
    StartPlay();
    BoxDriver& boxes = Boxes();
    Tick(61);
    // An ASSERT, because the next line reads the first box.
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QString::fromUtf8(u8"'abc' is not a valid integer value."));
    EXPECT_TRUE(State().finished);
    EXPECT_TRUE(Form1->LBSCORE->Visible());
    EXPECT_TRUE(Form1->LBkotae->Visible());
    EXPECT_FALSE(Form1->Label1->Visible());
    // rfind with position 0 matches only at the very start, so this says that the caption does not
    // begin with "IQ", as the result would.
    EXPECT_NE(Form1->mondai->Caption().rfind("IQ", 0), 0u);
    EXPECT_EQ(records::Get(Form1->Memo1->Text, 0), "3");
    EXPECT_EQ(ReadFile(savePath), "3\r\nabc\r\n1\r\n");
    EXPECT_FALSE(FileExists(reportPath));
    Tick(3);  // nothing runs twice
    EXPECT_EQ(boxes.Seen().size(), 1u);
}

// With nothing loaded the high score line reads as empty, so the end fails just as it does on
// "abc", and neither file is created.
TEST_F(Countdown, NoSaveFileLoaded) {
    std::filesystem::remove(savePath);
    Start();
    ASSERT_EQ(startupBoxes.size(), 1u);
    StartPlay();
    BoxDriver& boxes = Boxes();
    Tick(61);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QString::fromUtf8(u8"'' is not a valid integer value."));
    EXPECT_FALSE(FileExists(savePath));
    EXPECT_FALSE(FileExists(reportPath));
}

// The end gets further here: the high score is stored and the score label gives way to the closing
// one before the count fails. The question, the answer label and both files are still untouched.
TEST_F(Countdown, PlayCountLineNotANumber) {
    WriteFile(savePath, "x\r\n15\r\n1\r\n");
    Start();
    ASSERT_EQ(startupBoxes.size(), 1u);  // start-up trips over it too
    StartPlay();
    std::string question = Form1->mondai->Caption();
    // 20 beats the stored 15, which makes the step before the failure visible in the line list.
    State().user.score = 20;
    BoxDriver& boxes = Boxes();
    Tick(61);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QString::fromUtf8(u8"'x' is not a valid integer value."));
    EXPECT_EQ(records::Get(Form1->Memo1->Text, 1), "20");  // the new high score stands in the line list
    EXPECT_FALSE(Form1->LBSCORE->Visible());
    EXPECT_TRUE(Form1->Label1->Visible());
    EXPECT_EQ(Form1->mondai->Caption(), question);
    EXPECT_TRUE(Form1->LBkotae->Visible());
    EXPECT_EQ(ReadFile(savePath), "x\r\n15\r\n1\r\n");
    EXPECT_FALSE(FileExists(reportPath));
}

// Counting and screen are finished before the save file is written, so only the files suffer. The
// report comes after it and is not tried.
TEST_F(Countdown, SaveFileCannotBeWritten) {
    Start();
    StartPlay();
    State().user.score = 20;
    // The save file's folder is gone by the end of play.
    std::filesystem::rename(dir / "dat", dir / "gone");
    BoxDriver& boxes = Boxes();
    Tick(61);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QString::fromUtf8(u8"ファイル .\\dat\\sav.dat を作成できません."));
    EXPECT_TRUE(Form1->Label1->Visible());
    EXPECT_EQ(Form1->mondai->Caption(), "IQ：20");
    EXPECT_FALSE(Form1->LBkotae->Visible());
    EXPECT_EQ(Form1->Memo1->Text, "4\r\n20\r\n1\r\n");  // still the save data
    // The old file, moved along with its folder, still holds the count and high score from before
    // the play.
    EXPECT_EQ(ReadFile(dir / "gone/sav.dat"), "3\r\n15\r\n1\r\n");
    EXPECT_FALSE(FileExists(reportPath));
    Tick(2);
    EXPECT_EQ(boxes.Seen().size(), 1u);
}

TEST_F(Countdown, ReportCannotBeWritten) {
    // A folder of that name makes creating the file fail whatever rights the test runs with.
    std::filesystem::create_directory(reportPath);  // a folder where the report would go
    Start();
    StartPlay();
    BoxDriver& boxes = Boxes();
    Tick(61);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QString::fromUtf8(u8"ファイル スコア.txt を作成できません."));
    // The save file is written first, so the play counts even though the report fails.
    EXPECT_EQ(ReadFile(savePath), "4\r\n15\r\n1\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(reportPath));
}

}  // namespace

namespace {

TEST_F(Countdown, TicksThatComeWhileItsErrorBoxIsOpenDoNothing) {
    // The bad high score makes the end of play fail and open its box.
    WriteFile(savePath, "3\r\nabc\r\n1\r\n");
    Start();
    StartPlay();
    // The real timer, quickened: the first tick finds no seconds left and fails.
    State().user.time = 0;
    Form1->Timer1->Interval = 5;
    bool ticksCameWhileOpen = false;
    // The handler runs while the box is open. qWait keeps the event loop going, so the timer's
    // ticks still arrive.
    BoxDriver& boxes = Boxes({[&](QWidget* box) {
        QTest::qWait(60);  // a dozen ticks: each finds the play over and does nothing
        EXPECT_EQ(State().user.time, 0);
        // Only the state was set to 0, not the label, so "60" shows that no tick has written to
        // the label since.
        EXPECT_EQ(Form1->LBtime->Caption(), "時間：60");
        // Ticks are still being handled while the box is open: seconds put back count down.
        State().user.time = 3;
        // Three ticks at 5 ms need about 15 ms; the second allowed is for slow machines. Reaching
        // 0 proves that the quiet before came from the play being over, not from a stopped timer.
        ticksCameWhileOpen = QTest::qWaitFor([&] { return State().user.time == 0; }, 1000);
        box->close();
    }});
    // Switched on last, so that no tick can open the box before the handler is there to close it.
    Form1->Timer1->SetEnabled(true);
    // Both are awaited, since the box alone would not show that ticks came while it was open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.Seen().size() == 1 && ticksCameWhileOpen; }, 3000));
    QTest::qWait(50);  // more ticks after the box has closed
    // Stopped before the checks, so that nothing changes under them.
    Form1->Timer1->SetEnabled(false);
    EXPECT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(Form1->Memo1->Text, "3\r\nabc\r\n1\r\n");
    EXPECT_FALSE(FileExists(reportPath));
}

}  // namespace
