// The tune as both players time it: every track's events merged in the order a sequencer
// sends them, each at its time after the tempo changes. A wrong time here is a tune played
// out of time on Windows, and a wrong pass length a loop that spins or never comes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Smf.h"
#include "SmfSequence.h"
#include "Tune.h"

namespace {

using namespace smf;
using smfplayer::ReadSmfSequence;
using smfplayer::SmfSequence;

// Returns the tempo event without a delta time, which At() or an explicit VarLen puts in front.
// The value goes out in three bytes, high byte first: 250000 becomes 03 D0 90. Anything above
// 0xFFFFFF would not fit.
std::string Tempo(unsigned microsPerQuarter) { return Event({0xFF, 0x51, 0x03}) + BigEndian(microsPerQuarter, 3); }

// One sent event as the tests compare them: the time, and the bytes that go out.
struct Sent {
    uint64_t micros;
    // Held as int so that a byte prints as a number in a failure message, not as a raw character.
    std::vector<int> bytes;
    bool operator==(const Sent& o) const { return micros == o.micros && bytes == o.bytes; }
};

// Lets gtest print a mismatch readably: the time in decimal, each byte in hex. The switch back to
// decimal after each byte keeps the next event's time from coming out in hex.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    os << s.micros << ":";
    for (int b : s.bytes) os << " " << std::hex << b << std::dec;
    return os;
}

// Turns the packed events back into the bytes that go out. A short message holds its status in the
// lowest byte and its data above it, so 0x643C90 unpacks to 90 3C 64, a note on for key 60 at
// velocity 100. A status byte is never zero, so a zero shortMessage marks an event whose bytes lie
// in the shared sysex buffer.
std::vector<Sent> SentOf(const SmfSequence& seq) {
    std::vector<Sent> out;
    for (const auto& e : seq.events) {
        Sent s{e.micros, {}};
        if (e.shortMessage) {
            int status = e.shortMessage & 0xFF;
            s.bytes.push_back(status);
            s.bytes.push_back(e.shortMessage >> 8 & 0xFF);
            // Program change and channel pressure carry one data byte; the unused third byte of
            // the packed word is left out of the comparison.
            if ((status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0) s.bytes.push_back(e.shortMessage >> 16 & 0xFF);
        } else {
            for (uint32_t i = 0; i < e.sysexLength; ++i) s.bytes.push_back(seq.sysex[e.sysexOffset + i]);
        }
        out.push_back(s);
    }
    return out;
}

struct Case {
    const char* name;
    std::string file;
    std::vector<Sent> sent;
    // The end of the longest track: 1440 where one track ends at 480 and the other at 1440.
    uint64_t lengthTicks;
    uint64_t passMicros;  // from tick 0
};

// 480 ticks a quarter; at the default tempo (120 to the minute) a tick is 1041.67 µs.
std::vector<Case> Cases() {
    // Tempo events shape the times but are never in the sent list. In the second case 480 ticks at
    // 500000 µs a quarter take 500000 µs, and the 960 left at 250000 take as much again. In the
    // running status case 0x60 is 96 ticks, hence 100000 µs. The damaged track waits 480 ticks
    // (0x83 0x60), then breaks off after one data byte of a note, which is dropped. In SMPTE time
    // 0xE7 is -25, and 25 × 40 gives 1000 ticks a second, which the tempo event at tick 250 must
    // not change.
    return {
        {"default tempo",
         File().Track().At(0, NoteOn(0, 60)).At(480, NoteOff(0, 60)).EndAt(960).Bytes(),
         {{0, {0x90, 60, 100}}, {500000, {0x80, 60, 0}}},
         960,
         1000000},
        {"tempo change halfway, in another track",
         File()
             .Track()
             .At(480, Tempo(250000))
             .EndAt(480)
             .Track()
             .At(0, Program(1, 5))
             .At(480, NoteOn(1, 64))
             .At(960, NoteOff(1, 64))
             .EndAt(1440)
             .Bytes(),
         {{0, {0xC1, 5}}, {500000, {0x91, 64, 100}}, {750000, {0x81, 64, 0}}},
         1440,
         1000000},
        {"one tick's events track by track, each in file order",
         File()
             .Track()
             .At(0, NoteOn(0, 60))
             .At(0, NoteOn(0, 61))
             .Track()
             .At(0, Control(2, 7, 90))
             .Track()
             .At(0, NoteOn(3, 62))
             .At(0, NoteOn(3, 63))
             .Bytes(),
         {{0, {0x90, 60, 100}}, {0, {0x90, 61, 100}}, {0, {0xB2, 7, 90}}, {0, {0x93, 62, 100}}, {0, {0x93, 63, 100}}},
         0,
         0},
        {"running status and a channel pressure",
         Header(1, 480) +
             TrackChunk(Event({0x00, 0x90, 60, 100, 0x60, 62, 90, 0x00, 0xD0, 40}) + VarLen(0) + kEndOfTrack),
         {{0, {0x90, 60, 100}}, {100000, {0x90, 62, 90}}, {100000, {0xD0, 40}}},
         96,
         100000},
        {"system exclusive from F0, an escape as it is",
         File().Track().At(0, GsReset()).At(480, Event({0xF7, 0x02, 0xF8, 0xFA})).EndAt(480).Bytes(),
         {{0, {0xF0, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}, {500000, {0xF8, 0xFA}}},
         480,
         500000},
        {"a damaged track up to where it breaks, the next track whole",
         Header(2, 480) + TrackChunk(Event({0x00, 0x90, 60, 100, 0x83, 0x60, 0x45})) +
             TrackChunk(Event({0x00, 0xC0, 7}) + VarLen(960) + kEndOfTrack),
         {{0, {0x90, 60, 100}}, {0, {0xC0, 7}}},
         960,
         1000000},
        {"tempo 0: the whole tune at once",
         File().Track().At(0, Tempo(0)).At(0, NoteOn(0, 60)).At(5000, NoteOff(0, 60)).Bytes(),
         {{0, {0x90, 60, 100}}, {0, {0x80, 60, 0}}},
         5000,
         0},
        {"SMPTE time: 25 frames of 40 ticks, a millisecond a tick",
         "MThd" + BigEndian(6, 4) + BigEndian(0, 2) + BigEndian(1, 2) + Event({0xE7, 40}) +
             TrackChunk(VarLen(0) + NoteOn(0, 60) + VarLen(250) + Tempo(100) + VarLen(250) + NoteOff(0, 60) +
                        VarLen(0) + kEndOfTrack),
         {{0, {0x90, 60, 100}}, {500000, {0x80, 60, 0}}},
         500,
         500000},
    };
}

TEST(SmfSequence, SendsEachEventAtItsTime) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto seq = ReadSmfSequence(c.file.data(), c.file.size());
        // An assertion here, since the result is dereferenced next; a failure ends the test and
        // skips the cases after it.
        ASSERT_TRUE(seq);
        EXPECT_EQ(SentOf(*seq), c.sent);
        EXPECT_EQ(seq->lengthTicks, c.lengthTicks);
        EXPECT_EQ(seq->PassMicros(0), c.passMicros);
        // Without the events, the same tempo map and length, and nothing else kept.
        auto timing = ReadSmfSequence(c.file.data(), c.file.size(), false);
        ASSERT_TRUE(timing);
        EXPECT_TRUE(timing->events.empty());
        EXPECT_TRUE(timing->sysex.empty());
        EXPECT_EQ(timing->PassMicros(0), c.passMicros);
    }
}

TEST(SmfSequence, APassFromTheSeekTickToTheEnd) {
    std::string file = File()
                           .Track()
                           .At(0, Program(0, 1))
                           .At(480, NoteOn(0, 60))
                           .At(960, Tempo(1000000))
                           .At(960, NoteOff(0, 60))
                           .EndAt(1920)
                           .Bytes();
    auto seq = ReadSmfSequence(file.data(), file.size());
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->PassMicros(0), 3000000u);  // a second at 120, two at 60
    EXPECT_EQ(seq->PassMicros(480), 2500000u);
    EXPECT_EQ(seq->PassMicros(1440), 1000000u);
    EXPECT_EQ(seq->PassMicros(1920), 0u);
    // Past the end the answer is zero too; a plain unsigned subtraction would wrap to an enormous
    // pass.
    EXPECT_EQ(seq->PassMicros(100000), 0u);
    EXPECT_EQ(seq->FirstAt(0), 0u);
    EXPECT_EQ(seq->FirstAt(1), 1u);
    EXPECT_EQ(seq->FirstAt(480), 1u);
    // FirstAt gives the index of the first event at or after a tick. The tempo change takes no
    // index, so the three events are 0 to 2, and 3 means none is left.
    EXPECT_EQ(seq->FirstAt(961), 3u);
}

TEST(SmfSequence, NoneForWhatIsNoTuneToTime) {
    const std::string files[] = {
        "",
        "MThd",
        "RIFF\x10\0\0\0sfbkLIST\0\0\0\0",
        "MThd" + BigEndian(4, 4) + std::string(6, '\0'),                                   // header too short
        "MThd" + BigEndian(100, 4) + std::string(6, '\0'),                                 // header past the end
        Header(1, 0) + TrackChunk(kEndOfTrack),                                            // no tick has a length
        "MThd" + BigEndian(6, 4) + BigEndian(0, 2) + BigEndian(1, 2) + Event({0xE9, 40}),  // 23 frames a second
    };
    for (const std::string& file : files) EXPECT_FALSE(ReadSmfSequence(file.data(), file.size())) << file;
}

// The game's tune loops, and a pass of it lasts what its maker wrote.
TEST(SmfSequence, OfTheGamesTune) {
    std::ifstream in(NUMO_TUNE_PATH, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty string, which the reader refuses, so the assertion below
    // fails.
    std::string tune((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto seq = ReadSmfSequence(tune.data(), tune.size());
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->lengthTicks, static_cast<uint64_t>(tune::kTotalTicks));
    EXPECT_NEAR(seq->PassMicros(0) / 1e6, tune::kSeconds, 1e-3);
    EXPECT_GE(seq->PassMicros(0), smfplayer::kShortestLoopMicros);
    // Length and pass time would still match if the notes were lost, so the number of events is
    // checked as well.
    EXPECT_GT(seq->events.size(), 100u);
}

}  // namespace
