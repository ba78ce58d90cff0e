// The real MIDI player as the game drives it, with FluidSynth's file driver standing in for
// a sound card so that the tests can hear what would have been played.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Smf.h"
#include "TestFiles.h"
#include "TunePrograms.h"
#include "Wav.h"
#include "music/GuruGuruSMF.h"

namespace {

using namespace std::chrono_literals;

int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// Polls, so that a slow machine only makes a test slower, never wrong.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds patience = 20s) {
    auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The game's tune made `size` bytes long by a chunk of no known kind after its tracks, which
// players pass over.
std::string TunePaddedTo(size_t size) {
    std::string tune = ReadFile(NUMO_TUNE_PATH);
    size_t padding = size - tune.size() - 8;
    return tune + "XPAD" + smf::BigEndian(static_cast<unsigned>(padding), 4) + std::string(padding, '\0');
}

// -1 when there is no such file.
long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A one-track file: one note of `noteTicks`, then silence until `lengthTicks` (960 ticks
// a second).
std::string TinyMidi(int noteTicks, int lengthTicks) {
    return smf::File()
        .Track()
        .At(0, smf::Program(0, 0))
        .At(0, smf::NoteOn(0, 72))
        .At(noteTicks, smf::NoteOff(0, 72))
        .EndAt(lengthTicks)
        .Bytes();
}

class Player : public testing::Test {
protected:
    void SetUp() override {
        baseline_ = ThreadCount();
        folder_ = scratch_.path();
        output_ = folder_ + "/out.wav";
        setenv("SMFPLAYER_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
        setenv("SMFPLAYER_AUDIO_DRIVER", "file", 1);
        setenv("SMFPLAYER_AUDIO_FILE", output_.c_str(), 1);
    }

    void TearDown() override {
        EXPECT_EQ(GGSFree(), 0);
        // Nothing of the player may outlive Free: no audio thread, no loader.
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= baseline_; }, 5s))
            << ThreadCount() << " threads after Free, " << baseline_ << " before";
        unsetenv("SMFPLAYER_SOUNDFONT");
        unsetenv("SMFPLAYER_AUDIO_DRIVER");
        unsetenv("SMFPLAYER_AUDIO_FILE");
    }

    std::string Make(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "/" + name;
        WriteFile(path, bytes);
        return path;
    }

    // Waits until the output holds `seconds` of 44.1 kHz 16-bit stereo sound.
    bool WaitForSound(double seconds) {
        long bytes = static_cast<long>(seconds * 44100 * 4);
        return WaitFor([&] { return FileSize(output_) > bytes; });
    }

    ScratchDir scratch_;
    int baseline_ = 0;
    std::string folder_, output_;
};

TEST_F(Player, PlaysTheTuneByItselfFromACopiedNameAndStopSilencesIt) {
    ASSERT_EQ(GGSSetDevice(GGSDeviceValue, 0x5eed), 0);
    {
        std::string tune = NUMO_TUNE_PATH;
        std::vector<char> name(tune.begin(), tune.end());
        name.push_back('\0');
        ASSERT_EQ(GGSAddList(name.data(), GGSAddListOption, 1), 0);
        std::fill(name.begin(), name.end(), 'x');  // the game frees its string right away
    }
    // Before the SoundFont can have loaded: the music must start when it has.
    ASSERT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    ASSERT_TRUE(WaitForSound(2.0)) << "no sound came out";
    EXPECT_GT(ThreadCount(), baseline_) << "playing without a thread of its own?";

    ASSERT_EQ(GGSStop(), 0);
    long stoppedAt = FileSize(output_);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(FileSize(output_), stoppedAt) << "sound still being made after Stop";

    auto wav = ReadWav(output_);
    ASSERT_TRUE(wav);
    EXPECT_GT(wav->Rms(0.5, wav->Seconds()), 0.005);
}

// The tune's instruments are read while the player prepares and then kept: playing reads
// no SoundFont, not even when the tune goes back to an instrument it had left. Nothing
// else is read: a tune listed once the SoundFont is gone finds no instrument of its own.
TEST_F(Player, PlaysFromMemoryOnceItHasPreparedAndHoldsNothingElse) {
    std::string soundFont = Make("copy.sf2", ReadFile("/usr/share/sounds/sf2/TimGM6mb.sf2"));
    setenv("SMFPLAYER_SOUNDFONT", soundFont.c_str(), 1);
    // A two-second loop: square lead, bass, the lead again, then a snare of the reset kit.
    using namespace smf;
    std::string changes = Make("changes.mid", File()
                                                  .Track()
                                                  .At(0, Program(0, 80))
                                                  .At(0, NoteOn(0, 72))
                                                  .At(240, NoteOff(0, 72))
                                                  .At(480, Program(0, 33))
                                                  .At(480, NoteOn(0, 40))
                                                  .At(720, NoteOff(0, 40))
                                                  .At(960, Program(0, 80))
                                                  .At(960, NoteOn(0, 72))
                                                  .At(1200, NoteOff(0, 72))
                                                  .At(1440, NoteOn(9, 38))
                                                  .At(1560, NoteOff(9, 38))
                                                  .EndAt(1920)
                                                  .Bytes());
    GGSSetDevice(GGSDeviceValue, 0);
    GGSAddList(changes.c_str(), GGSAddListOption, 1);
    GGSPlay(GGSPlayOption, 1, 0);
    ASSERT_TRUE(WaitForSound(0.05));
    ASSERT_EQ(std::remove(soundFont.c_str()), 0);
    double goneAt = FileSize(output_) / (44100.0 * 4);
    double pass = 2.0 * std::ceil(goneAt / 2.0);  // the first whole pass without the file
    ASSERT_TRUE(WaitForSound(pass + 2.0));
    GGSStop();
    auto wav = ReadWav(output_);
    ASSERT_TRUE(wav);
    for (double note : {0.0, 0.5, 1.0, 1.5})
        EXPECT_GT(wav->Rms(pass + note + 0.02, pass + note + 0.1), 0.002) << "no note at " << note << " s of the pass";

    std::string organ =
        Make("organ.mid",
             File().Track().At(0, Program(0, 19)).At(0, NoteOn(0, 60)).At(480, NoteOff(0, 60)).EndAt(960).Bytes());
    std::remove(output_.c_str());
    GGSAddList(organ.c_str(), GGSAddListOption, 2);
    GGSPlay(GGSPlayOption, 2, 0);
    std::this_thread::sleep_for(1s);  // long enough to hear the organ, had it been kept
    GGSStop();
    // Silence, or no sound at all: FluidSynth must not play an instrument it could not
    // read, which would crash it.
    if (auto organWav = ReadWav(output_)) {
        EXPECT_LT(organWav->Rms(0, organWav->Seconds()), 0.001)
            << "an instrument the first tune never played was in memory";
    }
}

TEST_F(Player, LoopsTheTuneForever) {
    // A quarter-second note in a half-second file: after seconds of output, notes are
    // still starting, pass after pass.
    std::string name = Make("tiny.mid", TinyMidi(240, 480));
    GGSSetDevice(GGSDeviceValue, 0);
    GGSAddList(name.c_str(), GGSAddListOption, 1);
    ASSERT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    ASSERT_TRUE(WaitForSound(4.0));
    GGSStop();
    auto wav = ReadWav(output_);
    ASSERT_TRUE(wav);
    ASSERT_GT(wav->Seconds(), 3.5);
    for (double at = 1.0; at + 0.5 <= 3.5; at += 0.5)
        EXPECT_GT(wav->Rms(at, at + 0.5), 0.002) << "silent from " << at << " s";
}

TEST_F(Player, PlaysAgainAfterStop) {
    GGSSetDevice(GGSDeviceValue, 0);
    GGSAddList(NUMO_TUNE_PATH, GGSAddListOption, 1);
    ASSERT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    ASSERT_TRUE(WaitForSound(1.0));
    GGSStop();
    std::remove(output_.c_str());
    ASSERT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    ASSERT_TRUE(WaitForSound(1.0)) << "no sound after playing again";
    GGSStop();
    auto wav = ReadWav(output_);
    ASSERT_TRUE(wav);
    EXPECT_GT(wav->Rms(0.2, wav->Seconds()), 0.005);
}

// What one tune leaves set on a channel is gone when the next Play starts: Stop resets the
// controllers. The first tune turns channel 0's expression down to nothing; the second,
// which never sets it, must be heard.
TEST_F(Player, ATuneStartsWithTheControllersTheLastOneLeftReset) {
    std::string muting = Make("muting.mid", smf::File()
                                                .Track()
                                                .At(0, smf::Program(0, 0))
                                                .At(0, smf::Control(0, 11, 0))
                                                .At(0, smf::NoteOn(0, 60))
                                                .At(1920, smf::NoteOff(0, 60))
                                                .EndAt(1920)
                                                .Bytes());
    std::string plain = Make("plain.mid", TinyMidi(1900, 1920));
    GGSSetDevice(GGSDeviceValue, 0);
    GGSAddList(muting.c_str(), GGSAddListOption, 1);
    GGSAddList(plain.c_str(), GGSAddListOption, 2);
    ASSERT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    ASSERT_TRUE(WaitForSound(0.5));
    GGSStop();
    auto muted = ReadWav(output_);
    ASSERT_TRUE(muted);
    EXPECT_LT(muted->Rms(0, muted->Seconds()), 0.001) << "the first tune was to be silent";
    std::remove(output_.c_str());
    ASSERT_EQ(GGSPlay(GGSPlayOption, 2, 0), 0);
    ASSERT_TRUE(WaitForSound(1.0));
    GGSStop();
    auto wav = ReadWav(output_);
    ASSERT_TRUE(wav);
    EXPECT_GT(wav->Rms(0.1, 0.9), 0.005) << "the expression the last tune left still holds";
}

// Calls in every stage and order the game could get wrong. D SetDevice, A AddList of the
// tune as 1, N AddList of a null name, P Play 1, U Play of an unlisted 7, S Stop, F Free.
struct Order {
    const char* calls;
    std::vector<int> results;
};

void PrintTo(const Order& order, std::ostream* os) { *os << '"' << order.calls << '"'; }

class PlayerCallOrder : public Player, public testing::WithParamInterface<Order> {};

TEST_P(PlayerCallOrder, EveryCallIsHarmless) {
    const Order& order = GetParam();
    std::vector<int> results;
    for (const char* c = order.calls; *c; ++c) {
        switch (*c) {
            case 'D': results.push_back(GGSSetDevice(GGSDeviceValue, 0)); break;
            case 'A': results.push_back(GGSAddList(NUMO_TUNE_PATH, GGSAddListOption, 1)); break;
            case 'N': results.push_back(GGSAddList(nullptr, GGSAddListOption, 1)); break;
            case 'P': results.push_back(GGSPlay(GGSPlayOption, 1, 0)); break;
            case 'U': results.push_back(GGSPlay(GGSPlayOption, 7, 0)); break;
            case 'S': results.push_back(GGSStop()); break;
            case 'F': results.push_back(GGSFree()); break;
            case '.': std::this_thread::sleep_for(200ms); break;  // let the player get going
        }
    }
    EXPECT_EQ(results, order.results);
}

constexpr int kNotPrepared = SMFPLAYER_NOT_PREPARED;

INSTANTIATE_TEST_SUITE_P(
    Orders, PlayerCallOrder,
    testing::Values(Order{"S", {0}}, Order{"F", {0}}, Order{"FF", {0, 0}}, Order{"SS", {0, 0}},
                    Order{"P", {kNotPrepared}}, Order{"AP", {0, kNotPrepared}},  // listed, but no device chosen
                    Order{"DP.S", {0, kNotPrepared, 0}},                         // a device, but nothing listed
                    Order{"DNU", {0, SMFPLAYER_BAD_ARGUMENT, kNotPrepared}},
                    Order{"DDAAPP.SS", {0, 0, 0, 0, 0, 0, 0, 0}}, Order{"DAP.F", {0, 0, 0, 0}},  // Free while playing
                    Order{"DAPF", {0, 0, 0, 0}},                      // Free before the SoundFont is in
                    Order{"DAP.FPS", {0, 0, 0, 0, kNotPrepared, 0}},  // after Free, nothing is listed
                    Order{"DAP.FDAP.S", {0, 0, 0, 0, 0, 0, 0, 0}},    // a second life after Free
                    Order{"PADSP.", {kNotPrepared, 0, 0, 0, 0}}, Order{"DAP.P.P.", {0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<Order>& info) {
        std::string name = info.param.calls;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

TEST_F(Player, NoSoundDeviceMeansNoMusicAndNoHang) {
    setenv("SMFPLAYER_AUDIO_DRIVER", "no-such-driver", 1);
    EXPECT_EQ(GGSSetDevice(GGSDeviceValue, 0), 0);
    EXPECT_EQ(GGSAddList(NUMO_TUNE_PATH, GGSAddListOption, 1), 0);
    EXPECT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    std::this_thread::sleep_for(500ms);  // long enough for it to have tried the device
    EXPECT_EQ(GGSStop(), 0);
    EXPECT_EQ(GGSFree(), 0);
    EXPECT_EQ(FileSize(output_), -1);
}

TEST_F(Player, NoSoundFontMeansNoMusicAndNoHang) {
    setenv("SMFPLAYER_SOUNDFONT", (folder_ + "/missing.sf2").c_str(), 1);
    EXPECT_EQ(GGSSetDevice(GGSDeviceValue, 0), 0);
    EXPECT_EQ(GGSAddList(NUMO_TUNE_PATH, GGSAddListOption, 1), 0);
    EXPECT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(GGSStop(), 0);
    EXPECT_EQ(FileSize(output_), -1);
}

TEST_F(Player, KeepsTheTerminalQuietWhenThereIsNoSound) {
    // FluidSynth logs a driver it cannot find; ALSA reports a machine without a sound card.
    // Neither belongs in the game's terminal. The tune has no notes, so a machine that
    // does have a card hears nothing either.
    std::string noNotes = Make("no-notes.mid", std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
    std::string log = folder_ + "/stderr.txt";
    std::fflush(stderr);
    int saved = dup(2);
    FILE* capture = std::fopen(log.c_str(), "w");
    ASSERT_TRUE(capture);
    dup2(fileno(capture), 2);
    for (const char* driver : {"no-such-driver", "alsa"}) {
        setenv("SMFPLAYER_AUDIO_DRIVER", driver, 1);
        GGSSetDevice(GGSDeviceValue, 0);
        GGSAddList(driver == std::string("alsa") ? noNotes.c_str() : NUMO_TUNE_PATH, GGSAddListOption, 1);
        GGSPlay(GGSPlayOption, 1, 0);
        std::this_thread::sleep_for(400ms);
        GGSStop();
        GGSFree();
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(capture);
    EXPECT_EQ(ReadFile(log), "");
}

// A damaged tune must cost the game its music, nothing more. The looping player would
// otherwise retry a file it cannot read without end, and Stop would never return. A tune
// cut short still plays what is left of it, as FluidSynth reads what it can.
TEST_F(Player, ABrokenOrMissingTuneIsOnlySilence) {
    std::string tune = ReadFile(NUMO_TUNE_PATH);
    ASSERT_GT(tune.size(), 100u);
    struct Broken {
        const char* what;
        std::string bytes;
        bool partlyReadable;
    };
    const Broken files[] = {
        {"empty", "", false},
        {"text", "this is not a MIDI file at all", false},
        {"header only", tune.substr(0, 14), false},
        {"no tracks", std::string("MThd\0\0\0\6\0\1\0\0\x01\xE0", 14), false},
        {"track longer than the file", tune.substr(0, 18) + std::string("\x7F\xFF\xFF\xFF", 4) + tune.substr(22, 40),
         false},
        {"cut short", tune.substr(0, tune.size() / 3), true},
        // FluidSynth's player would hold some 17 bytes for every byte of it.
        {"larger than the largest tune it reads", TunePaddedTo(smfplayer::kMaxTuneBytes + 1), false},
    };
    for (const Broken& file : files) {
        SCOPED_TRACE(file.what);
        std::string name = Make("broken.mid", file.bytes);
        EXPECT_EQ(GGSSetDevice(GGSDeviceValue, 0), 0);
        EXPECT_EQ(GGSAddList(name.c_str(), GGSAddListOption, 1), 0);
        EXPECT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
        std::this_thread::sleep_for(400ms);  // time to try the file, and to spin if it would
        EXPECT_EQ(GGSStop(), 0);
        EXPECT_EQ(GGSFree(), 0);
        auto wav = ReadWav(output_);
        std::remove(output_.c_str());
        if (file.partlyReadable) continue;
        if (wav) {
            EXPECT_LT(wav->Rms(0, wav->Seconds()), 0.001);
        }
        EXPECT_NE(SmfPlayerRenderToWav(name.c_str(), (folder_ + "/render.wav").c_str()), 0);
        std::remove((folder_ + "/render.wav").c_str());
    }
    EXPECT_EQ(GGSSetDevice(GGSDeviceValue, 0), 0);
    EXPECT_EQ(GGSAddList((folder_ + "/missing.mid").c_str(), GGSAddListOption, 1), 0);
    EXPECT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(GGSStop(), 0);
    EXPECT_EQ(FileSize(output_), -1);
}

TEST_F(Player, PlaysATuneAsLargeAsTheLargestItReads) {
    std::string name = Make("large.mid", TunePaddedTo(smfplayer::kMaxTuneBytes));
    GGSSetDevice(GGSDeviceValue, 0);
    GGSAddList(name.c_str(), GGSAddListOption, 1);
    GGSPlay(GGSPlayOption, 1, 0);
    ASSERT_TRUE(WaitForSound(1.0));
    GGSStop();
    auto wav = ReadWav(output_);
    ASSERT_TRUE(wav);
    EXPECT_GT(wav->Rms(0.2, wav->Seconds()), 0.005);
}

// What is no plain file is no tune either, and none is waited for: a FIFO that nobody
// writes would otherwise hold the player's thread, and Free, and the game's close.
TEST_F(Player, ATuneThatIsNoPlainFileIsOnlySilence) {
    const std::string name = folder_ + "/odd.mid";
    for (std::size_t i = 0; i < kNotPlainFileCount; ++i) {
        SCOPED_TRACE(kNotPlainFiles[i].kind);
        kNotPlainFiles[i].make(name);
        EXPECT_FALSE(WaitedForAWriter(name, [&] {
            EXPECT_EQ(GGSSetDevice(GGSDeviceValue, 0), 0);
            EXPECT_EQ(GGSAddList(name.c_str(), GGSAddListOption, 1), 0);
            EXPECT_EQ(GGSPlay(GGSPlayOption, 1, 0), 0);
            std::this_thread::sleep_for(300ms);  // time to try the file
            EXPECT_EQ(GGSStop(), 0);
            EXPECT_EQ(GGSFree(), 0);
        }));
        std::remove(output_.c_str());
    }
}

TEST_F(Player, FindsATuneWhoseCp932NameIsAUtf8Path) {
    // The game hands over CP932; the file system has UTF-8 names.
    Make(u8"ぬも.mid", ReadFile(NUMO_TUNE_PATH));
    std::string cp932Name = folder_ + "/ぬも.mid";  // a CP932 literal in this file
    ASSERT_NE(cp932Name, folder_ + u8"/ぬも.mid");
    GGSSetDevice(GGSDeviceValue, 0);
    GGSAddList(cp932Name.c_str(), GGSAddListOption, 1);
    GGSPlay(GGSPlayOption, 1, 0);
    EXPECT_TRUE(WaitForSound(1.0)) << "the tune was not found under its UTF-8 name";
}

TEST_F(Player, FindsATuneWhoseNameIsNotCp932AsItsOwnBytes) {
    // A name with no CP932 reading (a lone 0x80 byte) is tried as the bytes it is.
    std::string odd = Make("\x80odd.mid", ReadFile(NUMO_TUNE_PATH));
    GGSSetDevice(GGSDeviceValue, 0);
    GGSAddList(odd.c_str(), GGSAddListOption, 1);
    GGSPlay(GGSPlayOption, 1, 0);
    EXPECT_TRUE(WaitForSound(1.0)) << "the tune was not found under its own bytes";
}

// The name the game makes for the tune beside it, whatever its folder is called: among
// them characters whose CP932 form reads back as another character, and one with none.
TEST_F(Player, FindsTheTuneBesideTheProgramWhateverItsFolderIsCalled) {
    const std::string tune = ReadFile(NUMO_TUNE_PATH);
    for (const char* folder : {u8"ゲーム", u8"ゲーム〜", u8"a−b", u8"a—b", u8"a‖b", u8"¢", u8"🎵", u8"ゲーム〜🎵"}) {
        SCOPED_TRACE(folder);
        const std::string game = folder_ + "/" + folder;
        std::filesystem::create_directories(game + "/dat");
        WriteFile(game + "/dat/asa.mid", tune);
        GGSSetDevice(GGSDeviceValue, 0);
        GGSAddList(MusicFileName(game + "/numo").c_str(), GGSAddListOption, 1);
        GGSPlay(GGSPlayOption, 1, 0);
        EXPECT_TRUE(WaitForSound(0.2)) << "the tune was not found";
        GGSStop();
        GGSFree();
        std::remove(output_.c_str());
    }
}

}  // namespace
