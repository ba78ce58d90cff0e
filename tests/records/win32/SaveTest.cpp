// Saves on Windows: the old save stays whole whenever a save fails, the box says which
// file, and a Japanese name is the file's real name.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Children.h"
#include "Support.h"
#include "forms/Exception.h"
#include "records/LineList.h"

namespace {

using namespace records;
using namespace records_test;
namespace fs = std::filesystem;

const std::string kOld = "3\r\n15\r\n";
const std::string kNew = "4\r\n20\r\n";

std::string CannotCreate(const std::string& path) { return "ファイル " + path + " を作成できません"; }

class Win32Save : public testing::Test {
protected:
    void SetUp() override {
        folder_ = root_ / "dat";
        fs::create_directory(fs::u8path(folder_));
        save_ = folder_ + "\\sav.dat";
        WriteFile(save_, kOld);
    }
    void ExpectOldSaveAlone() {
        EXPECT_EQ(ReadFile(save_), kOld);
        EXPECT_EQ(Entries(folder_), std::vector<std::string>{"sav.dat"});
    }

    ScratchDir root_;
    std::string folder_, save_;
};

TEST_F(Win32Save, ReplacesTheFileAndLeavesNothingElse) {
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, save_); }), kNoException);
    EXPECT_EQ(ReadFile(save_), kNew);
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"sav.dat"});
    // A save that was killed left its temporary file: the next save clears it.
    WriteFile(folder_ + "\\.sav.dat.123.tmp", "half");
    EXPECT_EQ(Outcome([&] { SaveToFile(kOld, save_); }), kNoException);
    ExpectOldSaveAlone();
}

// Another program holds the save open and shares it with nobody: the save is refused with
// the box's text, and the file is as it was once that program lets go.
TEST_F(Win32Save, AFileHeldWithoutSharingIsNotLost) {
    {
        test_children::Child holder(test_children::kHoldFile, save_);
        ASSERT_TRUE(holder.started());
        EXPECT_EQ(Outcome([&] { SaveToFile(kNew, save_); }), CannotCreate(save_));
        holder.Kill();
    }
    ExpectOldSaveAlone();
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, save_); }), kNoException);
    EXPECT_EQ(ReadFile(save_), kNew);
}

// What writing in place would refuse, the save refuses too, and the old file stays.
TEST_F(Win32Save, WhatCannotBeWrittenIsRefused) {
    SetFileAttributesW(fs::u8path(save_).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, save_); }), CannotCreate(save_));
    SetFileAttributesW(fs::u8path(save_).c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectOldSaveAlone();
    const std::string folderInTheWay = folder_ + "\\sub";
    fs::create_directory(fs::u8path(folderInTheWay));
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, folderInTheWay); }), CannotCreate(folderInTheWay));
    const std::string noFolder = root_.path() + "\\missing\\sav.dat";
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, noFolder); }), CannotCreate(noFolder));
    fs::remove(fs::u8path(folderInTheWay));
    ExpectOldSaveAlone();
}

TEST_F(Win32Save, AReadOnlyFolderKeepsItsSave) {
    SetFileAttributesW(fs::u8path(folder_).c_str(), FILE_ATTRIBUTE_READONLY);
    // Windows lets a folder marked read-only take files; Wine maps the mark to the folder's
    // permissions, which hold back every user but root.
    const std::wstring probe = fs::u8path(folder_ + "\\probe").wstring();
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        SetFileAttributesW(fs::u8path(folder_).c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this user may write to a read-only folder here";
    }
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, save_); }), CannotCreate(save_));
    SetFileAttributesW(fs::u8path(folder_).c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectOldSaveAlone();
}

TEST_F(Win32Save, AJapaneseNameIsTheFilesRealName) {
    const std::string name = "スコア.txt";  // CP932, as this file is built
    EXPECT_EQ(Outcome([&] { SaveToFile(kNew, folder_ + "\\" + name); }), kNoException);
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"sav.dat", u8"スコア.txt"}));
    std::string text;
    LoadFromFile(text, folder_ + "\\" + name);
    EXPECT_EQ(text, kNew);
}

}  // namespace
