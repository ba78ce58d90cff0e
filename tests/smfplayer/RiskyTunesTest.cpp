// Tunes and failures that once hung the player or crashed the process, each played in a
// fresh copy of this program (gtest's "threadsafe" death-test style re-executes it), so
// that a hang or a crash fails its case instead of ending the run. A case that hangs is
// ended by an alarm.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Smf.h"
#include "Wav.h"
#include "smfplayer/SmfPlayer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr unsigned kPatienceSeconds = 30;  // for a whole case; more means it hangs

long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// CPU seconds the whole process has used, all its threads together.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// gtest's own assertions made in the child process go unseen by the parent; these go to
// stderr, which the parent prints when the child fails.
int failures = 0;
void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
}

// Runs in the child: exit status 0 only if every check held.
void Finish() { std::exit(failures == 0 ? 0 : 1); }

class RiskyTunes : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The case's copy of the program sets the test up again: it works in the folder
        // its parent made, which the parent removes.
        if (const char* parents = std::getenv(kFolderVariable)) {
            folder_ = parents;
        } else {
            char folder[] = "/tmp/numo-risky-XXXXXX";
            ASSERT_NE(mkdtemp(folder), nullptr);
            folder_ = folder;
            owner_ = true;
            setenv(kFolderVariable, folder_.c_str(), 1);
        }
        output_ = folder_ + "/out.wav";
        setenv("SMFPLAYER_SOUNDFONT", kSoundFont, 1);
        setenv("SMFPLAYER_AUDIO_DRIVER", "file", 1);
        setenv("SMFPLAYER_AUDIO_FILE", output_.c_str(), 1);
    }
    void TearDown() override {
        if (!owner_) return;
        unsetenv(kFolderVariable);
        std::filesystem::remove_all(folder_);
    }

    // In the child, first thing: a case that hangs is killed, and so fails.
    static void Limit() { alarm(kPatienceSeconds); }

    // In the child: the tune playing, started as the game starts its music.
    static void StartPlaying(const std::string& midi) {
        GGSSetDevice(-1000, 0);
        GGSAddList(midi.c_str(), 1, 1);
        GGSPlay(2, 1, 0);
    }

    // A SoundFont of the case's own, which the case may take away while the tune plays.
    std::string SoundFontCopy() const {
        std::string soundFont = folder_ + "/copy.sf2";
        std::filesystem::copy_file(kSoundFont, soundFont, std::filesystem::copy_options::overwrite_existing);
        return soundFont;
    }

    std::string Make(const std::string& name, const std::string& bytes) const {
        std::string path = folder_ + "/" + name;
        Write(path, bytes);
        return path;
    }

    bool WaitForSound(double seconds) const {
        long bytes = static_cast<long>(seconds * 44100 * 4);
        for (auto until = Clock::now() + 20s; Clock::now() < until; std::this_thread::sleep_for(10ms))
            if (FileSize(output_) > bytes) return true;
        return false;
    }

    static constexpr const char* kFolderVariable = "NUMO_RISKY_TEST_FOLDER";
    std::string folder_, output_;
    bool owner_ = false;
};

// Tunes that last no time at all. Looped, FluidSynth started pass after pass of them
// within one block of sound, for ever, at full CPU, and Stop never came back. Played once
// they are silence.
struct Timeless {
    const char* what;
    std::string bytes;
};

void PrintTo(const Timeless& t, std::ostream* os) { *os << t.what; }

class RiskyTimelessTune : public RiskyTunes, public testing::WithParamInterface<Timeless> {};

TEST_P(RiskyTimelessTune, IsSilenceAndNeverSpins) {
    std::string tune = Make("timeless.mid", GetParam().bytes);
    EXPECT_EXIT(
        {
            Limit();
            GGSSetDevice(-1000, 0);
            GGSAddList(tune.c_str(), 1, 1);
            Check(GGSPlay(2, 1, 0) == 0, "Play");
            Check(WaitForSound(0.2), "the player did not run at all");
            // A spinning audio thread uses a whole CPU; the file driver writing silence,
            // a few per cent of one.
            double before = CpuSeconds();
            std::this_thread::sleep_for(1s);
            double used = CpuSeconds() - before;
            Check(used < 0.5, "the player spun: " + std::to_string(used) + " s of CPU in 1 s");
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
            auto wav = ReadWav(output_);
            Check(wav && wav->Rms(0, wav->Seconds()) < 0.001, "a tune of no length was heard");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

std::string OneTrack(const std::string& body) {
    return "MThd" + smf::BigEndian(6, 4) + smf::BigEndian(0, 2) + smf::BigEndian(1, 2) + smf::BigEndian(480, 2) +
           "MTrk" + smf::BigEndian(static_cast<unsigned>(body.size()), 4) + body;
}

INSTANTIATE_TEST_SUITE_P(
    Tunes, RiskyTimelessTune,
    testing::Values(Timeless{"NotesAtTickZero",
                             smf::File().Track().At(0, smf::Program(0, 80)).At(0, smf::NoteOn(0, 60)).Bytes()},
                    Timeless{"OnlyAProgramChange", smf::File().Track().At(0, smf::Program(0, 80)).Bytes()},
                    Timeless{"OnlyEndOfTrack", OneTrack(smf::Event({0, 0xFF, 0x2F, 0}))},
                    Timeless{"AnEmptyTrack", OneTrack("")}),
    [](const testing::TestParamInfo<Timeless>& info) { return std::string(info.param.what); });

// Tunes whose pass lasts next to no time, the largest the player reads among them. Looped,
// FluidSynth read the whole tune again at every pass and restarted it as fast as it ended:
// a 1 MiB tune one tick long kept a core busy for the whole play. Too short to loop, each
// is played once, and costs about what the game's tune does.
struct Short {
    const char* what;
    std::string bytes;
};

void PrintTo(const Short& t, std::ostream* os) { *os << t.what; }

class RiskyShortTune : public RiskyTunes, public testing::WithParamInterface<Short> {};

TEST_P(RiskyShortTune, IsPlayedOnceAndCostsNoMoreThanTheGamesTune) {
    std::string tune = Make("short.mid", GetParam().bytes);
    EXPECT_EXIT(
        {
            Limit();
            // The whole play, from the first call on: preparing the tune counts too.
            double before = CpuSeconds();
            StartPlaying(tune);
            Check(WaitForSound(0.2), "the player did not run at all");
            std::this_thread::sleep_for(3s);
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
            double used = CpuSeconds() - before;
            std::fprintf(stderr, "%s: %.3f s of CPU over the play\n", GetParam().what, used);
            // A looping one spins a whole core; the game's tune costs a few tenths.
            Check(used < 1.5, "the player spun: " + std::to_string(used) + " s of CPU in 3 s");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

std::string OneTickOfMebibyte() {
    std::string events = smf::VarLen(0) + smf::NoteOn(0, 60);
    while (events.size() < 1024 * 1024 - 64) events += smf::VarLen(0) + smf::Event({60, 100});
    events += smf::VarLen(1) + smf::kEndOfTrack;
    return smf::Header(1, 480) + smf::TrackChunk(events);
}

std::string Tempo(unsigned microsPerQuarter) {
    return smf::Event({0xFF, 0x51, 0x03}) + smf::BigEndian(microsPerQuarter, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Tunes, RiskyShortTune,
    testing::Values(Short{"OneTick", smf::File().Track().At(0, smf::NoteOn(0, 60)).EndAt(1).Bytes()},
                    Short{"TenTicks", smf::File().Track().At(0, smf::NoteOn(0, 60)).EndAt(10).Bytes()},
                    Short{"TempoZero", smf::File()
                                           .Track()
                                           .At(0, Tempo(0))
                                           .At(0, smf::NoteOn(0, 60))
                                           .At(480, smf::NoteOff(0, 60))
                                           .EndAt(960)
                                           .Bytes()},
                    Short{"OneMicrosecondQuarters", smf::File()
                                                        .Track()
                                                        .At(0, Tempo(1))
                                                        .At(0, smf::NoteOn(0, 60))
                                                        .At(480, smf::NoteOff(0, 60))
                                                        .EndAt(960)
                                                        .Bytes()},
                    Short{"AMebibyteOneTickLong", OneTickOfMebibyte()}),
    [](const testing::TestParamInfo<Short>& info) { return std::string(info.param.what); });

// The game's tune, for the figure the short ones are held to.
TEST_F(RiskyTunes, TheGamesTuneCostsAFewTenthsOfASecondOverAPlay) {
    EXPECT_EXIT(
        {
            Limit();
            double before = CpuSeconds();
            StartPlaying(NUMO_TUNE_PATH);
            Check(WaitForSound(0.2), "the player did not run at all");
            std::this_thread::sleep_for(3s);
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
            std::fprintf(stderr, "the game's tune: %.3f s of CPU over the play\n", CpuSeconds() - before);
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

// A FIFO where the SoundFont should be (the variable's path, or a package's gone wrong):
// a blocking open would wait for a writer for good, and Free could only leave the thread
// behind. It is no SoundFont: no music, and the player's thread ends with Free.
TEST_F(RiskyTunes, AFifoAsTheSoundFontIsNoSoundFontAndHoldsNothing) {
    std::string fifo = folder_ + "/nobody-writes.sf2";
    ASSERT_TRUE(mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);
    EXPECT_EXIT(
        {
            Limit();
            auto threads = [] {
                int count = 0;
                for (auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
                    count += !entry.path().empty();
                return count;
            };
            const int baseline = threads();
            setenv("SMFPLAYER_SOUNDFONT", fifo.c_str(), 1);
            StartPlaying(NUMO_TUNE_PATH);
            std::this_thread::sleep_for(1s);  // the player's thread has tried the SoundFont
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
            bool gone = false;
            for (auto until = Clock::now() + 20s; !gone && Clock::now() < until; std::this_thread::sleep_for(10ms))
                gone = threads() <= baseline;
            Check(gone, "the player's thread is held by the FIFO");
            Check(FileSize(output_) == -1, "music from a FIFO");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

// The sound device's thread hangs (here the file driver waits for ever for someone to read
// its FIFO): Stop and Free still come back, and the player's next life plays.
TEST_F(RiskyTunes, StopAndFreeReturnWhateverTheSoundDriverDoes) {
    std::string fifo = folder_ + "/nobody-reads.wav";
    // The case's copy of the program comes by here again, and finds it made.
    ASSERT_TRUE(mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);
    EXPECT_EXIT(
        {
            Limit();
            setenv("SMFPLAYER_AUDIO_FILE", fifo.c_str(), 1);
            StartPlaying(NUMO_TUNE_PATH);
            std::this_thread::sleep_for(500ms);  // the player's thread is in the driver by now
            Check(GGSStop() == 0, "Stop");
            Check(GGSFree() == 0, "Free");
            setenv("SMFPLAYER_AUDIO_FILE", output_.c_str(), 1);
            StartPlaying(NUMO_TUNE_PATH);
            Check(WaitForSound(1.0), "no music after the hung player was left behind");
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free again");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

// Tunes whose programs FluidSynth selects by messages other than a plain program change,
// the SoundFont then removed or cut short while they play, as an upgrade of its package
// does. Every instrument they play must already be in memory: one read from the file in
// the audio thread stalls the sound, and one that cannot be read crashed FluidSynth.
// Each pass sets programs 80 and the kit 25 and then selects the reset programs by
// other means, so that those are given up and chosen again on every pass.
struct Reselecting {
    const char* what;
    std::string before;  // what comes first in the track, on tick 0
    std::string select;  // on tick 0, after programs 80 and 25: what selects the others
};

void PrintTo(const Reselecting& r, std::ostream* os) { *os << r.what; }

std::string ReselectingTune(const Reselecting& r) {
    using namespace smf;
    File file;
    file.Track();
    if (!r.before.empty()) file.At(0, r.before);
    file.At(0, Program(0, 80)).At(0, Program(9, 25)).At(0, r.select);
    return file.At(0, NoteOn(0, 60))
        .At(0, NoteOn(9, 38))
        .At(240, NoteOff(0, 60))
        .At(240, NoteOff(9, 38))
        .At(480, Program(0, 80))
        .At(480, Program(9, 25))
        .At(480, NoteOn(0, 67))
        .At(480, NoteOn(9, 38))
        .At(720, NoteOff(0, 67))
        .At(720, NoteOff(9, 38))
        .EndAt(960)
        .Bytes();
}

std::string ManyBankSelects() {
    std::string events;
    for (int i = 0; i < 100000; ++i) events += smf::Control(5, 0, 0) + smf::VarLen(0);
    return events.substr(0, events.size() - 1);  // At() writes the first delta
}

std::string ProgramsPastTheCap() {
    // Past the reader's event cap, program changes as ordinary as any.
    return smf::Program(0, 0) + smf::VarLen(0) + smf::Program(9, 0);
}

enum class Gone { Removed, CutShort };

class RiskySoundFontGone : public RiskyTunes, public testing::WithParamInterface<std::tuple<Reselecting, Gone>> {};

TEST_P(RiskySoundFontGone, ThePlayerPlaysOnFromMemory) {
    const auto& [tune, gone] = GetParam();
    const std::string soundFont = SoundFontCopy();
    std::string midi = Make("tune.mid", ReselectingTune(tune));
    EXPECT_EXIT(
        {
            Limit();
            setenv("SMFPLAYER_SOUNDFONT", soundFont.c_str(), 1);
            StartPlaying(midi);
            Check(WaitForSound(0.05), "no sound came out");
            if (gone == Gone::Removed)
                std::remove(soundFont.c_str());
            else
                std::filesystem::resize_file(soundFont, 4096);
            double goneAt = FileSize(output_) / (44100.0 * 4);
            double pass = std::ceil(goneAt);  // the first whole pass (a second) without the file
            Check(WaitForSound(pass + 2.0), "the music stopped");
            GGSStop();
            GGSFree();
            auto wav = ReadWav(output_);
            Check(wav.has_value(), "no sound file");
            for (double note : {0.0, 0.5, 1.0, 1.5})
                if (wav)
                    Check(wav->Rms(pass + note + 0.02, pass + note + 0.1) > 0.002,
                          "no note at " + std::to_string(note) + " s after the file went");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Tunes, RiskySoundFontGone,
                         testing::Combine(testing::Values(Reselecting{"GmReset", "", smf::GmOn()},
                                                          Reselecting{"GsReset", "", smf::GsReset()},
                                                          Reselecting{"XgReset", "", smf::XgOn()},
                                                          Reselecting{"ProgramChangesPastTheCap", ManyBankSelects(),
                                                                      ProgramsPastTheCap()}),
                                          testing::Values(Gone::Removed, Gone::CutShort)),
                         [](const testing::TestParamInfo<std::tuple<Reselecting, Gone>>& info) {
                             return std::string(std::get<0>(info.param).what) +
                                    (std::get<1>(info.param) == Gone::Removed ? "_Removed" : "_CutShort");
                         });

// A tune that makes the drum channel melodic for most of a pass and a drum channel again
// before it ends, stopped while the channel is melodic and played again once the SoundFont
// is gone. The loop only ever meets the channel as drums at the tune's start, and so does
// the start after a stop: the player puts the synthesizer back as it was first. Otherwise
// the program change at the start would ask for a melodic instrument nobody held.
TEST_F(RiskyTunes, PlayedAgainAfterAStopInTheMiddleItStartsAsTheFirstTime) {
    using namespace smf;
    const std::string soundFont = SoundFontCopy();
    std::string midi = Make("modes.mid", File()
                                             .Track()
                                             .At(0, Program(9, 25))
                                             .At(0, NoteOn(9, 38))
                                             .At(200, NoteOff(9, 38))
                                             .At(240, GsDataSet(0x7F, 0x401015, 0x00))   // part 10, channel 10, melodic
                                             .At(3600, GsDataSet(0x7F, 0x401015, 0x01))  // drums again
                                             .EndAt(3840)
                                             .Bytes());
    EXPECT_EXIT(
        {
            Limit();
            setenv("SMFPLAYER_SOUNDFONT", soundFont.c_str(), 1);
            StartPlaying(midi);
            Check(WaitForSound(1.0), "no sound came out");
            GGSStop();
            double stoppedAt = FileSize(output_) / (44100.0 * 4);
            Check(stoppedAt > 0.25 && stoppedAt < 3.75, "stopped outside the drum part: " + std::to_string(stoppedAt));
            std::remove(soundFont.c_str());
            std::remove(output_.c_str());
            GGSPlay(2, 1, 0);
            Check(WaitForSound(0.5), "no sound after playing again");
            GGSStop();
            GGSFree();
            auto wav = ReadWav(output_);
            Check(wav && wav->Rms(0.02, 0.15) > 0.002, "the first note was not heard the second time");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
