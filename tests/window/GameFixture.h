#pragma once
// A game folder made by the test, the game started in it, and ways to play it.
#include <gtest/gtest.h>
#include <QTest>

#include <memory>

#include "Boxes.h"
#include "MusicRecorder.h"
#include "TestFiles.h"
#include "forms/QtAccess.h"
#include "records/LineList.h"
#include "window/Unit1.h"

class GameTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string savePath = dir / "dat/sav.dat";
    std::string reportPath = dir / u8"スコア.txt";  // the file system's name is UTF-8

    void SetUp() override {
        std::filesystem::create_directory(dir / "dat");
        WriteFile(dir / "dat/stat.bmp", Bmp24(256, 257, 0x3366CC));
        WriteFile(dir / "dat/numo.bmp", Bmp24(256, 257, 0x22AA44));
        WriteFile(savePath, "3\r\n15\r\n1\r\n");
        ResetMusicCalls();
    }

    void TearDown() override {
        Close();
        app_.reset();
        cd_.reset();
    }

    // Starts the game as its entry does: title, then the window with FormCreate.
    void Start(std::vector<BoxDriver::Action> boxes = {}) {
        app_.reset();
        if (!cd_) cd_ = std::make_unique<CurrentDir>(dir.path());
        app_ = std::make_unique<TApplication>();
        app_->SetTitle("ぬも");
        Boxes(std::move(boxes));
        app_->CreateForm(Form1);
        startupBoxes = boxes_->Seen();
        Boxes();
    }

    // From now on boxes get these actions, then Enter; what they show is in Seen().
    BoxDriver& Boxes(std::vector<BoxDriver::Action> actions = {}) {
        boxes_.reset();
        boxes_ = std::make_unique<BoxDriver>(std::move(actions));
        return *boxes_;
    }

    void Close() {
        if (Form1) TForm::Free(Form1);
        Form1 = nullptr;
    }

    QWidget* Window() { return forms::FormWidget(*Form1); }

    // The play of the window started last; each window starts with a play of its own.
    static quiz::PlayState& State() { return Form1->play; }

    // A character as the keyboard delivers it.
    void Type(const std::string& characters) {
        for (char c : characters) Form1->KeyPress(c);
    }

    // Starts play with a key and takes the real timer out of the test's way: ticks then
    // come only from Tick().
    void StartPlay(char key = 'a') {
        Type(std::string(1, key));
        ASSERT_TRUE(State().started);
        ASSERT_TRUE(Form1->Timer1->Enabled());
        Form1->Timer1->SetEnabled(false);
    }

    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) Dispatch([] { Form1->Timer1Timer(Form1->Timer1); });
    }

    // Types the right answer to the question on screen.
    std::string RightAnswer() const { return std::to_string(State().numA + State().numB); }

    std::vector<SeenBox> startupBoxes;

private:
    std::unique_ptr<CurrentDir> cd_;
    std::unique_ptr<TApplication> app_;
    // Always there, so that a box nobody expected fails its test instead of hanging it.
    std::unique_ptr<BoxDriver> boxes_ = std::make_unique<BoxDriver>();
};
