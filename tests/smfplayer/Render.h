#pragma once
// A tune rendered offline by the player library, as it would play it with the SoundFont it
// finds (SMFPLAYER_SOUNDFONT and SMFPLAYER_WHOLE_SOUNDFONT apply), read back.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "Wav.h"
#include "smfplayer/SmfPlayer.h"

inline std::optional<Wav> RenderTune(const char* midiPath) {
    char path[] = "/tmp/numo-render-XXXXXX.wav";
    int fd = mkstemps(path, 4);
    if (fd < 0) return std::nullopt;
    close(fd);
    int result = SmfPlayerRenderToWav(midiPath, path);
    auto wav = ReadWav(path);
    unlink(path);
    if (result != 0) return std::nullopt;
    return wav;
}

// How far two renderings of one length lie apart: the largest difference of a sample (of
// 32768) and how many samples differ at all.
struct Difference {
    int most = 0;
    long samples = 0;
};

inline Difference Compare(const Wav& a, const Wav& b) {
    Difference d;
    for (size_t i = 0; i < a.samples.size() && i < b.samples.size(); ++i) {
        int difference = std::abs(int(a.samples[i]) - int(b.samples[i]));
        d.most = std::max(d.most, difference);
        d.samples += difference != 0;
    }
    return d;
}
