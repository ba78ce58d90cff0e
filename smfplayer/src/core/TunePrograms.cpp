#include "TunePrograms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

namespace smfplayer {
namespace {

constexpr int kDrumChannel = 9;
constexpr uint16_t kDrumBank = 128;  // where FluidSynth keeps a drum channel's bank at reset

// How the synthesizer reads the bank select controllers. GS is FluidSynth's default, and
// the player's; the resets switch it.
enum class BankStyle : uint8_t { Gs, Gm, Xg };

// Only what decides a channel's program; notes count once per channel and track.
enum class Kind : uint8_t { BankMsb, BankLsb, Program, Note, Reset, RhythmPart };

struct Event {
    uint64_t tick;
    uint32_t track;
    uint32_t order;  // within its track
    uint8_t channel;
    Kind kind;
    uint8_t value;  // for Reset the BankStyle it selects; for RhythmPart 1 for drums

    // The player sends what falls on one tick track by track, in file order.
    bool operator<(const Event& o) const { return std::tie(tick, track, order) < std::tie(o.tick, o.track, o.order); }
};

// Far beyond any tune; keeps a hostile file from costing more than a few megabytes. Past
// it the rest of the file is not read, and the player holds every instrument instead.
constexpr size_t kMaxEvents = 100000;

// A pass that keeps ending in a new state is a tune too strange to follow.
constexpr int kMaxPasses = 16;

uint32_t BigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// What a system exclusive message does to the programs, as FluidSynth 2.3 takes it.
struct SysEx {
    enum What { Nothing, Reset, RhythmPart, Unknown } what = Nothing;
    BankStyle style = BankStyle::Gs;
    uint8_t channel = 0;
    bool drums = false;
};

// `data` is the message after F0, without its closing F7, as FluidSynth's player hands it
// to the synthesizer. Messages FluidSynth drops (a wrong length or checksum) do nothing;
// those to the synthesizer of the three families that select programs but are not
// followed here are Unknown.
SysEx ReadSysEx(const unsigned char* data, size_t length) {
    SysEx s;
    if (length < 4 || (data[1] != kSysExDevice && data[1] != 0x7F)) return s;
    if (data[0] == 0x7E && data[2] == 0x09) {  // General MIDI
        if (data[3] == 0x01 || data[3] == 0x03) {
            s.what = SysEx::Reset;
            s.style = BankStyle::Gm;
        } else if (data[3] != 0x02) {  // GM off does nothing
            s.what = SysEx::Unknown;
        }
        return s;
    }
    if (data[0] == 0x41 && data[2] == 0x42 && data[3] == 0x12) {  // Roland GS, data set
        if (length < 9) return s;
        unsigned sum = 0;
        for (size_t i = 4; i + 1 < length; ++i) sum += data[i];
        if ((0x80 - (sum & 0x7F)) != data[length - 1]) return s;
        uint32_t address = BigEndian(data + 4, 3);
        bool oneByte = length == 9;
        if (address == 0x40007F) {  // mode set: GS reset, or GM mode
            if (!oneByte || (data[7] != 0x00 && data[7] != 0x7F)) return s;
            s.what = SysEx::Reset;
            s.style = data[7] == 0 ? BankStyle::Gs : BankStyle::Gm;
        } else if ((address & 0xFFF0FF) == 0x401015) {  // use for rhythm part
            if (!oneByte || data[7] > 0x02) return s;
            int block = (address >> 8) & 0x0F;  // part 10 first, then 1 to 9, then 11 to 16
            s.what = SysEx::RhythmPart;
            s.channel = static_cast<uint8_t>(block >= 0x0A ? block : (block == 0 ? kDrumChannel : block - 1));
            s.drums = data[7] != 0;
        } else {
            s.what = SysEx::Unknown;
        }
        return s;
    }
    if (data[0] == 0x43 && data[2] == 0x4C) {  // Yamaha XG
        if (length < 7) return s;
        uint32_t address = BigEndian(data + 3, 3);
        if (address == 0x00007E || address == 0x00007F) {  // XG System On, or factory reset
            if (length != 7 || data[6] != 0) return s;
            s.what = SysEx::Reset;
            s.style = BankStyle::Xg;
        } else {
            s.what = SysEx::Unknown;
        }
    }
    return s;
}

class TrackReader {
public:
    TrackReader(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

    // Appends the track's events; stops at its end, at End of Track, or where it breaks.
    void Read(uint32_t track, std::vector<Event>& events, TunePrograms& result) {
        std::array<bool, 16> noted{};
        uint64_t tick = 0;
        uint32_t order = 0;
        unsigned char status = 0;
        bool afterSystem = false;  // the last event was a meta or system exclusive one
        // False once the events are as many as are kept: the rest is not read.
        auto add = [&](uint8_t channel, Kind kind, uint8_t value) {
            if (events.size() >= kMaxEvents) {
                result.complete = false;
                return false;
            }
            events.push_back({tick, track, order++, channel, kind, value});
            return true;
        };
        while (p_ < end_) {
            uint32_t delta;
            if (!VarLen(delta)) return;
            tick += delta;
            if (p_ >= end_) return;
            unsigned char first = *p_;
            if (first == 0xFF) {  // meta event
                if (end_ - p_ < 2) return;
                unsigned char type = p_[1];
                p_ += 2;
                uint32_t length;
                if (!VarLen(length) || !Skip(length) || type == 0x2F) return;
                afterSystem = true;
                continue;
            }
            if (first == 0xF0 || first == 0xF7) {  // system exclusive
                ++p_;
                uint32_t length;
                if (!VarLen(length)) return;
                const unsigned char* body = p_;
                if (!Skip(length)) return;
                afterSystem = true;
                if (first != 0xF0 || length == 0) continue;  // FluidSynth sends only F0 messages
                size_t bytes = body[length - 1] == 0xF7 ? length - 1 : length;
                SysEx s = ReadSysEx(body, bytes);
                if (s.what == SysEx::Unknown) result.complete = false;
                if (s.what == SysEx::Reset && !add(0, Kind::Reset, static_cast<uint8_t>(s.style))) return;
                if (s.what == SysEx::RhythmPart && !add(s.channel, Kind::RhythmPart, s.drums)) return;
                continue;
            }
            if (first & 0x80) {
                if (first >= 0xF0) return;  // no other system message belongs in a file
                status = first;
                ++p_;
            } else if (status == 0) {
                return;  // a data byte with no status to run on
            } else if (afterSystem) {
                // FluidSynth would run on the meta or system exclusive status instead,
                // reading these bytes as another such message.
                result.complete = false;
            }
            afterSystem = false;
            // Running status is kept across meta and system exclusive events, which the
            // standard forbids files to rely on: reading more than a player would only
            // costs an instrument or two, and such a tune is not trusted anyway.
            int kind = status & 0xF0;
            int length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (end_ - p_ < length) return;
            uint8_t channel = status & 0x0F;
            uint8_t a = p_[0] & 0x7F, b = length == 2 ? p_[1] & 0x7F : 0;
            p_ += length;
            if (kind == 0xB0 && (a == 0 || a == 32)) {
                if (!add(channel, a == 0 ? Kind::BankMsb : Kind::BankLsb, b)) return;
            } else if (kind == 0xC0) {
                if (!add(channel, Kind::Program, a)) return;
            } else if (kind == 0x90 && b > 0 && !noted[channel]) {
                // Only the first note matters: whether it comes before the first program.
                noted[channel] = true;
                if (!add(channel, Kind::Note, 0)) return;
            }
        }
    }

private:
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

    bool Skip(uint32_t length) {
        if (static_cast<size_t>(end_ - p_) < length) return false;
        p_ += length;
        return true;
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

// The synthesizer's channels as far as programs go, as FluidSynth keeps them.
struct Channel {
    uint16_t bank = 0;
    bool drums = false;
    bool programmed = false;

    bool operator==(const Channel& o) const { return bank == o.bank && drums == o.drums && programmed == o.programmed; }
};

struct State {
    BankStyle style = BankStyle::Gs;
    std::array<Channel, 16> channels{};

    State() { Reset(BankStyle::Gs, false); }

    void Reset(BankStyle to, bool programmed) {
        style = to;
        for (int c = 0; c < 16; ++c) {
            bool drums = c == kDrumChannel;
            channels[c] = {drums ? kDrumBank : uint16_t{0}, drums, programmed};
        }
    }
    bool operator==(const State& o) const { return style == o.style && channels == o.channels; }
};

ProgramRequest Selected(const Channel& c, uint8_t program) {
    return {c.drums, c.drums ? uint16_t{0} : c.bank, program};
}

void Apply(const Event& e, State& state, TunePrograms& result) {
    Channel& c = state.channels[e.channel];
    switch (e.kind) {
        case Kind::BankMsb:
            if (state.style == BankStyle::Xg)
                c.drums = e.value >= 120;  // XG's drum banks make a drum channel of any
            else if (state.style == BankStyle::Gs && !c.drums)
                c.bank = e.value;
            break;
        case Kind::BankLsb:
            if (state.style == BankStyle::Xg) c.bank = e.value;
            break;
        case Kind::Program:
            c.programmed = true;
            result.requests.push_back(Selected(c, e.value));
            break;
        case Kind::Note:
            if (!c.programmed) {
                // The program the player gave the channel before the tune started.
                result.channelsAtReset |= static_cast<uint16_t>(1u << e.channel);
                result.requests.push_back({e.channel == kDrumChannel, 0, 0});
            }
            break;
        case Kind::Reset:
            // Every channel gets its reset program at once, whether it plays or not.
            state.Reset(static_cast<BankStyle>(e.value), true);
            result.requests.push_back({false, 0, 0});
            result.requests.push_back({true, 0, 0});
            result.changesModes = true;
            break;
        case Kind::RhythmPart:
            if (state.style != BankStyle::Gs) break;  // FluidSynth takes it in GS mode only
            c.drums = e.value != 0;
            c.programmed = true;
            result.requests.push_back(Selected(c, 0));
            result.changesModes = true;
            break;
    }
}

}  // namespace

std::optional<TunePrograms> ReadTunePrograms(const char* data, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return std::nullopt;
    uint32_t headerLength = BigEndian(bytes + 4, 4);
    if (headerLength < 6 || headerLength > size - 8) return std::nullopt;
    uint32_t tracks = BigEndian(bytes + 10, 2);

    TunePrograms result;
    std::vector<Event> events;
    size_t pos = 8 + static_cast<size_t>(headerLength);
    for (uint32_t track = 0; track < tracks && size - pos >= 8; ++track) {
        uint32_t length = BigEndian(bytes + pos + 4, 4);
        const unsigned char* body = bytes + pos + 8;
        size_t room = size - pos - 8;
        bool isTrack = std::memcmp(bytes + pos, "MTrk", 4) == 0;
        if (isTrack) TrackReader(body, body + std::min<size_t>(length, room)).Read(track, events, result);
        if (length >= room) break;
        pos += 8 + static_cast<size_t>(length);
        if (!isTrack) --track;  // an unknown chunk is no track
    }
    std::stable_sort(events.begin(), events.end());

    // The player starts every tune from the same state; a loop goes on from where the pass
    // before it ended. Once a pass ends as an earlier one did, the passes after it repeat.
    State state;
    std::vector<State> ends;
    for (int pass = 0;; ++pass) {
        if (pass == kMaxPasses) {
            result.complete = false;
            break;
        }
        for (const Event& e : events) Apply(e, state, result);
        if (std::find(ends.begin(), ends.end(), state) != ends.end()) break;
        ends.push_back(state);
    }
    if (result.changesModes) {
        // The player resets the synthesizer after such a tune, which selects these.
        result.requests.push_back({false, 0, 0});
        result.requests.push_back({true, 0, 0});
    }
    std::sort(result.requests.begin(), result.requests.end());
    result.requests.erase(std::unique(result.requests.begin(), result.requests.end()), result.requests.end());
    return result;
}

}  // namespace smfplayer
