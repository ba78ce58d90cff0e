#pragma once
// Which instruments a Standard MIDI File asks for, read from the file alone, so that the
// player can have their samples in memory before the music starts and no others.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace smfplayer {

// The largest tune the player reads. A tune costs FluidSynth some 17 bytes of memory for
// every byte of the file once it plays (its player holds each event as an object of its
// own): 1 MiB comes to under 20 MB, and holds hours of the densest music a background tune
// could want (the game's own is 5 KB). Larger files are not played.
constexpr size_t kMaxTuneBytes = 1024 * 1024;

// The device number the synthesizer answers to in system exclusive messages (it set so
// explicitly, so that this reader and the synthesizer agree); 0x7F addresses every device.
constexpr uint8_t kSysExDevice = 0x00;

// A program as the synthesizer selects it on one channel: the bank number in force when the
// program change came (what the bank select controllers made of it under the bank style
// then in force), and whether the channel was a drum channel. What preset that is in a
// given SoundFont, substitutes included, is the synthesizer's business: it is asked with
// these very values. A drum channel's program is always looked up in the drum bank, so
// its bank is 0 here.
struct ProgramRequest {
    bool drums = false;
    uint16_t bank = 0;
    uint8_t program = 0;

    bool operator<(const ProgramRequest& o) const {
        if (drums != o.drums) return drums < o.drums;
        if (bank != o.bank) return bank < o.bank;
        return program < o.program;
    }
    bool operator==(const ProgramRequest& o) const { return !(*this < o) && !(o < *this); }
};

struct TunePrograms {
    // Every program the tune selects, sorted, each once. A channel that plays before any
    // program change plays its reset program, program 0 of the channel's kind; that one
    // is listed too, as are the reset programs a reset message selects on every channel.
    std::vector<ProgramRequest> requests;
    // Bit c: channel c (0-based) plays a note before the tune gives it a program, so it
    // needs its reset program. A channel without it needs no program until the tune sets
    // one.
    uint16_t channelsAtReset = 0;
    // The tune sends a message that resets the synthesizer or changes what kind a channel
    // is (GM, GS or XG reset, GS rhythm part). After such a tune has played, the
    // synthesizer must be put back as it was before it can start it again.
    bool changesModes = false;
    // False when the list cannot be trusted to hold every program the tune selects: the
    // file holds more events than are read, a system exclusive message to the
    // synthesizer that is not followed, or data bytes that a player could take for the
    // continuation of a system exclusive message. The player then holds every instrument.
    bool complete = true;
};

// Reads the tracks as a player does: side by side in time, and the whole tune again and
// again, since a loop starts with the controllers and modes the last pass left, until a
// pass ends as one before it did. Nothing when the data does not start as a MIDI file; a
// damaged track counts up to where it breaks. GM, GM2, GS and XG resets, the GS rhythm
// part message and the bank styles they select are followed as FluidSynth 2.3 follows them.
std::optional<TunePrograms> ReadTunePrograms(const char* data, size_t size);

}  // namespace smfplayer
