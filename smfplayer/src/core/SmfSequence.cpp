/*
 * Turns the bytes of a MIDI file into one time-ordered event list and a tempo map, then answers
 * questions of time from that map. Each track chunk is walked by its own reader, which appends to
 * vectors the tracks share and notes tempo changes in ticks only, because a change in one track
 * governs the events of them all. Only when the tracks are read are both lists sorted, the map
 * given its running microseconds and the events stamped from it. The queries rely on that sorted
 * state.
 */
#include "SmfSequence.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace smfplayer {
namespace {

constexpr uint32_t kDefaultMicrosPerQuarter = 500000;  // 120 to the minute, until the tune says

// The caller must have checked that the bytes are there; four at most fit. The tempo bytes 07 A1
// 20 give 500000.
uint32_t BigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// Clamps instead of wrapping, so a huge tick gives the largest time and later ticks never get
// earlier times.
uint64_t Saturated(unsigned __int128 v) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    return v > kMax ? kMax : static_cast<uint64_t>(v);
}

struct TempoChange {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

// Reads one track, once: `p_` only moves forward, and what is left before `end_` is checked ahead
// of each access.
class TrackReader {
public:
    TrackReader(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

    // Appends the track's events; stops at End of Track or where the track breaks. Returns
    // the tick the track ends at.
    uint64_t Read(bool withEvents, std::vector<SmfEvent>& events, std::vector<uint8_t>& sysex,
                  std::vector<TempoChange>& tempos) {
        uint64_t tick = 0;
        unsigned char status = 0;
        while (p_ < end_) {
            uint32_t delta;
            if (!VarLen(delta)) return tick;
            // Deltas count from the event before, so those of events that are not kept must be
            // added too.
            tick += delta;
            if (p_ >= end_) return tick;
            unsigned char first = *p_;
            if (first == 0xFF) {  // meta event
                if (end_ - p_ < 2) return tick;
                unsigned char type = p_[1];
                p_ += 2;
                uint32_t length;
                const unsigned char* body = nullptr;
                if (!VarLen(length) || !Skip(length, body)) return tick;
                // Tested after the delta is added, so silence before End of Track counts towards
                // the tune's length.
                if (type == 0x2F) return tick;
                // Kept even without events, since the tempo map is needed to time the tune.
                if (type == 0x51 && length == 3) tempos.push_back({tick, BigEndian(body, 3)});
                continue;
            }
            if (first == 0xF0 || first == 0xF7) {  // system exclusive, or an escape
                ++p_;
                uint32_t length;
                const unsigned char* body = nullptr;
                if (!VarLen(length) || !Skip(length, body)) return tick;
                // An empty message is dropped: its event would have neither a short message nor
                // any bytes.
                if (!withEvents || length == 0) continue;
                SmfEvent e;
                e.tick = tick;
                // An offset and not a pointer, because the shared vector may move as later
                // messages are appended.
                e.sysexOffset = static_cast<uint32_t>(sysex.size());
                if (first == 0xF0) sysex.push_back(0xF0);
                sysex.insert(sysex.end(), body, body + length);
                e.sysexLength = static_cast<uint32_t>(sysex.size() - e.sysexOffset);
                events.push_back(e);
                continue;
            }
            if (first & 0x80) {
                if (first >= 0xF0) return tick;  // no other system message belongs in a file
                // Meta and system exclusive events leave `status` as it is, so running status
                // carries on across them.
                status = first;
                ++p_;
            } else if (status == 0) {
                return tick;  // a data byte with no status to run on
            }
            int kind = status & 0xF0;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            int length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (end_ - p_ < length) return tick;
            uint32_t a = p_[0] & 0x7F, b = length == 2 ? p_[1] & 0x7F : 0;
            p_ += length;
            if (!withEvents) continue;
            SmfEvent e;
            e.tick = tick;
            // Note on 90 3C 64 becomes 0x643C90.
            e.shortMessage = status | a << 8 | b << 16;
            events.push_back(e);
        }
        return tick;
    }

private:
    // Seven bits a byte, highest first, the top bit meaning that more follow: 81 48 gives 1 * 128
    // + 72 = 200.
    bool VarLen(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ >= end_) return false;
            unsigned char byte = *p_++;
            v = v << 7 | (byte & 0x7F);
            if (!(byte & 0x80)) return true;
        }
        return false;  // longer than a MIDI file allows
    }

    bool Skip(uint32_t length, const unsigned char*& body) {
        // Compares with the bytes left rather than adding to `p_`, which could otherwise point
        // beyond the buffer.
        if (static_cast<size_t>(end_ - p_) < length) return false;
        body = p_;
        p_ += length;
        return true;
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

}  // namespace

bool SmfEvent::IsNote() const {
    // System exclusive events hold 0 here and so are no notes; a note on with velocity 0 does
    // count.
    uint32_t kind = shortMessage & 0xF0;
    return kind == 0x80 || kind == 0x90;
}

// With 96 ticks a quarter at 500000 and a change to 250000 at tick 192, tick 240 is 1000000 + 48 *
// 250000 / 96 = 1125000.
uint64_t SmfSequence::MicrosAt(uint64_t tick) const {
    if (smpteMicrosPerTick16) return Saturated(static_cast<unsigned __int128>(tick) * smpteMicrosPerTick16 >> 16);
    // The last change at or before `tick`.
    auto after = std::upper_bound(tempos.begin(), tempos.end(), tick,
                                  [](uint64_t t, const Tempo& tempo) { return t < tempo.tick; });
    // Happens only with an empty map, as the first entry of a filled one is at tick 0.
    if (after == tempos.begin()) return 0;
    const Tempo& t = *(after - 1);
    unsigned __int128 more = static_cast<unsigned __int128>(tick - t.tick) * t.microsPerQuarter / ticksPerQuarter;
    return Saturated(t.micros + more);
}

uint64_t SmfSequence::PassMicros(uint64_t seek) const {
    // Also keeps the subtraction below from wrapping.
    if (seek >= lengthTicks) return 0;
    return MicrosAt(lengthTicks) - MicrosAt(seek);
}

size_t SmfSequence::FirstAt(uint64_t seek) const {
    // Needs `events` sorted by tick; gives `events.size()` when nothing is left to send.
    return std::lower_bound(events.begin(), events.end(), seek,
                            [](const SmfEvent& e, uint64_t t) { return e.tick < t; }) -
           events.begin();
}

std::optional<SmfSequence> ReadSmfSequence(const char* data, size_t size, bool withEvents) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Fourteen bytes cover the fields read below and keep `size - 8` from wrapping.
    if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return std::nullopt;
    uint32_t headerLength = BigEndian(bytes + 4, 4);
    if (headerLength < 6 || headerLength > size - 8) return std::nullopt;
    uint32_t tracks = BigEndian(bytes + 10, 2);
    uint32_t division = BigEndian(bytes + 12, 2);

    SmfSequence seq;
    if (division & 0x8000) {
        // Frames a second (29 stands for 29.97) and ticks a frame.
        int fps = 256 - static_cast<int>(division >> 8);
        uint32_t perFrame = division & 0xFF;
        if (perFrame == 0 || (fps != 24 && fps != 25 && fps != 29 && fps != 30)) return std::nullopt;
        double framesPerSecond = fps == 29 ? 30000.0 / 1001.0 : fps;
        // Division E7 28 means 25 frames of 40 ticks: 1000 microseconds a tick, stored as
        // 65536000. The 16 fraction bits keep rounding from adding up over a long tune.
        seq.smpteMicrosPerTick16 = static_cast<uint64_t>(1e6 / (framesPerSecond * perFrame) * 65536.0 + 0.5);
    } else {
        if (division == 0) return std::nullopt;  // no tick has a length
        seq.ticksPerQuarter = division;
    }

    std::vector<TempoChange> changes;
    size_t pos = 8 + static_cast<size_t>(headerLength);
    // `pos` never passes `size`: it starts within it, and moves on only when the chunk ends before
    // the data does.
    for (uint32_t track = 0; track < tracks && size - pos >= 8; ++track) {
        uint32_t length = BigEndian(bytes + pos + 4, 4);
        const unsigned char* body = bytes + pos + 8;
        size_t room = size - pos - 8;
        bool isTrack = std::memcmp(bytes + pos, "MTrk", 4) == 0;
        if (isTrack) {
            // A track that claims more bytes than the file has is read up to the file's end.
            uint64_t end = TrackReader(body, body + std::min<size_t>(length, room))
                               .Read(withEvents, seq.events, seq.sysex, changes);
            seq.lengthTicks = std::max(seq.lengthTicks, end);
        }
        if (length >= room) break;
        pos += 8 + static_cast<size_t>(length);
        // At track 0 this wraps, and the loop's increment brings it back to 0.
        if (!isTrack) --track;  // an unknown chunk is no track
    }

    // What falls on one tick goes out track by track, each track's in file order: the
    // tracks were read one after the other, so a stable sort by tick alone keeps that.
    std::stable_sort(seq.events.begin(), seq.events.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // Gives every tick a tempo; a change at tick 0 replaces this entry's tempo instead of adding a
    // second one.
    seq.tempos.push_back({0, 0, kDefaultMicrosPerQuarter});
    for (const TempoChange& c : changes) {
        if (c.tick == seq.tempos.back().tick) {
            seq.tempos.back().microsPerQuarter = c.microsPerQuarter;  // the last on a tick holds
            continue;
        }
        // Worked out before the new entry goes in, so the time up to the change is counted at the
        // old tempo.
        uint64_t at = seq.MicrosAt(c.tick);
        seq.tempos.push_back({c.tick, at, c.microsPerQuarter});
    }
    for (SmfEvent& e : seq.events) e.micros = seq.MicrosAt(e.tick);
    return seq;
}

}  // namespace smfplayer
