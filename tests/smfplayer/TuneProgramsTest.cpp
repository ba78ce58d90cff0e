// Which programs the player loads for a tune, read from the MIDI file: a program it
// misses would be read from disk while the music plays, one too many only costs memory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "Smf.h"
#include "TunePrograms.h"

namespace smfplayer {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// ProgramRequest; in the unnamed one below it would be passed over. The program is an eight-bit
// integer, which a stream prints as a character: without the cast, program 80 would read as the
// letter P.
void PrintTo(const ProgramRequest& r, std::ostream* os) {
    *os << (r.drums ? "drums" : "melodic") << " bank " << r.bank << " program " << int(r.program);
}

}  // namespace smfplayer

namespace {

using smfplayer::ProgramRequest;
using namespace smf;

// Takes the program before the bank, the reverse of the fields it fills: Melodic(7, 5) is bank 5,
// program 7. The casts are needed because braces refuse to narrow an int that is not a constant.
constexpr ProgramRequest Melodic(int program, int bank = 0) {
    return {false, static_cast<uint16_t>(bank), static_cast<uint8_t>(program)};
}
// The bank is 0 however the tune reached the kit: in the XG row, bank select 120 and program 25 on
// channel 3 come out as Drums(25).
constexpr ProgramRequest Drums(int program) { return {true, 0, static_cast<uint8_t>(program)}; }

// One row of the table: a MIDI file as bytes and what reading it must give. The fields are filled
// by position, so a row that sets changesModes has to spell out complete before it, even where
// that keeps its default.
struct Case {
    const char* what;
    std::string midi;
    // Compared as a list, so order counts: melodic before drums, then rising, whatever order the
    // tune selects them in. Programs 80, 33 and 4 are expected as 4, 33, 80. A program selected
    // many times is listed once.
    std::vector<ProgramRequest> requests;
    // Bit n stands for channel n counted from 0, so 1u << 9 is the tenth. A bit is set when a
    // channel plays a note before anything in the tune has chosen its program; that program is
    // then in the requests as well. After a reset sent by the tune no bit is set, since the reset
    // has done the choosing.
    uint16_t channelsAtReset;
    bool complete = true;  // whether the list can be trusted
    // True only where a reset or mode message takes effect. One addressed to another device, one
    // with a wrong checksum and GM System Off all leave it false.
    bool changesModes = false;
};

// Names the row in a failure by its description; the file's bytes would be unreadable there.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Appends by length, so the zero bytes that events are full of, beginning with their delta times,
// do not cut the result short.
std::string Cat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

// One track holding `events` after a zero delta each, in a file whose header says one track.
std::string RawTrack(const std::string& events, const std::string& before = "") {
    // The track length is taken from the events as given and no End of Track is added, so a row
    // can break off inside an event while the chunk around it stays well formed. Without a chunk
    // before it, the track's length field lies at byte 18: 8 bytes of chunk head, 6 of header and
    // 4 of MTrk. The row with a length past the file overwrites it there.
    return "MThd" + BigEndian(6, 4) + BigEndian(1, 2) + BigEndian(1, 2) + BigEndian(480, 2) + before + "MTrk" +
           BigEndian(static_cast<unsigned>(events.size()), 4) + events;
}

// The expected lists cover a tune that loops: what one pass leaves set is still in force when the
// next begins. In the row with a reset in the middle, the first pass selects bank 3, program 5,
// giving Melodic(5, 3); GM System On at tick 960 then adds Melodic(0) and Drums(0); the second
// pass runs in GM mode, where the bank select is ignored, and gives Melodic(5). A new row has to
// be worked out over both passes in the same way.
const Case kCases[] = {
    {"programs on three channels, drums left at their reset kit",
     File()
         .Track()
         .At(0, Program(0, 80))
         .At(0, Program(1, 33))
         .At(0, Program(2, 4))
         .At(0, NoteOn(0, 72))
         .At(0, NoteOn(1, 36))
         .At(0, NoteOn(2, 60))
         .At(0, NoteOn(9, 36))
         .Bytes(),
     {Melodic(4), Melodic(33), Melodic(80), Drums(0)},
     1u << 9},
    {"a note before the channel's first program plays its reset program",
     File().Track().At(0, NoteOn(0, 60)).At(480, NoteOff(0, 60)).At(960, Program(0, 5)).Bytes(),
     {Melodic(0), Melodic(5)},
     1u << 0},
    {"a note-on of velocity 0 is a note-off, no note",
     File().Track().At(0, NoteOn(0, 60, 0)).At(960, Program(0, 5)).At(960, NoteOn(0, 60)).Bytes(),
     {Melodic(5)},
     0},
    {"bank select before a program change: the bank is its MSB, as in GS",
     File().Track().At(0, Control(0, 0, 1)).At(0, Control(0, 32, 2)).At(0, Program(0, 7)).Bytes(),
     {Melodic(7, 1)},
     0},
    {"a bank select on the drum channel leaves its kit's bank alone",
     File().Track().At(0, Control(9, 0, 5)).At(0, Program(9, 16)).Bytes(),
     {Drums(16)},
     0},
    {"a program change on the drum channel",
     File().Track().At(0, Program(9, 25)).At(0, NoteOn(9, 38)).Bytes(),
     {Drums(25)},
     0},
    {"tracks on one tick are read in file order: the bank comes first",
     File().Track().At(0, Control(3, 0, 8)).Track().At(0, Program(3, 7)).Bytes(),
     {Melodic(7, 8)},
     0},
    {"tracks on one tick are read in file order: the bank comes after, so on the next pass",
     File().Track().At(0, Program(3, 7)).Track().At(0, Control(3, 0, 8)).Bytes(),
     {Melodic(7), Melodic(7, 8)},
     0},
    {"later ticks of an earlier track come after earlier ticks of a later track",
     File().Track().At(960, Program(3, 7)).Track().At(480, Control(3, 0, 8)).Bytes(),
     {Melodic(7, 8)},
     0},
    {"a bank left set at the end reaches the first program of the next pass",
     File().Track().At(0, Program(0, 7)).At(0, NoteOn(0, 60)).At(1920, Control(0, 0, 5)).Bytes(),
     {Melodic(7), Melodic(7, 5)},
     0},
    {"running status; across meta and system exclusive events FluidSynth reads it otherwise",
     RawTrack(Cat({Event({0, 0xC0, 5, 0, 6}), Event({0, 0xFF, 0x01, 2, 'h', 'i'}), Event({0, 7}),
                   Event({0, 0xF0, 3, 0x7E, 0x7F, 0xF7}), Event({0, 8}), Event({0, 0xFF, 0x2F, 0})})),
     {Melodic(5), Melodic(6), Melodic(7), Melodic(8)},
     0,
     false},
    {"other controllers and messages are passed over",
     RawTrack(Cat({Event({0, 0xB0, 7, 100}), Event({0, 0xE0, 0, 64}), Event({0, 0xD0, 9}), Event({0, 0xA0, 60, 1}),
                   Event({0, 0xC0, 3}), Event({0, 0xFF, 0x2F, 0})})),
     {Melodic(3)},
     0},
    {"a chunk of an unknown kind before the track is skipped",
     RawTrack(Cat({Event({0, 0xC1, 12}), Event({0, 0xFF, 0x2F, 0})}), "XFIH" + BigEndian(3, 4) + "abc"),
     {Melodic(12)},
     0},
    {"nothing after End of Track",
     RawTrack(Cat({Event({0, 0xC0, 1}), Event({0, 0xFF, 0x2F, 0}), Event({0, 0xC0, 2})})),
     {Melodic(1)},
     0},
    {"a track cut short counts up to the break",
     RawTrack(Cat({Event({0, 0xC0, 1}), Event({0, 0xC0})})),
     {Melodic(1)},
     0},
    {"a data byte with no status ends the track", RawTrack(Cat({Event({0, 0x40}), Event({0, 0xC0, 1})})), {}, 0},
    {"a track whose length runs past the file is read to the file's end",
     RawTrack(Event({0, 0xC0, 1})).replace(18, 4, BigEndian(0x7FFFFFFF, 4)),
     {Melodic(1)},
     0},
    {"a header longer than six bytes",
     "MThd" + BigEndian(8, 4) + BigEndian(0, 2) + BigEndian(1, 2) + BigEndian(480, 2) + "xx" + "MTrk" +
         BigEndian(7, 4) + Event({0, 0xC5, 9, 0, 0xFF, 0x2F, 0}),
     {Melodic(9)},
     0},
    {"no tracks", "MThd" + BigEndian(6, 4) + BigEndian(1, 2) + BigEndian(0, 2) + BigEndian(480, 2), {}, 0},

    // What changes programs besides program changes. A reset selects program 0 on every
    // channel at once, the kit on the tenth: no channel plays a reset program of the
    // player's any more. The bank style it selects decides what the bank selects mean.
    {"GM System On: the reset programs, and banks ignored",
     File()
         .Track()
         .At(0, GmOn())
         .At(0, Control(0, 0, 5))
         .At(0, Program(0, 7))
         .At(0, NoteOn(1, 60))
         .At(0, NoteOn(9, 36))
         .Bytes(),
     {Melodic(0), Melodic(7), Drums(0)},
     0,
     true,
     true},
    {"GM2 System On is a reset too",
     File().Track().At(0, SysEx({0x7E, 0x7F, 0x09, 0x03})).At(0, NoteOn(0, 60)).Bytes(),
     {Melodic(0), Drums(0)},
     0,
     true,
     true},
    {"GM System Off changes nothing",
     File().Track().At(0, SysEx({0x7E, 0x7F, 0x09, 0x02})).At(0, NoteOn(0, 60)).Bytes(),
     {Melodic(0)},
     1u << 0},
    {"a reset to a device the synthesizer is not is not its business",
     File()
         .Track()
         .At(0, GmOn(0x10))
         .At(0, GsReset(0x10))
         .At(0, XgOn(0x10))
         .At(0, Control(0, 0, 5))
         .At(0, Program(0, 7))
         .Bytes(),
     {Melodic(7, 5)},
     0},
    {"GS reset: the reset programs, and banks by their MSB",
     File().Track().At(0, GsReset()).At(0, Control(0, 0, 5)).At(0, Control(0, 32, 9)).At(0, Program(0, 7)).Bytes(),
     {Melodic(0), Melodic(7, 5), Drums(0)},
     0,
     true,
     true},
    {"GS mode set to GM: banks ignored",
     File().Track().At(0, GsDataSet(0x7F, 0x40007F, 0x7F)).At(0, Control(0, 0, 5)).At(0, Program(0, 7)).Bytes(),
     {Melodic(0), Melodic(7), Drums(0)},
     0,
     true,
     true},
    {"a GS message with a wrong checksum is dropped, as FluidSynth drops it",
     File().Track().At(0, GsDataSet(0x7F, 0x40007F, 0x00, 1)).At(0, NoteOn(0, 60)).Bytes(),
     {Melodic(0)},
     1u << 0},
    {"XG System On: the reset programs, drum banks from 120, other banks by their LSB (the tenth keeps the kit's)",
     File()
         .Track()
         .At(0, XgOn())
         .At(0, Control(3, 0, 120))
         .At(0, Program(3, 25))
         .At(0, Control(4, 0, 0))
         .At(0, Control(4, 32, 3))
         .At(0, Program(4, 5))
         .At(0, Control(5, 0, 119))
         .At(0, Program(5, 2))
         .At(0, Control(9, 0, 0))
         .At(0, Program(9, 6))
         .Bytes(),
     {Melodic(0), Melodic(2), Melodic(5, 3), Melodic(6, 128), Drums(0), Drums(25)},
     0,
     true,
     true},
    {"without XG System On bank 127 is a melodic bank like another",
     File().Track().At(0, Control(3, 0, 127)).At(0, Program(3, 25)).Bytes(),
     {Melodic(25, 127)},
     0},
    {"GS use for rhythm part: a drum channel on part 2, and part 10 made melodic keeps the kit's bank",
     File()
         .Track()
         .At(0, GsDataSet(0x7F, 0x401215, 0x01))
         .At(0, Program(1, 25))
         .At(0, GsDataSet(0x7F, 0x401015, 0x00))
         .At(0, Program(9, 4))
         .Bytes(),
     {Melodic(0), Melodic(0, 128), Melodic(4, 128), Drums(0), Drums(25)},
     0,
     true,
     true},
    {"GS use for rhythm part counts only in GS mode",
     File().Track().At(0, GmOn()).At(0, GsDataSet(0x7F, 0x401215, 0x01)).At(0, Program(1, 25)).Bytes(),
     {Melodic(0), Melodic(25), Drums(0)},
     0,
     true,
     true},
    {"a reset in the middle: the next pass starts in the mode it chose",
     File().Track().At(0, Control(0, 0, 3)).At(0, Program(0, 5)).At(960, GmOn()).Bytes(),
     {Melodic(0), Melodic(5), Melodic(5, 3), Drums(0)},
     0,
     true,
     true},
    {"a GS message to the synthesizer that is not followed",
     File().Track().At(0, GsDataSet(0x7F, 0x401100, 0x19)).Bytes(),
     {},
     0,
     false},
    {"an XG message to the synthesizer that is not followed",
     File().Track().At(0, SysEx({0x43, 0x00, 0x4C, 0x08, 0x03, 0x01, 0x7F})).Bytes(),
     {},
     0,
     false},
    {"a GM message to the synthesizer that is not followed",
     File().Track().At(0, SysEx({0x7E, 0x00, 0x09, 0x05})).Bytes(),
     {},
     0,
     false},
    {"other manufacturers' messages are passed over",
     File().Track().At(0, SysEx({0x42, 0x30, 0x00, 0x01})).At(0, Program(0, 3)).Bytes(),
     {Melodic(3)},
     0},
};

class TuneProgramsCases : public testing::TestWithParam<Case> {};

TEST_P(TuneProgramsCases, AreTheProgramsItSelects) {
    const Case& c = GetParam();
    // The size goes along with the pointer because the file holds zero bytes.
    auto programs = smfplayer::ReadTunePrograms(c.midi.data(), c.midi.size());
    // Has to stop the test here, as the lines below dereference the result. A file without tracks
    // still gives a result, with an empty list.
    ASSERT_TRUE(programs);
    EXPECT_EQ(programs->requests, c.requests);
    EXPECT_EQ(programs->channelsAtReset, c.channelsAtReset);
    EXPECT_EQ(programs->complete, c.complete);
    EXPECT_EQ(programs->changesModes, c.changesModes);
}

// A tune with more events than the reader keeps: what comes after them is not known, so
// the list is not to be trusted, however complete it looks.
TEST(TunePrograms, PastTheEventCapTheListIsNotComplete) {
    smf::File file;
    file.Track();
    // Repeats one program, so the list stays at a single entry however many events are read, and
    // the event count is the only thing that grows.
    for (unsigned tick = 0; tick < 100000; ++tick) file.At(tick, smf::Program(0, 1));
    std::string within = file.Bytes();
    // One event more than the 100000 above, and with a program of its own: had the reader kept it,
    // Melodic(42) would show up in the list.
    file.At(100000, smf::Program(0, 42));
    std::string past = file.Bytes();
    auto all = smfplayer::ReadTunePrograms(within.data(), within.size());
    auto cut = smfplayer::ReadTunePrograms(past.data(), past.size());
    ASSERT_TRUE(all && cut);
    EXPECT_TRUE(all->complete);
    EXPECT_FALSE(cut->complete);
    // What was read before the cap is still reported; only the flag tells that something is
    // missing.
    EXPECT_EQ(cut->requests, (std::vector<ProgramRequest>{Melodic(1)}));
}

// The rows are numbered in the test names by their place in the table, so a row put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Tunes, TuneProgramsCases, testing::ValuesIn(kCases));

TEST(TunePrograms, NoneForWhatIsNoMidiFile) {
    // The last two are 14 bytes long, the size of a file with a full six-byte header, so it is the
    // length they declare, 4 or 100, that must get them refused.
    const std::string files[] = {
        "",
        "MThd",
        "RIFF\x10\0\0\0sfbkLIST\0\0\0\0",
        "MThd" + smf::BigEndian(4, 4) + std::string(6, '\0'),    // header too short
        "MThd" + smf::BigEndian(100, 4) + std::string(6, '\0'),  // header past the end
    };
    for (const std::string& file : files) EXPECT_FALSE(smfplayer::ReadTunePrograms(file.data(), file.size())) << file;
}

TEST(TunePrograms, OfTheGamesTune) {
    // A file that cannot be opened reads as an empty string, which gives no programs, so a wrong
    // path fails at the assertion below.
    std::ifstream in(NUMO_TUNE_PATH, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string tune((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto programs = smfplayer::ReadTunePrograms(tune.data(), tune.size());
    ASSERT_TRUE(programs);
    // Square lead, electric bass, electric piano and the standard kit (tools/tune/mktune.cpp).
    EXPECT_EQ(programs->requests, (std::vector<ProgramRequest>{Melodic(4), Melodic(33), Melodic(80), Drums(0)}));
    // Only the tenth channel plays without a program change; the melodic ones choose theirs before
    // their first note.
    EXPECT_EQ(programs->channelsAtReset, 1u << 9);
}

}  // namespace
