#pragma once
// Where each sample of a SoundFont 2 file lies in the file's sample data, from the file's
// own headers. The player reads SoundFonts through it so that loading one instrument at
// a time sounds the same as loading the whole file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace smfplayer {

class SoundFontSamples {
public:
    // Reads the headers of an SF2 file from `file` (its position is left anywhere).
    // Nothing for a file that is no SF2 (an SF3 has compressed samples; DLS is not RIFF
    // sfbk) or whose headers cannot be read.
    static std::optional<SoundFontSamples> Read(FILE* file);

    // FluidSynth (2.3 at least, FluidSynth/fluidsynth#1484), loading a single sample,
    // reads 46 sample words past its end and plays them as part of it: the zero words the
    // format asks for after every sample. A SoundFont that packs its samples without them
    // (TimGM6mb, Debian's default) then clicks at the end of every note that runs out.
    // Given the `bytes` just read into `buffer` from file offset `at`: when that is one
    // sample and up to 46 words after it, the words after it are made zero. Any other
    // read (the whole sample data at once, headers, 24-bit data) is left alone.
    void ClearPastSampleEnd(int64_t at, char* buffer, size_t bytes) const;

    // For tests: a table made by hand. Sample ranges are [start, end) in 16-bit words.
    SoundFontSamples(int64_t dataOffset, int64_t dataBytes, std::vector<std::pair<uint32_t, uint32_t>> samples);

private:
    int64_t dataOffset_ = 0;  // of the smpl chunk's first word in the file
    int64_t dataBytes_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> samples_;  // sorted
};

}  // namespace smfplayer
