// Start-up, the questionnaire, the music calls and shutdown.
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "GameFixture.h"

namespace {

// The expected texts here are UTF-8 char literals, so they are decoded before being compared with
// what a box showed.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Past the biggest file any picture the game takes can need (some 256 MiB); sparse, and
// a small good picture at its front.
void WriteBigPicture(const std::string& path) {
    WriteFile(path, Bmp24(4, 4, 0x123456));
    // Growing the file after the write leaves the bitmap at the front intact and fills the rest
    // with zeros. 300u << 20 is 314,572,800 bytes, which still fits a 32-bit unsigned.
    std::filesystem::resize_file(path, 300u << 20);
}
const char kTooBigPicture[] = u8"System Error.  Code: 8.\r\nこの操作を実行するのに十分な記憶域がありません。.";

using Startup = GameTest;

// A play count of 0 means there is nothing to ask about yet, even though the flag is 0 as well.
TEST_F(Startup, FirstPlaySaveFileAsksNothingAndWritesNothing) {
    WriteFile(savePath, "0\r\n0\r\n0\r\n");
    // Taken before the start, because rewriting the same bytes would pass the content check
    // further down and show up only in the file's time.
    auto before = std::filesystem::last_write_time(savePath);
    Start();
    EXPECT_TRUE(startupBoxes.empty());
    EXPECT_EQ(Form1->Label2->Caption(), "ハイスコア：0");
    EXPECT_EQ(Form1->mondai->Caption(), std::to_string(State().numA) + "+" + std::to_string(State().numB) + "=");
    EXPECT_EQ(ReadFile(savePath), "0\r\n0\r\n0\r\n");
    EXPECT_EQ(std::filesystem::last_write_time(savePath), before);
    EXPECT_FALSE(Window()->isVisible());  // the window is shown only by the message loop
}

// One way to answer the question box. saved is the whole save file expected after the start, and
// askedAgain tells whether the next start on that same file asks once more.
struct AnswerCase {
    const char* name;
    BoxDriver::Action answer;
    const char* reply;  // UTF-8, or null for no reply box
    std::string saved;
    bool askedAgain;
};

// Each case starts the game twice on one save file. With Y the flag line goes from 0 to 1, so the
// second start is silent; closing the box leaves it 0, so the second start asks again.
TEST_F(Startup, TheQuestionnaireAndItsAnswers) {
    const std::vector<AnswerCase> cases = {
        {"yes by Y", PressKey(Qt::Key_Y), u8"そうだよね！", "3\r\n15\r\n1\r\n", false},
        {"yes by Enter", PressKey(Qt::Key_Return), u8"そうだよね！", "3\r\n15\r\n1\r\n", false},
        {"no by N", PressKey(Qt::Key_N, Qt::AltModifier), u8"計算大嫌い！", "3\r\n15\r\n2\r\n", false},
        {"no by Esc", PressKey(Qt::Key_Escape), u8"計算大嫌い！", "3\r\n15\r\n2\r\n", false},
        {"close box", CloseBox(), nullptr, "3\r\n15\r\n0\r\n", true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        // Lone LFs show that the file is written again even when the answer changes nothing.
        WriteFile(savePath, "3\n15\n0\n");
        Start({c.answer});
        // An assertion rather than an expectation, since the lines below index into startupBoxes:
        // the question first, then the reply if there is one.
        ASSERT_EQ(startupBoxes.size(), c.reply ? 2u : 1u);
        EXPECT_EQ(startupBoxes[0].text, U(u8"計算すき？"));
        EXPECT_EQ(startupBoxes[0].title, U(u8"ぬも"));
        if (c.reply) {
            EXPECT_EQ(startupBoxes[1].text, U(c.reply));
            EXPECT_EQ(startupBoxes[1].buttons, QStringList{"OK"});
        }
        EXPECT_EQ(ReadFile(savePath), c.saved);
        EXPECT_FALSE(MusicCalls().empty());  // start-up went on to the music
        Close();
        // The file is deliberately not rewritten before this second start. If the question comes,
        // closing it leaves the flag as it was; if no box comes, the action goes unused.
        Start({CloseBox()});
        EXPECT_EQ(!startupBoxes.empty(), c.askedAgain);
    }
}

TEST_F(Startup, NoQuestionnaireUnlessTheCountIsPositiveAndTheFlagIsExactlyZero) {
    // The flag is compared as text: "00" and " 0" are zero as numbers and still do not ask, nor
    // does a file without a third line. The last two saves have the flag "0" but a count that is
    // not positive.
    for (std::string save : {"3\r\n15\r\n1\r\n", "3\r\n15\r\n2\r\n", "3\r\n15\r\n00\r\n", "3\r\n15\r\n 0\r\n",
                             "3\r\n15", "0\r\n15\r\n0\r\n", "-5\r\n15\r\n0\r\n"}) {
        SCOPED_TRACE(save);
        Close();
        WriteFile(savePath, save);
        Start();
        EXPECT_TRUE(startupBoxes.empty());
        EXPECT_EQ(ReadFile(savePath), save);
    }
}

// How far start-up gets before it fails. A bad start picture leaves everything at its design
// state; a save file that cannot be opened comes after the picture is loaded; a bad play count
// comes later still, with the high score shown and the question drawn.
struct FailureCase {
    const char* name;
    // Spoils one file of a freshly set up game folder, before the game starts.
    std::function<void(const ScratchDir&)> prepare;
    const char* message;  // UTF-8, as the error box shows it
    const char* label2;
    bool questionDrawn;
    bool picture;
};

TEST_F(Startup, FailuresShowTheErrorBoxBeforeTheWindowAndSkipTheRest) {
    const std::vector<FailureCase> cases = {
        {"play count not a number", [](const ScratchDir& d) { WriteFile(d / "dat/sav.dat", "abc\r\n15\r\n0\r\n"); },
         u8"'abc' is not a valid integer value.", "ハイスコア：15", true, true},
        {"empty save file", [](const ScratchDir& d) { WriteFile(d / "dat/sav.dat", ""); },
         u8"'' is not a valid integer value.", "ハイスコア：", true, true},
        {"no save file", [](const ScratchDir& d) { std::filesystem::remove(d / "dat/sav.dat"); },
         u8"ファイル .\\dat\\sav.dat は開けません.", "ハイスコア", false, true},
        {"no start picture", [](const ScratchDir& d) { std::filesystem::remove(d / "dat/stat.bmp"); },
         u8"ファイル .\\dat\\stat.bmp は開けません.", "ハイスコア", false, false},
        {"start picture not a bitmap", [](const ScratchDir& d) { WriteFile(d / "dat/stat.bmp", std::string(20, 'x')); },
         u8"ビットマップイメージが不正です.", "ハイスコア", false, false},
        {"start picture too short for a bitmap's header",
         [](const ScratchDir& d) { WriteFile(d / "dat/stat.bmp", "hello"); }, u8"ストリームからの読み込みエラー.",
         "ハイスコア", false, false},
        {"save file a FIFO", [](const ScratchDir& d) { MakeFifo(d / "dat/sav.dat"); },
         u8"ファイル .\\dat\\sav.dat は開けません.", "ハイスコア", false, true},
        {"start picture a FIFO", [](const ScratchDir& d) { MakeFifo(d / "dat/stat.bmp"); },
         u8"ファイル .\\dat\\stat.bmp は開けません.", "ハイスコア", false, false},
        {"start picture a link to /dev/zero",
         [](const ScratchDir& d) {
             // create_symlink fails when the path already exists, so the good picture has to go
             // first.
             std::filesystem::remove(d / "dat/stat.bmp");
             std::filesystem::create_symlink("/dev/zero", d / "dat/stat.bmp");
         },
         u8"ファイル .\\dat\\stat.bmp は開けません.", "ハイスコア", false, false},
        {"start picture bigger than any picture", [](const ScratchDir& d) { WriteBigPicture(d / "dat/stat.bmp"); },
         kTooBigPicture, "ハイスコア", false, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        // Run by hand to put the good files back and clear the recorded music calls between cases.
        // It must follow Close, because closing a window records calls of its own, which would
        // break the check for no music below.
        SetUp();
        c.prepare(dir);
        // Neither file is waited for when it is a FIFO.
        EXPECT_FALSE(WaitedForAWriter(dir / "dat/sav.dat",
                                      [&] { EXPECT_FALSE(WaitedForAWriter(dir / "dat/stat.bmp", [&] { Start(); })); }));
        ASSERT_EQ(startupBoxes.size(), 1u);
        EXPECT_EQ(startupBoxes[0].text, U(c.message));
        EXPECT_TRUE(startupBoxes[0].stopIcon);
        EXPECT_EQ(Form1->Label2->Caption(), c.label2);
        EXPECT_TRUE(MusicCalls().empty());  // no music prepared
        EXPECT_EQ(Form1->pic->Picture->Graphic() != nullptr, c.picture);
        if (c.questionDrawn) {
            EXPECT_EQ(Form1->mondai->Caption(),
                      std::to_string(State().numA) + "+" + std::to_string(State().numB) + "=");
            EXPECT_EQ(Form1->LBkotae->Caption(), "");
        } else {
            // The captions given at design, which show that no question was drawn over them.
            EXPECT_EQ(Form1->mondai->Caption(), "10+10=");
            EXPECT_EQ(Form1->LBkotae->Caption(), "0");
            EXPECT_EQ(Form1->LBSCORE->Caption(), "LBSCORE");
            // Operands are never negative, so a sum of 0 means both are still 0.
            EXPECT_EQ(State().numA + State().numB, 0);
        }
        // Play still starts; the answer for the undrawn question is judged on 0 + 0.
        StartPlay();
        // 0 + 0 makes "0" the right answer, worth one point. A drawn question has random operands,
        // so this fixed answer would not do there.
        if (!c.questionDrawn) {
            Type("0\r");
            EXPECT_EQ(State().user.score, 1);
        }
    }
}

TEST_F(Startup, AQuestionnaireSaveThatFailsShowsTheErrorAndAsksAgainNextTime) {
    WriteFile(savePath, "3\r\n15\r\n0\r\n");
    // The folder is moved away before the key is sent, so the answer is accepted and its save then
    // fails. The reply and the error box that follow are dismissed by the driver's default Enter.
    Start({[this](QWidget* box) {
        std::filesystem::rename(dir / "dat", dir / "gone");  // while the question is open
        QTest::keyClick(box, Qt::Key_Y);
    }});
    ASSERT_EQ(startupBoxes.size(), 3u);
    EXPECT_EQ(startupBoxes[1].text, U(u8"そうだよね！"));
    EXPECT_EQ(startupBoxes[2].text, U(u8"ファイル .\\dat\\sav.dat を作成できません."));
    // Index 2 is the third line, the flag: the answer has reached the list in memory although the
    // file never got it.
    EXPECT_EQ(records::Get(Form1->Memo1->Text, 2), "1");
    EXPECT_TRUE(MusicCalls().empty());
    // The folder must be back before savePath can be read. The flag in the file is still 0, which
    // is what makes the next start ask again.
    std::filesystem::rename(dir / "gone", dir / "dat");
    EXPECT_EQ(ReadFile(savePath), "3\r\n15\r\n0\r\n");
}

// Every start seeds the random source from the clock, so the questions of one start are
// not those of the last. Starts are processes of their own here: within one process the
// source's state would carry over and hide an unseeded start. Two starts may draw the
// same first question by chance (1 in 2500), so a few more are allowed; unseeded, every
// start draws the same one.
TEST_F(Startup, TwoStartsOfTheGameShowDifferentFirstQuestions) {
    auto start = [&] {
        // The game reads its files relative to the current folder, hence the cd. A start that
        // hangs is ended after 60 seconds with a non-zero status, which the pclose check reports.
        const std::string command = "cd '" + dir.path() + "' && exec timeout 60 '" FIRST_QUESTION_PATH "'";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            EXPECT_EQ(pclose(pipe), 0) << out;
        }
        return out;
    };
    const std::string first = start();
    // Must hold before any comparison: empty or garbled output would otherwise count as a
    // different question.
    ASSERT_TRUE(QString::fromStdString(first).contains(QRegularExpression("^[0-9]{1,2}\\+[0-9]{1,2}=\n$"))) << first;
    std::vector<std::string> later;
    // Stops at the first question that differs, so the last entry decides the test. The empty()
    // check comes first because back() on an empty vector is undefined. All four later starts
    // matching by chance has odds of 1 in 2500 to the fourth power.
    for (int run = 0; run < 4 && (later.empty() || later.back() == first); ++run) later.push_back(start());
    EXPECT_NE(later.back(), first) << "the same first question in " << later.size() + 1 << " starts";
}

TEST_F(Startup, MusicCallsOverAWholeRun) {
    // The tune beside this program, which the test runs from a folder other than its own.
    const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    ASSERT_TRUE(std::all_of(folder.begin(), folder.end(), [](char c) { return c > 0; }))
        << "a build folder of plain characters reads the same in CP932";
    const std::string listed = "GGSAddList(" + folder + "/dat/asa.mid,1,1)";
    Start();
    // Were the two folders the same, the listed path could not show which of them the tune was
    // looked up in.
    ASSERT_NE(std::filesystem::current_path().string(), folder);
    EXPECT_EQ(MusicCalls(), (std::vector<std::string>{"GGSSetDevice(-1000)", listed}));
    ASSERT_EQ(MusicWindowHandles().size(), 1u);
    EXPECT_EQ(MusicWindowHandles()[0], Form1->Handle());
    StartPlay();
    // Digits, Enter, a space and a backspace during play must add no music call.
    Type("12\r3 45\b");
    // The countdown starts at 60, so 60 ticks bring it to 0 and the 61st ends play. The key typed
    // after that must not start the tune again.
    Tick(61);
    Type("7");
    Close();
    EXPECT_EQ(MusicCalls(),
              (std::vector<std::string>{"GGSSetDevice(-1000)", listed, "GGSPlay(2,1,0)", "GGSStop()", "GGSFree()"}));
}

TEST_F(Startup, ClosingBeforeAnyKeyStillStopsAndFreesTheMusic) {
    Start();
    Close();
    // Two calls from start-up and two from closing, with no GGSPlay between them.
    ASSERT_EQ(MusicCalls().size(), 4u);
    EXPECT_EQ(MusicCalls()[2], "GGSStop()");
    EXPECT_EQ(MusicCalls()[3], "GGSFree()");
    EXPECT_EQ(ReadFile(savePath), "3\r\n15\r\n1\r\n");
    EXPECT_FALSE(FileExists(reportPath));
}

// The key marks play as started before the picture is loaded, and the failure skips what comes
// after: the clock, the timer, the labels and the tune. Later keys are therefore handled as
// answers.
TEST_F(Startup, APlayPictureThatFailsStartsNoMusicAndNoCountdown) {
    const std::string playPicture = dir / "dat/numo.bmp";
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(playPicture); }, u8"ファイル .\\dat\\numo.bmp は開けません."},
        {"a FIFO", [&] { MakeFifo(playPicture); }, u8"ファイル .\\dat\\numo.bmp は開けません."},
        {"a link to /dev/zero",
         [&] {
             std::filesystem::remove(playPicture);
             std::filesystem::create_symlink("/dev/zero", playPicture);
         },
         u8"ファイル .\\dat\\numo.bmp は開けません."},
        {"bigger than any picture", [&] { WriteBigPicture(playPicture); }, kTooBigPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        SetUp();
        c.prepare();
        Start();
        // Taken after Start, which replaces the driver itself and would leave an earlier reference
        // dangling.
        BoxDriver& boxes = Boxes();
        EXPECT_FALSE(WaitedForAWriter(playPicture, [&] { Type("a"); }));
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, U(c.message));
        EXPECT_TRUE(State().started);
        EXPECT_EQ(State().user.time, 0);
        EXPECT_FALSE(Form1->Timer1->Enabled());
        for (TLabel* hidden : {Form1->LBSCORE, Form1->LBtime, Form1->LBkotae, Form1->mondai})
            EXPECT_FALSE(hidden->Visible());
        EXPECT_NE(Form1->pic->Picture->Graphic(), nullptr);  // the start picture stays
        // Known operands make "2" the right answer in place of the random question drawn at
        // start-up.
        State().numA = 1;
        State().numB = 1;
        Type("2\r");  // taken as an answer, unseen
        EXPECT_EQ(State().user.score, 1);
        // Still one box: the later keys did not try to load the picture again.
        EXPECT_EQ(boxes.Seen().size(), 1u);
        Close();
        // Read after Close, so the four are the two start-up calls plus stop and free.
        EXPECT_EQ(MusicCalls().size(), 4u);
        for (const std::string& call : MusicCalls()) EXPECT_NE(call, "GGSPlay(2,1,0)");
    }
}

}  // namespace
