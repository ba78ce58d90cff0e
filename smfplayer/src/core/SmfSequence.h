#pragma once
// A Standard MIDI File as a sequencer sends it: every track's events merged in time, each
// with its time in microseconds after the file's tempo changes. The Windows player plays
// from it; both players ask it how long a pass of the loop lasts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace smfplayer {

// A loop shorter than this is played once instead. A pass so short is no phrase anyone
// could hear as music, and restarting it as fast as it ends kept a core busy for the whole
// play (a one-tick tune restarted thousands of times a second); once through, it costs no
// more than any other tune. A quarter of a second is shorter than one beat at the fastest
// tempo a tune is written in (240 to the minute).
constexpr uint64_t kShortestLoopMicros = 250000;

struct SmfEvent {
    uint64_t tick = 0;
    uint64_t micros = 0;  // from the tune's start
    // A channel message packed as the system's short messages are: status in the low byte,
    // then the data bytes; 0 for a system exclusive message.
    uint32_t shortMessage = 0;
    // For a system exclusive message: its bytes in `SmfSequence::sysex`, from F0 (or, for
    // an F7 escape, as the file gives them).
    uint32_t sysexOffset = 0;
    uint32_t sysexLength = 0;

    bool IsNote() const;  // note on or off
};

struct SmfSequence {
    std::vector<SmfEvent> events;  // in the order they are sent
    std::vector<uint8_t> sysex;
    uint64_t lengthTicks = 0;  // where the last track ends

    // The time of `tick`, after the tempo changes before it.
    uint64_t MicrosAt(uint64_t tick) const;
    // How long a pass from `seek` to the end lasts; 0 when the seek is past the end.
    uint64_t PassMicros(uint64_t seek) const;
    // The first event at or after `seek`.
    size_t FirstAt(uint64_t seek) const;

    struct Tempo {
        uint64_t tick;
        uint64_t micros;            // at `tick`
        uint32_t microsPerQuarter;  // from `tick` on
    };
    std::vector<Tempo> tempos;  // the first at tick 0
    uint32_t ticksPerQuarter = 96;
    // For a file counted in frames of SMPTE time: microseconds a tick, times 2^16; 0 otherwise.
    uint64_t smpteMicrosPerTick16 = 0;
};

// The events of `data` (with `withEvents` false only the tempo map and the length, which
// costs no memory for the events). Nothing when it does not start as a MIDI file. Like a
// player, it reads a damaged track up to where it breaks; a chunk of no known kind is
// passed over. The file itself bounds what it costs: at most 32 bytes an event,
// and an event takes two bytes of the file at least.
std::optional<SmfSequence> ReadSmfSequence(const char* data, size_t size, bool withEvents = true);

}  // namespace smfplayer
