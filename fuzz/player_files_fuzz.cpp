// Any bytes at all, as the tune or as the SoundFont: the player's readers give an answer
// or none, and never touch memory they do not own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "SmfSequence.h"
#include "SoundFontSamples.h"
#include "TunePrograms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto programs = smfplayer::ReadTunePrograms(reinterpret_cast<const char*>(data), size)) {
        for (const smfplayer::ProgramRequest& r : programs->requests)
            // Banks come from 7-bit controllers, or are the kit's bank 128; a drum
            // channel's is never asked for.
            if (r.bank > 128 || (r.drums && r.bank != 0) || r.program > 127) std::abort();
    }
    if (auto seq = smfplayer::ReadSmfSequence(reinterpret_cast<const char*>(data), size)) {
        // In time order, each system exclusive message inside the bytes kept for them.
        for (std::size_t i = 0; i < seq->events.size(); ++i) {
            const smfplayer::SmfEvent& e = seq->events[i];
            if (i > 0 && (e.tick < seq->events[i - 1].tick || e.micros < seq->events[i - 1].micros)) std::abort();
            if (e.sysexOffset + std::uint64_t{e.sysexLength} > seq->sysex.size()) std::abort();
        }
        (void)seq->PassMicros(0);
    }
    if (size == 0) return 0;
    std::vector<char> copy(data, data + size);
    FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    if (!file) return 0;
    if (auto samples = smfplayer::SoundFontSamples::Read(file)) {
        // Reads of every length from a few places, as FluidSynth might ask for them.
        std::vector<char> buffer(256);
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(size); at += 2)
            samples->ClearPastSampleEnd(at, buffer.data(), 2 + static_cast<std::size_t>(at) % buffer.size() / 2 * 2);
    }
    std::fclose(file);
    return 0;
}
