#pragma once
// Which instruments a Standard MIDI File asks for, read from the file alone, so that the
// player can have their samples in memory before the music starts and no others.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace smfplayer {

// A program as the tune selects it on one channel: the bank select controllers in force
// when the program change came, and whether the channel is the drum channel (the tenth).
// What preset that is in a given SoundFont, substitutes included, is the synthesizer's
// business: it is asked with these very messages.
struct ProgramRequest {
    bool drums = false;
    uint8_t bankMsb = 0;  // controller 0
    uint8_t bankLsb = 0;  // controller 32
    uint8_t program = 0;

    bool operator<(const ProgramRequest& o) const {
        if (drums != o.drums) return drums < o.drums;
        if (bankMsb != o.bankMsb) return bankMsb < o.bankMsb;
        if (bankLsb != o.bankLsb) return bankLsb < o.bankLsb;
        return program < o.program;
    }
    bool operator==(const ProgramRequest& o) const { return !(*this < o) && !(o < *this); }
};

struct TunePrograms {
    // Every program the tune selects, sorted, each once. A channel that plays before any
    // program change plays its reset program, program 0 of the channel's kind; that one
    // is listed too.
    std::vector<ProgramRequest> requests;
    // Bit c: channel c (0-based) plays a note before the tune gives it a program, so it
    // needs its reset program. A channel without it needs no program until the tune sets
    // one.
    uint16_t channelsAtReset = 0;
};

// Reads the tracks as a player does: side by side in time, and the whole tune twice, since
// a loop starts again with the controllers the last pass left. Nothing when the data does
// not start as a MIDI file; a damaged track counts up to where it breaks. System exclusive
// messages (GM or GS resets, drum part changes) are not followed: whatever they select
// would be loaded when played.
std::optional<TunePrograms> ReadTunePrograms(const char* data, size_t size);

}  // namespace smfplayer
