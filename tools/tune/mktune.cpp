// Writes the game's background tune, a bright 16-bar loop in C major, as a Standard MIDI
// File (format 1): melody, bass, off-beat piano chords and a light drum kit.
// Usage: mktune OUTPUT.mid
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Smf.h"
#include "Tune.h"

namespace {

using tune::kBars;
using tune::kTicksPerBar;
using tune::kTicksPerQuarter;

// The melody, one string per bar: pitch and octave (C4 is middle C) or "r" for a rest,
// then "/" and the note value (4 a quarter, 8 an eighth), "." for a dotted one.
const char* const kMelody[kBars] = {
    "E5/8 G5/8 C6/4 B5/8 C6/8 G5/4",            // C
    "A5/8 G5/8 E5/8 C5/8 E5/4 r/4",             // Am
    "F5/8 A5/8 C6/4 A5/8 F5/8 A5/4",            // F
    "G5/4. F5/8 E5/8 D5/8 B4/4",                // G
    "E5/8 G5/8 C6/4 D6/8 E6/8 C6/4",            // C
    "B5/8 A5/8 E5/8 A5/8 C6/4 r/4",             // Am
    "F5/8 E5/8 D5/8 F5/8 G5/8 A5/8 B5/8 D6/8",  // Dm G
    "C6/4 G5/8 E5/8 C5/4 r/4",                  // C
    "A5/8 A5/8 C6/8 A5/8 G5/4 F5/4",            // F
    "G5/8 G5/8 B5/8 G5/8 F5/4 D5/4",            // G
    "E5/8 G5/8 B5/4 G5/8 E5/8 B4/4",            // Em
    "C5/8 E5/8 A5/4 G5/8 E5/8 C5/4",            // Am
    "D5/8 F5/8 A5/4 F5/8 A5/8 D6/4",            // Dm
    "B5/8 A5/8 G5/8 F5/8 E5/8 D5/8 B4/8 D5/8",  // G
    "E5/4 G5/4 A5/4 C6/4",                      // C/E F
    "D6/4. C6/8 B5/4 G5/4",                     // G, back to the top
};

// The harmony, one string per bar: one chord for the whole bar, or two for its halves.
// "m" makes it minor, "/X" puts X in the bass.
const char* const kChords[kBars] = {
    "C", "Am", "F", "G", "C", "Am", "Dm G", "C", "F", "G", "Em", "Am", "Dm", "G", "C/E F", "G",
};

enum Channel { kMelodyChannel = 0, kBassChannel = 1, kPianoChannel = 2, kDrumChannel = 9 };

struct Event {
    int tick;
    std::vector<uint8_t> bytes;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "mktune: %s\n", why.c_str());
    std::exit(1);
}

int PitchClass(char letter) {
    static const int classes[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (letter < 'A' || letter > 'G') Fail(std::string("bad note letter ") + letter);
    return classes[letter - 'A'];
}

struct Step {
    int pitch;  // -1 for a rest
    int ticks;
};

// "E5/8", "G5/4.", "r/4", "F#4/8"
Step ParseNote(const std::string& token) {
    size_t slash = token.find('/');
    if (slash == std::string::npos || slash == 0) Fail("bad note " + token);
    std::string name = token.substr(0, slash);
    std::string value = token.substr(slash + 1);
    bool dotted = !value.empty() && value.back() == '.';
    if (dotted) value.pop_back();
    int denominator = std::stoi(value);
    int ticks = kTicksPerQuarter * 4 / denominator;
    if (dotted) ticks += ticks / 2;
    if (name == "r") return {-1, ticks};
    int pitch = PitchClass(name[0]);
    size_t at = 1;
    if (at < name.size() && name[at] == '#')
        ++pitch, ++at;
    else if (at < name.size() && name[at] == 'b')
        --pitch, ++at;
    if (at + 1 != name.size()) Fail("bad note " + token);
    int octave = name[at] - '0';
    return {(octave + 1) * 12 + pitch, ticks};
}

struct Chord {
    int root;  // pitch class
    bool minor;
    int bass;  // pitch class in the bass
};

Chord ParseChord(const std::string& name) {
    Chord chord{PitchClass(name[0]), false, 0};
    size_t at = 1;
    if (at < name.size() && name[at] == 'm') chord.minor = true, ++at;
    chord.bass = chord.root;
    if (at < name.size() && name[at] == '/') chord.bass = PitchClass(name[at + 1]), at += 2;
    if (at != name.size()) Fail("bad chord " + name);
    return chord;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class Track {
public:
    void Note(int channel, int tick, int pitch, int length, int velocity) {
        events_.push_back({tick, {uint8_t(0x90 | channel), uint8_t(pitch), uint8_t(velocity)}});
        events_.push_back({tick + length, {uint8_t(0x80 | channel), uint8_t(pitch), 0}});
    }
    void Raw(int tick, std::vector<uint8_t> bytes) { events_.push_back({tick, std::move(bytes)}); }
    void Setup(int channel, int program, int volume, int reverb) {
        Raw(0, {uint8_t(0xB0 | channel), 7, uint8_t(volume)});
        Raw(0, {uint8_t(0xB0 | channel), 91, uint8_t(reverb)});
        if (channel != kDrumChannel) Raw(0, {uint8_t(0xC0 | channel), uint8_t(program)});
    }

    // Every track ends exactly at the end of the last bar, so the loop keeps time.
    std::string Chunk() const {
        std::vector<Event> events = events_;
        // At one tick, note-offs go first, so a repeated note is not cut by its own end.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            return (a.bytes[0] & 0xF0) == 0x80 && (b.bytes[0] & 0xF0) != 0x80;
        });
        std::string body;
        int now = 0;
        for (const Event& e : events) {
            if (e.tick > tune::kTotalTicks) Fail("an event runs past the end of the loop");
            body += smf::VarLen(static_cast<unsigned>(e.tick - now));
            now = e.tick;
            body.append(e.bytes.begin(), e.bytes.end());
        }
        body += smf::VarLen(static_cast<unsigned>(tune::kTotalTicks - now)) + smf::kEndOfTrack;
        return smf::TrackChunk(body);
    }

private:
    std::vector<Event> events_;
};

Track MakeConductor() {
    Track t;
    int microsPerQuarter = 60000000 / tune::kBeatsPerMinute;
    t.Raw(0, {0xFF, 0x03, 4, 'A', 's', 'a', '!'});
    t.Raw(0,
          {0xFF, 0x51, 3, uint8_t(microsPerQuarter >> 16), uint8_t(microsPerQuarter >> 8), uint8_t(microsPerQuarter)});
    t.Raw(0, {0xFF, 0x58, 4, uint8_t(tune::kBeatsPerBar), 2, 24, 8});
    return t;
}

Track MakeMelody() {
    Track t;
    t.Setup(kMelodyChannel, 80, 92, 40);  // square lead
    for (int bar = 0; bar < kBars; ++bar) {
        int tick = bar * kTicksPerBar;
        for (const std::string& word : Words(kMelody[bar])) {
            Step n = ParseNote(word);
            // Slightly detached, and the strong beats a little louder.
            int velocity = (tick % kTicksPerQuarter == 0) ? 96 : 84;
            if (n.pitch >= 0) t.Note(kMelodyChannel, tick, n.pitch, n.ticks * 7 / 8, velocity);
            tick += n.ticks;
        }
        if (tick != (bar + 1) * kTicksPerBar) Fail("melody bar " + std::to_string(bar + 1) + " is not four beats");
    }
    return t;
}

// Bass and piano follow the chords: a bouncing root-octave-fifth bass, and short chords on
// the off-beats.
void AddHarmony(Track& bass, Track& piano) {
    bass.Setup(kBassChannel, 33, 100, 20);  // fingered electric bass
    piano.Setup(kPianoChannel, 4, 64, 50);  // electric piano
    const int eighth = kTicksPerQuarter / 2;
    for (int bar = 0; bar < kBars; ++bar) {
        std::vector<std::string> names = Words(kChords[bar]);
        if (names.empty() || names.size() > 2) Fail("bar " + std::to_string(bar + 1) + " needs one or two chords");
        int span = kTicksPerBar / static_cast<int>(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            Chord c = ParseChord(names[i]);
            int start = bar * kTicksPerBar + static_cast<int>(i) * span;
            int root = 36 + c.bass;  // C2 to B2
            int fifth = 36 + (c.bass == c.root ? c.root + 7 : c.root);
            if (fifth >= 48) fifth -= 12;
            // (offset in eighths, pitch, length in eighths)
            std::vector<std::vector<int>> figure =
                names.size() == 1 ? std::vector<std::vector<int>>{{0, root, 2},  {2, root, 1},      {3, root + 12, 1},
                                                                  {4, fifth, 2}, {6, root + 12, 1}, {7, fifth, 1}}
                                  : std::vector<std::vector<int>>{{0, root, 2}, {2, root + 12, 1}, {3, fifth, 1}};
            for (const auto& f : figure)
                bass.Note(kBassChannel, start + f[0] * eighth, f[1], f[2] * eighth - 30, f[0] % 4 == 0 ? 100 : 86);

            std::vector<int> voicing;
            for (int interval : {0, c.minor ? 3 : 4, 7}) {
                int pitch = 60 + (c.root + interval) % 12;
                if (pitch > 67) pitch -= 12;  // keep the chords close around middle C
                voicing.push_back(pitch);
            }
            for (int offbeat = eighth; offbeat < span; offbeat += kTicksPerQuarter)
                for (int pitch : voicing) piano.Note(kPianoChannel, start + offbeat, pitch, eighth - 40, 70);
        }
    }
}

Track MakeDrums() {
    Track t;
    t.Setup(kDrumChannel, 0, 88, 30);
    enum { kKick = 36, kSnare = 38, kClosedHat = 42, kOpenHat = 46, kCrash = 49 };
    const int eighth = kTicksPerQuarter / 2;
    const int sixteenth = kTicksPerQuarter / 4;
    for (int bar = 0; bar < kBars; ++bar) {
        int start = bar * kTicksPerBar;
        bool lastBar = bar == kBars - 1;
        if (bar % 8 == 0) t.Note(kDrumChannel, start, kCrash, sixteenth, 90);
        for (int e = 0; e < 8; ++e) {
            int tick = start + e * eighth;
            if (lastBar && e >= 6) break;  // room for the fill
            int hat = (e == 7 && bar % 4 == 3) ? kOpenHat : kClosedHat;
            t.Note(kDrumChannel, tick, hat, sixteenth, e % 2 == 0 ? 72 : 52);
        }
        t.Note(kDrumChannel, start, kKick, sixteenth, 110);
        t.Note(kDrumChannel, start + 2 * kTicksPerQuarter, kKick, sixteenth, 104);
        t.Note(kDrumChannel, start + 5 * eighth, kKick, sixteenth, 80);
        t.Note(kDrumChannel, start + kTicksPerQuarter, kSnare, sixteenth, 96);
        if (!lastBar)
            t.Note(kDrumChannel, start + 3 * kTicksPerQuarter, kSnare, sixteenth, 96);
        else
            for (int s = 0; s < 4; ++s)  // a short roll into the top of the loop
                t.Note(kDrumChannel, start + 3 * kTicksPerQuarter + s * sixteenth, kSnare, sixteenth, 70 + 12 * s);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) Fail("usage: mktune OUTPUT.mid");
    Track bass, piano;
    AddHarmony(bass, piano);
    std::vector<Track> tracks = {MakeConductor(), MakeMelody(), bass, piano, MakeDrums()};

    std::string file = smf::Header(static_cast<unsigned>(tracks.size()), kTicksPerQuarter);
    for (const Track& t : tracks) file += t.Chunk();

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
