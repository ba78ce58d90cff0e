#pragma once
// Standard MIDI Files put together byte by byte: the one writer of the game's tune (mktune)
// and of the tunes the player's tests play.
#include <string>
#include <vector>

namespace smf {

inline std::string Event(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}
inline std::string Program(int channel, int program) { return Event({0xC0 | channel, program}); }
inline std::string Control(int channel, int control, int value) { return Event({0xB0 | channel, control, value}); }
inline std::string NoteOn(int channel, int key, int velocity = 100) { return Event({0x90 | channel, key, velocity}); }
inline std::string NoteOff(int channel, int key) { return Event({0x80 | channel, key, 0}); }

inline std::string VarLen(unsigned v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return out;
}

// A system exclusive message: F0, its length, `body` and the closing F7.
inline std::string SysEx(std::initializer_list<int> body) {
    return Event({0xF0}) + VarLen(static_cast<unsigned>(body.size() + 1)) + Event(body) + Event({0xF7});
}

// Reset messages as the three standards write them, to the device numbers given.
inline std::string GmOn(int device = 0x7F) { return SysEx({0x7E, device, 0x09, 0x01}); }
inline std::string XgOn(int device = 0x7F) { return SysEx({0x43, device, 0x4C, 0x00, 0x00, 0x7E, 0x00}); }

// A Roland data set of one byte at a three-byte address, with its checksum.
inline std::string GsDataSet(int device, int address, int value, int checksumError = 0) {
    int a = address >> 16 & 0x7F, b = address >> 8 & 0x7F, c = address & 0x7F;
    int sum = (0x80 - ((a + b + c + value) & 0x7F)) & 0x7F;
    return SysEx({0x41, device, 0x42, 0x12, a, b, c, value, (sum + checksumError) & 0x7F});
}
inline std::string GsReset(int device = 0x7F) { return GsDataSet(device, 0x40007F, 0x00); }

inline std::string BigEndian(unsigned v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    return out;
}

// The file's header chunk: format 1 (tracks played together), the number of tracks and
// the ticks of one quarter note.
inline std::string Header(unsigned tracks, unsigned ticksPerQuarter) {
    return "MThd" + BigEndian(6, 4) + BigEndian(1, 2) + BigEndian(tracks, 2) + BigEndian(ticksPerQuarter, 2);
}

// A track chunk around its events, which end with the end-of-track event.
inline std::string TrackChunk(const std::string& events) {
    return "MTrk" + BigEndian(static_cast<unsigned>(events.size()), 4) + events;
}

inline const std::string kEndOfTrack = Event({0xFF, 0x2F, 0x00});

// A file put together event by event: format 1, 480 ticks a beat, and with no tempo event
// 120 beats a minute, so 960 ticks make a second.
class File {
public:
    // Starts a new track; the events that follow go into it, at absolute ticks in order.
    File& Track() {
        tracks_.push_back({});
        return *this;
    }
    File& At(unsigned tick, const std::string& bytes) {
        Body& track = tracks_.back();
        track.bytes += VarLen(tick - track.last) + bytes;
        track.last = tick;
        return *this;
    }
    // Ends the track at `tick`, as a tune that rests before it loops; otherwise it ends
    // at its last event.
    File& EndAt(unsigned tick) {
        At(tick, kEndOfTrack);
        tracks_.back().ended = true;
        return *this;
    }
    std::string Bytes() const {
        std::string out = Header(static_cast<unsigned>(tracks_.size()), 480);
        for (const Body& track : tracks_)
            out += TrackChunk(track.ended ? track.bytes : track.bytes + VarLen(0) + kEndOfTrack);
        return out;
    }

private:
    struct Body {
        std::string bytes;
        unsigned last = 0;
        bool ended = false;
    };
    std::vector<Body> tracks_;
};

}  // namespace smf
