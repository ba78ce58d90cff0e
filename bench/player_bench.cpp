// Helper for bench/music.sh: drives the player library the way the game does and reports
// what the game would wait for. The SoundFont and audio driver come from the environment
// (SMFPLAYER_SOUNDFONT, SMFPLAYER_AUDIO_DRIVER, SMFPLAYER_AUDIO_FILE).
//   player_bench startup MIDI      ms until GGSSetDevice and GGSAddList have returned
//   player_bench close MIDI        ms that Stop and Free take right after Play
//   player_bench play MIDI SECONDS plays for SECONDS (CPU is measured from outside)
//   player_bench first-sound MIDI SECONDS RAW
//                                  ms from GGSPlay to the first sound written, with Play
//                                  called SECONDS after SetDevice (the player has prepared
//                                  by then); the file driver must write headerless 16-bit
//                                  samples to RAW (SMFPLAYER_AUDIO_FILE=RAW, named *.raw)
//   player_bench peak-memory MIDI SECONDS
//                                  plays for SECONDS and prints the process's peak resident
//                                  memory in kB (VmHWM)
//   player_bench largest-tune MIDI writes the largest tune the player accepts to MIDI: one
//                                  track of note-offs, as many as fit
//   player_bench render-difference MIDI
//                                  renders MIDI with the tune's instruments only and with
//                                  the whole SoundFont: "MAX DIFFERING", the largest sample
//                                  difference (of 32768) and how many samples differ
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "Render.h"
#include "TunePrograms.h"
#include "smfplayer/SmfPlayer.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Watches RAW grow until a sample louder than -60 dBFS turns up: the first block in which a
// note sounds (FluidSynth's dither keeps silence at a sample or two off zero). The file driver writes each block as it renders it, paced in real time, so
// the time is that of the block, to within the polling step. -1 if none came in 10 s.
constexpr int kSilence = 32;  // of 32768

double MillisecondsToFirstSound(const char* raw, std::chrono::steady_clock::time_point start) {
    using namespace std::chrono_literals;
    int fd = -1;
    off_t offset = 0;
    while (std::chrono::steady_clock::now() - start < 10s) {
        if (fd < 0) fd = open(raw, O_RDONLY);
        int16_t block[4096];
        ssize_t got = fd < 0 ? 0 : pread(fd, block, sizeof block, offset);
        if (got > 0) {
            size_t samples = static_cast<size_t>(got) / sizeof block[0];
            offset += static_cast<off_t>(samples * sizeof block[0]);
            for (size_t i = 0; i < samples; ++i) {
                if (std::abs(block[i]) > kSilence) {
                    close(fd);
                    return MillisecondsSince(start);
                }
            }
            continue;
        }
        std::this_thread::sleep_for(200us);
    }
    if (fd >= 0) close(fd);
    return -1;
}

long PeakResidentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// As many events as a file of the largest accepted size holds, each three bytes (a delta of
// one tick and a note-off under running status), so that FluidSynth's player holds the
// most it can be made to hold.
bool WriteLargestTune(const char* path) {
    std::string head("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk", 18);
    size_t room = smfplayer::kMaxTuneBytes - head.size() - 4;
    std::string body("\0\x90\x3C\0", 4);
    while (body.size() + 3 + 4 <= room) body += std::string("\x01\x3C\0", 3);
    body += std::string("\0\xFF\x2F\0", 4);
    body.resize(room, '\0');  // what is left after End of Track is never read
    for (int shift = 24; shift >= 0; shift -= 8) head += static_cast<char>(body.size() >> shift & 0xFF);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool written = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                   std::fwrite(body.data(), 1, body.size(), f) == body.size();
    return std::fclose(f) == 0 && written;
}

std::optional<Wav> Render(const char* midi, bool wholeSoundFont) {
    if (wholeSoundFont)
        setenv("SMFPLAYER_WHOLE_SOUNDFONT", "1", 1);
    else
        unsetenv("SMFPLAYER_WHOLE_SOUNDFONT");
    return RenderTune(midi);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: player_bench startup|close|play|peak-memory|largest-tune|first-sound|render-difference "
                     "MIDI [SECONDS [RAW]]\n");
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
    } else if (mode == "peak-memory" && argc == 4) {
        GGSSetDevice(-1000, 0);
        GGSAddList(midi, 1, 1);
        GGSPlay(2, 1, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[3])));
        GGSStop();
        GGSFree();
        std::printf("%ld\n", PeakResidentKb());
        return 0;
    } else if (mode == "largest-tune") {
        if (!WriteLargestTune(midi)) {
            std::fprintf(stderr, "player_bench: cannot write %s\n", midi);
            return 1;
        }
        return 0;
    } else if (mode == "first-sound" && argc == 5) {
        const char* raw = argv[4];
        unlink(raw);
        GGSSetDevice(-1000, 0);
        GGSAddList(midi, 1, 1);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[3])));
        auto start = std::chrono::steady_clock::now();
        GGSPlay(2, 1, 0);
        double ms = MillisecondsToFirstSound(raw, start);
        GGSStop();
        unlink(raw);
        if (ms < 0) {
            std::fprintf(stderr, "player_bench: no sound within 10 s of GGSPlay\n");
            GGSFree();
            return 1;
        }
        std::printf("%.3f\n", ms);
    } else if (mode == "render-difference") {
        auto tuneOnly = Render(midi, false), whole = Render(midi, true);
        if (!tuneOnly || !whole || tuneOnly->samples.size() != whole->samples.size()) {
            std::fprintf(stderr, "player_bench: the renderings failed or differ in length\n");
            return 1;
        }
        Difference difference = Compare(*tuneOnly, *whole);
        std::printf("%d %ld\n", difference.most, difference.samples);
        return 0;
    } else {
        std::fprintf(stderr, "player_bench: unknown mode %s\n", mode.c_str());
        return 2;
    }
    GGSFree();
    return 0;
}
