#include "TunePrograms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

namespace smfplayer {
namespace {

constexpr int kDrumChannel = 9;

// Only what decides a channel's program; notes count once per channel and track.
enum class Kind : uint8_t { BankMsb, BankLsb, Program, Note };

struct Event {
    uint64_t tick;
    uint32_t track;
    uint32_t order;  // within its track
    uint8_t channel;
    Kind kind;
    uint8_t value;

    // The player sends what falls on one tick track by track, in file order.
    bool operator<(const Event& o) const {
        return std::tie(tick, track, order) < std::tie(o.tick, o.track, o.order);
    }
};

// Far beyond any tune; keeps a hostile file from costing more than a few megabytes. Past
// it the rest of the file is not read, and what it would select is loaded when played.
constexpr size_t kMaxEvents = 100000;

uint32_t BigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

class TrackReader {
public:
    TrackReader(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

    // Appends the track's events; stops at its end, at End of Track, or where it breaks.
    void Read(uint32_t track, std::vector<Event>& events) {
        std::array<bool, 16> noted{};
        uint64_t tick = 0;
        uint32_t order = 0;
        unsigned char status = 0;
        while (p_ < end_ && events.size() < kMaxEvents) {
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
                continue;
            }
            if (first == 0xF0 || first == 0xF7) {  // system exclusive
                ++p_;
                uint32_t length;
                if (!VarLen(length) || !Skip(length)) return;
                continue;
            }
            if (first & 0x80) {
                if (first >= 0xF0) return;  // no other system message belongs in a file
                status = first;
                ++p_;
            } else if (status == 0) {
                return;  // a data byte with no status to run on
            }
            // Running status is kept across meta and system exclusive events, which the
            // standard forbids files to rely on: reading more than a player would only
            // costs an instrument or two, reading less a load while the music plays.
            int kind = status & 0xF0;
            int length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (end_ - p_ < length) return;
            uint8_t channel = status & 0x0F;
            uint8_t a = p_[0] & 0x7F, b = length == 2 ? p_[1] & 0x7F : 0;
            p_ += length;
            if (kind == 0xB0 && (a == 0 || a == 32)) {
                events.push_back({tick, track, order++, channel, a == 0 ? Kind::BankMsb : Kind::BankLsb, b});
            } else if (kind == 0xC0) {
                events.push_back({tick, track, order++, channel, Kind::Program, a});
            } else if (kind == 0x90 && b > 0 && !noted[channel]) {
                // Only the first note matters: whether it comes before the first program.
                noted[channel] = true;
                events.push_back({tick, track, order++, channel, Kind::Note, 0});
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

}  // namespace

std::optional<TunePrograms> ReadTunePrograms(const char* data, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return std::nullopt;
    uint32_t headerLength = BigEndian(bytes + 4, 4);
    if (headerLength < 6 || headerLength > size - 8) return std::nullopt;
    uint32_t tracks = BigEndian(bytes + 10, 2);

    std::vector<Event> events;
    size_t pos = 8 + static_cast<size_t>(headerLength);
    for (uint32_t track = 0; track < tracks && size - pos >= 8; ++track) {
        uint32_t length = BigEndian(bytes + pos + 4, 4);
        const unsigned char* body = bytes + pos + 8;
        size_t room = size - pos - 8;
        bool isTrack = std::memcmp(bytes + pos, "MTrk", 4) == 0;
        if (isTrack) TrackReader(body, body + std::min<size_t>(length, room)).Read(track, events);
        if (length >= room) break;
        pos += 8 + static_cast<size_t>(length);
        if (!isTrack) --track;  // an unknown chunk is no track
    }
    std::stable_sort(events.begin(), events.end());

    TunePrograms result;
    struct Channel {
        uint8_t msb = 0, lsb = 0;
        bool programmed = false;
    };
    std::array<Channel, 16> channels{};
    for (int pass = 0; pass < 2; ++pass) {
        for (const Event& e : events) {
            Channel& c = channels[e.channel];
            bool drums = e.channel == kDrumChannel;
            switch (e.kind) {
                case Kind::BankMsb: c.msb = e.value; break;
                case Kind::BankLsb: c.lsb = e.value; break;
                case Kind::Program:
                    c.programmed = true;
                    result.requests.push_back({drums, c.msb, c.lsb, e.value});
                    break;
                case Kind::Note:
                    if (!c.programmed) {
                        result.channelsAtReset |= static_cast<uint16_t>(1u << e.channel);
                        result.requests.push_back({drums, 0, 0, 0});
                    }
                    break;
            }
        }
    }
    std::sort(result.requests.begin(), result.requests.end());
    result.requests.erase(std::unique(result.requests.begin(), result.requests.end()), result.requests.end());
    return result;
}

}  // namespace smfplayer
