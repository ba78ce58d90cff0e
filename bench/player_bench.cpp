// Helper for bench/music.sh: drives the player library the way the game does and reports
// what the game would wait for. The SoundFont and audio driver come from the environment
// (SMFPLAYER_SOUNDFONT, SMFPLAYER_AUDIO_DRIVER, SMFPLAYER_AUDIO_FILE).
//   player_bench startup MIDI      ms until GGSSetDevice and GGSAddList have returned
//   player_bench close MIDI        ms that Stop and Free take right after Play
//   player_bench play MIDI SECONDS plays for SECONDS (CPU is measured from outside)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "smfplayer/SmfPlayer.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: player_bench startup|close|play MIDI [SECONDS]\n");
        return 2;
    }
    std::string mode = argv[1];
    const char* midi = argv[2];
    if (mode == "startup") {
        auto start = std::chrono::steady_clock::now();
        GGSSetDevice(-1000, 0);
        GGSAddList(midi, 1, 1);
        std::printf("%.3f\n", MillisecondsSince(start));
    } else if (mode == "close") {
        GGSSetDevice(-1000, 0);
        GGSAddList(midi, 1, 1);
        GGSPlay(2, 1, 0);
        auto start = std::chrono::steady_clock::now();
        GGSStop();
        GGSFree();
        std::printf("%.3f\n", MillisecondsSince(start));
    } else if (mode == "play" && argc == 4) {
        GGSSetDevice(-1000, 0);
        GGSAddList(midi, 1, 1);
        GGSPlay(2, 1, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[3])));
        GGSStop();
    } else {
        std::fprintf(stderr, "player_bench: unknown mode %s\n", mode.c_str());
        return 2;
    }
    GGSFree();
    return 0;
}
