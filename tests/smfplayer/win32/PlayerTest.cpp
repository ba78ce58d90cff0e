// The player on Windows as the game drives it, heard through a recording MIDI driver of the
// tests' own (RecordingDriver.cpp): which messages go out, in which order and when.
#include <gtest/gtest.h>

#include <tlhelp32.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Smf.h"
#include "SmfSequence.h"
#include "Tune.h"
#include "smfplayer/SmfPlayer.h"

namespace {

using namespace std::chrono_literals;

// The values the game passes (music/GuruGuruSMF.h, which this test cannot include).
constexpr int kGameDevice = -1000, kAddListOption = 1, kPlayOption = 2;

// One recorded message.
struct Message {
    long long micros = 0;
    std::string kind;  // S, L, open, close, reset
    std::vector<int> bytes;

    bool IsNoteOn() const { return kind == "S" && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0; }
    bool Is(std::initializer_list<int> b) const { return kind == "S" && bytes == std::vector<int>(b); }
};

std::vector<Message> ReadRecord(const std::string& path) {
    std::vector<Message> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Message m;
        if (!(words >> m.micros >> m.kind)) continue;
        std::string byte;
        while (words >> byte) m.bytes.push_back(std::stoi(byte, nullptr, 16));
        out.push_back(m);
    }
    return out;
}

long long NowMicros() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<long long>(static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart));
}

int ThreadCount() {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

// Polls, so that a slow machine only makes a test slower, never wrong.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds patience = 30s) {
    auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](FILETIME t) {
        return static_cast<double>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

std::string Tempo(unsigned microsPerQuarter) {
    return smf::Event({0xFF, 0x51, 0x03}) + smf::BigEndian(microsPerQuarter, 3);
}

class Player : public testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder_ = std::string(temp) + "numo-player-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(GetTickCount64());
        CreateDirectoryA(folder_.c_str(), nullptr);
        record_ = folder_ + "\\record.txt";
        SetEnvironmentVariableA("NUMO_MIDI_RECORD", record_.c_str());
    }

    void TearDown() override { Free(); }

    // Nothing of the player may outlive Free: its thread is gone, the device closed. (Wine
    // starts threads of its own as it likes, so only the player's going is counted.)
    void Free() {
        int before = ThreadCount();
        EXPECT_EQ(GGSFree(), 0);
        if (started_) {
            EXPECT_TRUE(WaitFor([&] { return ThreadCount() < before; }, 10s))
                << ThreadCount() << " threads after Free, " << before << " before";
        }
        started_ = false;
        auto record = Record();
        if (!record.empty()) {
            EXPECT_EQ(record.back().kind, "close") << "the device left open";
        }
    }

    std::string Make(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "\\" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<Message> Record() const { return ReadRecord(record_); }

    std::vector<Message> NotesOn() const {
        std::vector<Message> out;
        for (const Message& m : Record())
            if (m.IsNoteOn()) out.push_back(m);
        return out;
    }

    bool WaitForNotes(size_t count) {
        return WaitFor([&] { return NotesOn().size() >= count; });
    }

    // Starts the tune at `path` as the game does.
    void Start(const std::string& path, int seek = 0) {
        ASSERT_EQ(GGSSetDevice(kGameDevice, 0), 0);
        started_ = true;
        ASSERT_EQ(GGSAddList(path.c_str(), kAddListOption, 1), 0);
        ASSERT_EQ(GGSPlay(kPlayOption, 1, seek), 0);
    }

    bool started_ = false;
    std::string folder_, record_;
};

// How far the recorded onsets run fast or slow against the tune's times: the median of the
// ratios of recorded to written time since the first onset, over onsets at least a second
// after it. One late event (the machine busy) moves a median little.
double TempoRatio(const std::vector<long long>& recorded, const std::vector<double>& written) {
    std::vector<double> ratios;
    for (size_t i = 1; i < recorded.size() && i < written.size(); ++i)
        if (written[i] - written[0] >= 1e6)
            ratios.push_back(static_cast<double>(recorded[i] - recorded[0]) / (written[i] - written[0]));
    if (ratios.empty()) return 0;
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// Four notes a pass on two channels, each after its program; a pass of two seconds.
std::string FourNoteTune() {
    using namespace smf;
    return File()
        .Track()
        .At(0, Tempo(250000))  // 240 to the minute: 480 ticks are a quarter of a second
        .EndAt(0)
        .Track()
        .At(0, Program(0, 19))
        .At(0, Program(9, 0))
        .At(0, NoteOn(0, 60))
        .At(480, NoteOff(0, 60))
        .At(960, NoteOn(9, 36))
        .At(1440, NoteOff(9, 36))
        .At(1920, NoteOn(0, 64))
        .At(2880, NoteOn(0, 67))
        .At(3360, NoteOff(0, 64))
        .At(3360, NoteOff(0, 67))
        .EndAt(3840)
        .Bytes();
}

TEST_F(Player, PlaysTheTunesProgramsAndNotesInOrderAtItsTempo) {
    Start(Make("four.mid", FourNoteTune()));
    // Two passes and the start of a third: the loop, with the programs again at each pass.
    ASSERT_TRUE(WaitForNotes(9)) << "the tune did not loop";
    ASSERT_EQ(GGSStop(), 0);

    std::vector<std::vector<int>> tuneMessages;
    std::vector<long long> onsets;
    for (const Message& m : Record()) {
        if (m.kind != "S") continue;
        if ((m.bytes[0] & 0xF0) == 0xB0) break;  // Stop's silence
        tuneMessages.push_back(m.bytes);
        if (m.IsNoteOn()) onsets.push_back(m.micros);
    }
    const std::vector<std::vector<int>> pass = {{0xC0, 19},      {0xC9, 0},     {0x90, 60, 100}, {0x80, 60, 0},
                                                {0x99, 36, 100}, {0x89, 36, 0}, {0x90, 64, 100}, {0x90, 67, 100},
                                                {0x80, 64, 0},   {0x80, 67, 0}};
    ASSERT_GE(tuneMessages.size(), 2 * pass.size());
    for (size_t i = 0; i < 2 * pass.size(); ++i) EXPECT_EQ(tuneMessages[i], pass[i % pass.size()]) << "message " << i;

    std::vector<double> written;
    for (int p = 0; p < 3; ++p)
        for (double at : {0.0, 0.5e6, 1e6, 1.5e6}) written.push_back(p * 2e6 + at);
    double ratio = TempoRatio(onsets, written);
    EXPECT_NEAR(ratio, 1.0, 0.05) << "the tune's tempo is off by " << (ratio - 1) * 100 << " %";
}

TEST_F(Player, LoopsFromTheSeekTick) {
    using namespace smf;
    std::string tune = File()
                           .Track()
                           .At(0, Program(0, 40))
                           .At(0, NoteOn(0, 50))
                           .At(100, NoteOff(0, 50))
                           .At(480, Control(0, 7, 90))
                           .At(960, NoteOn(0, 52))
                           .At(1000, NoteOff(0, 52))
                           .At(1440, NoteOn(0, 54))
                           .At(1500, NoteOff(0, 54))
                           .EndAt(1920)
                           .Bytes();
    Start(Make("seek.mid", tune), 960);
    ASSERT_TRUE(WaitForNotes(4));
    ASSERT_EQ(GGSStop(), 0);
    auto record = Record();
    // What the ticks before the seek set up comes first, the notes before it never.
    ASSERT_GE(record.size(), 3u);
    EXPECT_EQ(record[0].kind, "open");
    EXPECT_TRUE(record[1].Is({0xC0, 40}));
    EXPECT_TRUE(record[2].Is({0xB0, 7, 90}));
    std::vector<int> keys;
    for (const Message& m : NotesOn()) keys.push_back(m.bytes[1]);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 4), (std::vector<int>{52, 54, 52, 54}));
}

// After Stop returns, every channel has had its notes and sounds ended and its controllers
// reset, and nothing more comes.
TEST_F(Player, StopSilencesEveryChannelAndNothingFollows) {
    Start(Make("four.mid", FourNoteTune()));
    ASSERT_TRUE(WaitForNotes(1));
    ASSERT_EQ(GGSStop(), 0);
    auto stopped = Record();
    std::this_thread::sleep_for(1500ms);  // past the tune's next note
    EXPECT_EQ(Record().size(), stopped.size()) << "messages after Stop";
    for (int channel = 0; channel < 16; ++channel) {
        for (int controller : {120, 123, 121}) {
            bool sent = std::any_of(stopped.begin(), stopped.end(), [&](const Message& m) {
                return m.Is({0xB0 | channel, controller, 0});
            });
            EXPECT_TRUE(sent) << "channel " << channel << " controller " << controller;
        }
    }
    EXPECT_EQ(GGSStop(), 0);  // again: harmless
}

// A pass too short to loop is heard once; one that lasts no time is not heard at all. A
// loop restarted as fast as it ends would send the tune thousands of times a second.
TEST_F(Player, ATuneTooShortToLoopIsPlayedOnceOrNotAtAll) {
    using namespace smf;
    struct Case {
        const char* name;
        std::string tune;
        size_t notes;  // in its one pass
    };
    const Case cases[] = {
        {"one tick", File().Track().At(0, NoteOn(0, 60)).At(0, NoteOn(0, 62)).EndAt(1).Bytes(), 2},
        {"a tenth of a second", File().Track().At(0, NoteOn(0, 60)).At(48, NoteOff(0, 60)).EndAt(96).Bytes(), 1},
        {"tempo 0", File().Track().At(0, Tempo(0)).At(0, NoteOn(0, 60)).At(960, NoteOn(0, 61)).EndAt(1920).Bytes(), 0},
        {"no ticks", File().Track().At(0, NoteOn(0, 60)).Bytes(), 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_ = folder_ + "\\record" + std::to_string(n) + ".txt";
        SetEnvironmentVariableA("NUMO_MIDI_RECORD", record_.c_str());
        Start(Make("short" + std::to_string(n++) + ".mid", c.tune));
        ASSERT_TRUE(WaitFor([&] { return !Record().empty(); })) << "the device never opened";
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(NotesOn().size(), c.notes);
        Free();
    }
}

// Only a plain file is read, and one of at most a mebibyte: anything else is silence at
// once, and the player's thread is free for the next tune.
TEST_F(Player, ATuneThatIsNoPlainFileIsSilenceAndHoldsNothingUp) {
    std::string tune = [] {
        std::ifstream in(NUMO_TUNE_PATH, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    ASSERT_GT(tune.size(), 100u);
    auto padded = [&](size_t size) {
        size_t padding = size - tune.size() - 8;
        return tune + "XPAD" + smf::BigEndian(static_cast<unsigned>(padding), 4) + std::string(padding, '\0');
    };
    // A pipe with a server that never writes: a read of it would wait for good.
    const std::string pipe = "\\\\.\\pipe\\numo-player-test-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::string folder = folder_ + "\\a folder";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string bad[] = {
        folder, pipe, "NUL", Make("large.mid", padded(1024 * 1024 + 1)), folder_ + "\\none.mid", Make("empty.mid", "")};
    ASSERT_EQ(GGSSetDevice(kGameDevice, 0), 0);
    started_ = true;
    int id = 1;
    for (const std::string& name : bad) ASSERT_EQ(GGSAddList(name.c_str(), kAddListOption, id++), 0);
    ASSERT_EQ(GGSAddList(Make("largest.mid", padded(1024 * 1024)).c_str(), kAddListOption, 100), 0);
    for (int i = 1; i < id; ++i) {
        SCOPED_TRACE(bad[i - 1]);
        ASSERT_EQ(GGSPlay(kPlayOption, i, 0), 0);
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(GGSStop(), 0);
        EXPECT_TRUE(NotesOn().empty());
    }
    // The largest tune it reads plays, right after them.
    ASSERT_EQ(GGSPlay(kPlayOption, 100, 0), 0);
    EXPECT_TRUE(WaitForNotes(1));
    CloseHandle(server);
}

// Played again after a Stop, the tune starts as it did the first time: its programs and
// first note again, from the channels Stop left reset.
TEST_F(Player, PlaysAgainAfterStopAsTheFirstTime) {
    Start(Make("four.mid", FourNoteTune()));
    ASSERT_TRUE(WaitForNotes(2));
    ASSERT_EQ(GGSStop(), 0);
    size_t before = Record().size();
    ASSERT_EQ(GGSPlay(kPlayOption, 1, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return Record().size() >= before + 3; }));
    auto record = Record();
    EXPECT_TRUE(record[before].Is({0xC0, 19}));
    EXPECT_TRUE(record[before + 1].Is({0xC9, 0}));
    EXPECT_TRUE(record[before + 2].Is({0x90, 60, 100}));
}

// The game's own tune through the device: one pass lasts what its maker wrote, and each
// event comes at its time. Prints the figures; asserts the order and the tempo only.
TEST_F(Player, TimesTheGamesTuneAsWritten) {
    std::string path = NUMO_TUNE_PATH;
    double cpuBefore = CpuSeconds();
    long long started = NowMicros();
    Start(path);
    // The first note of the second pass comes once a pass has gone by.
    ASSERT_TRUE(
        WaitFor([&] { return NowMicros() - started > static_cast<long long>(tune::kSeconds * 1e6) + 2000000; }, 120s));
    ASSERT_EQ(GGSStop(), 0);
    double cpu = CpuSeconds() - cpuBefore;

    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The times as written, from the reader the core's own tests check.
    auto seq = smfplayer::ReadSmfSequence(bytes.data(), bytes.size());
    ASSERT_TRUE(seq);
    std::vector<double> written;
    std::vector<std::vector<int>> want;
    for (const smfplayer::SmfEvent& e : seq->events) {
        int status = e.shortMessage & 0xFF, velocity = e.shortMessage >> 16 & 0xFF;
        if ((status & 0xF0) != 0x90 || velocity == 0) continue;
        written.push_back(static_cast<double>(e.micros));
        want.push_back({status, static_cast<int>(e.shortMessage >> 8 & 0xFF), velocity});
    }
    ASSERT_FALSE(written.empty());
    auto onsets = NotesOn();
    ASSERT_GT(onsets.size(), written.size()) << "no second pass";
    std::vector<long long> recorded;
    std::vector<std::vector<int>> got;
    for (size_t i = 0; i < written.size(); ++i) {
        recorded.push_back(onsets[i].micros);
        got.push_back(onsets[i].bytes);
    }
    EXPECT_EQ(got, want);
    double ratio = TempoRatio(recorded, written);
    EXPECT_NEAR(ratio, 1.0, 0.05);

    double pass = static_cast<double>(onsets[written.size()].micros - onsets[0].micros) / 1e6;
    double sum = 0, most = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        double error = std::fabs(static_cast<double>(recorded[i] - recorded[0]) - written[i]) / 1000.0;
        sum += error;
        most = std::max(most, error);
    }
    std::printf(
        "the game's tune: one pass %.4f s (written %.4f s), %zu onsets, event times off by %.3f ms on "
        "average, %.3f ms at most; %.3f s of CPU over %.1f s\n",
        pass, tune::kSeconds, written.size(), sum / static_cast<double>(written.size()), most, cpu,
        static_cast<double>(NowMicros() - started) / 1e6);
}

// The cost of a whole play of the largest tune the player reads, one tick long, against
// the game's tune; printed, with a bound far above what a spinning loop would cost.
TEST_F(Player, ALargeOneTickTuneCostsNoMoreThanTheGamesTune) {
    SetEnvironmentVariableA("NUMO_MIDI_RECORD", nullptr);  // the driver only counts
    using namespace smf;
    std::string events;
    events += VarLen(0) + NoteOn(0, 60);
    while (events.size() < 1024 * 1024 - 64) events += VarLen(0) + Event({0x90, 60, 100});
    events += VarLen(1) + kEndOfTrack;
    std::string oneTick = Header(1, 480) + TrackChunk(events);
    ASSERT_LE(oneTick.size(), 1024u * 1024u);
    auto play = [&](const std::string& path) {
        double before = CpuSeconds();
        Start(path);
        std::this_thread::sleep_for(5s);
        EXPECT_EQ(GGSStop(), 0);
        Free();
        return CpuSeconds() - before;
    };
    double game = play(NUMO_TUNE_PATH);
    double large = play(Make("onetick.mid", oneTick));
    std::printf("CPU over a 5 s play: the game's tune %.3f s, a %zu-byte tune one tick long %.3f s\n", game,
                oneTick.size(), large);
    EXPECT_LT(large, 2.5) << "the one-tick tune kept the player busy";
}

TEST(PlayerWithoutDevice, EveryCallSucceedsInSilence) {
    ASSERT_EQ(midiOutGetNumDevs(), 0u) << "the driver was to offer no device";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string record = std::string(temp) + "numo-nodevice-" + std::to_string(GetCurrentProcessId()) + ".txt";
    SetEnvironmentVariableA("NUMO_MIDI_RECORD", record.c_str());
    EXPECT_EQ(GGSSetDevice(kGameDevice, 0), 0);
    EXPECT_EQ(GGSAddList(NUMO_TUNE_PATH, kAddListOption, 1), 0);
    EXPECT_EQ(GGSPlay(kPlayOption, 1, 0), 0);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(GGSStop(), 0);
    EXPECT_EQ(GGSFree(), 0);
    EXPECT_TRUE(ReadRecord(record).empty());
    EXPECT_EQ(GGSPlay(kPlayOption, 1, 0), SMFPLAYER_NOT_PREPARED);
    EXPECT_EQ(GGSStop(), 0);
    EXPECT_EQ(GGSFree(), 0);
    DeleteFileA(record.c_str());
}

}  // namespace
