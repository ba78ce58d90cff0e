// What the player's synthesis makes of the game's tune, rendered offline with the
// SoundFont the game would find by itself.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Tune.h"
#include "Wav.h"
#include "smfplayer/SmfPlayer.h"

namespace {

TEST(RenderTune, SoundsThroughoutAndLastsOnePassOfTheLoop) {
    unsetenv("SMFPLAYER_SOUNDFONT");
    char pattern[] = "/tmp/numo-render-XXXXXX.wav";
    int fd = mkstemps(pattern, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string wavPath = pattern;

    ASSERT_EQ(SmfPlayerRenderToWav(NUMO_TUNE_PATH, wavPath.c_str()), 0);
    auto wav = ReadWav(wavPath);
    std::remove(wavPath.c_str());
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

TEST(RenderTune, NeedsASoundFontAndATune) {
    setenv("SMFPLAYER_SOUNDFONT", "/nonexistent/none.sf2", 1);
    EXPECT_EQ(SmfPlayerRenderToWav(NUMO_TUNE_PATH, "/tmp/numo-render-unused.wav"), SMFPLAYER_NO_SOUNDFONT);
    unsetenv("SMFPLAYER_SOUNDFONT");
    EXPECT_EQ(SmfPlayerRenderToWav("/nonexistent/none.mid", "/tmp/numo-render-unused.wav"), SMFPLAYER_NO_FILE);
    EXPECT_EQ(SmfPlayerRenderToWav(nullptr, nullptr), SMFPLAYER_BAD_ARGUMENT);
    std::remove("/tmp/numo-render-unused.wav");
}

}  // namespace
