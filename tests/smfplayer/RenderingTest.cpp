// What the player's synthesis makes of the game's tune, rendered offline with the
// SoundFont the game would find by itself.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Render.h"
#include "Tune.h"
#include "Wav.h"
#include "smfplayer/SmfPlayer.h"

namespace {

TEST(Rendering, SoundsThroughoutAndLastsOnePassOfTheLoop) {
    unsetenv("SMFPLAYER_SOUNDFONT");
    auto wav = RenderTune(NUMO_TUNE_PATH);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->rate, 44100);

    // 20 to 60 seconds is what a quiz's loop wants; the render must match what the
    // generator meant, give or take a block and a release.
    EXPECT_GE(tune::kSeconds, 20.0);
    EXPECT_LE(tune::kSeconds, 60.0);
    EXPECT_NEAR(wav->Seconds(), tune::kSeconds, 0.5);

    EXPECT_GT(wav->Rms(0, wav->Seconds()), 0.01);
    // No gap anywhere: drums and bass keep going through every bar.
    for (double at = 0; at + 1.0 <= wav->Seconds(); at += 1.0)
        EXPECT_GT(wav->Rms(at, at + 1.0), 0.003) << "quiet from " << at << " s";
}

// The player keeps only the tune's instruments in memory, loaded one sample at a time
// while it prepares; that must sound as loading the whole SoundFont did. Measured with
// FluidSynth 2.3.1: with TimGM6mb (here) the two are the same to the last bit; with
// FluidR3 (make bench, music.render_max_difference) they differ by one step of the 16 bits
// in a few samples. Without the zero words the player puts after each sample, TimGM6mb
// clicked at the end of notes: differences up to 1029 of 32768, 34 dB below the music.
TEST(Rendering, WithOnlyItsInstrumentsLoadedSoundsAsWithTheWholeSoundFont) {
    setenv("SMFPLAYER_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
    auto tuneOnly = RenderTune(NUMO_TUNE_PATH);
    setenv("SMFPLAYER_WHOLE_SOUNDFONT", "1", 1);
    auto whole = RenderTune(NUMO_TUNE_PATH);
    unsetenv("SMFPLAYER_WHOLE_SOUNDFONT");
    unsetenv("SMFPLAYER_SOUNDFONT");
    ASSERT_TRUE(tuneOnly && whole);
    ASSERT_EQ(tuneOnly->samples.size(), whole->samples.size());
    ASSERT_GT(whole->Rms(0, whole->Seconds()), 0.01);
    Difference difference = Compare(*tuneOnly, *whole);
    RecordProperty("max_difference", difference.most);
    RecordProperty("samples_differing", static_cast<int>(difference.samples));
    EXPECT_LE(difference.most, 1) << difference.samples << " samples differ";
}

// The most notes the tune holds at any one time, over all its tracks. Empty if the file
// cannot be read as a plain SMF.
std::optional<int> MostNotesAtOnce(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u8 = [&](size_t at) { return static_cast<unsigned char>(d[at]); };
    auto be = [&](size_t at, int n) {
        unsigned long v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | u8(at + i);
        return v;
    };
    if (d.size() < 14 || d.compare(0, 4, "MThd") != 0) return std::nullopt;
    std::vector<std::pair<long, int>> changes;  // (tick, +1 note on / -1 note off)
    size_t pos = 14;
    for (unsigned long track = be(10, 2); track-- > 0;) {
        if (pos + 8 > d.size() || d.compare(pos, 4, "MTrk") != 0) return std::nullopt;
        size_t p = pos + 8, end = p + be(pos + 4, 4);
        if (end > d.size()) return std::nullopt;
        auto varlen = [&] {
            unsigned long v = 0;
            while (p < end) {
                unsigned char b = u8(p++);
                v = v << 7 | (b & 0x7F);
                if (b < 0x80) break;
            }
            return v;
        };
        long tick = 0;
        unsigned char status = 0;
        while (p < end) {
            tick += static_cast<long>(varlen());
            if (p >= end) break;
            if (u8(p) == 0xFF) {  // meta event
                p += 2;
                p += varlen();
                continue;
            }
            if (u8(p) == 0xF0 || u8(p) == 0xF7) {  // sysex
                ++p;
                p += varlen();
                continue;
            }
            if (u8(p) & 0x80) status = u8(p++);
            int kind = status & 0xF0;
            int length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (p + length > end) return std::nullopt;
            if (kind == 0x90 && u8(p + 1) > 0) changes.push_back({tick, +1});
            if (kind == 0x80 || (kind == 0x90 && u8(p + 1) == 0)) changes.push_back({tick, -1});
            p += length;
        }
        pos = end;
    }
    std::sort(changes.begin(), changes.end());  // at one tick, offs before ons
    int held = 0, most = 0;
    for (const auto& change : changes) most = std::max(most, held += change.second);
    return most;
}

TEST(Rendering, LeavesRoomInThePlayersVoices) {
    // The player sets FluidSynth aside 64 voices. A note takes two in a stereo SoundFont,
    // and a released note keeps its voice through its tail while the next ones start;
    // beyond 16 notes at once, notes could be cut off (the tune holds 7 at its busiest,
    // some 30 voices in FluidR3 with every tail counted).
    auto most = MostNotesAtOnce(NUMO_TUNE_PATH);
    ASSERT_TRUE(most);
    EXPECT_GT(*most, 0);
    EXPECT_LE(*most, 16);
}

TEST(Rendering, NeedsASoundFontAndATune) {
    setenv("SMFPLAYER_SOUNDFONT", "/nonexistent/none.sf2", 1);
    EXPECT_EQ(SmfPlayerRenderToWav(NUMO_TUNE_PATH, "/tmp/numo-render-unused.wav"), SMFPLAYER_NO_SOUNDFONT);
    unsetenv("SMFPLAYER_SOUNDFONT");
    EXPECT_EQ(SmfPlayerRenderToWav("/nonexistent/none.mid", "/tmp/numo-render-unused.wav"), SMFPLAYER_NO_FILE);
    EXPECT_EQ(SmfPlayerRenderToWav(nullptr, nullptr), SMFPLAYER_BAD_ARGUMENT);
    std::remove("/tmp/numo-render-unused.wav");
}

}  // namespace
