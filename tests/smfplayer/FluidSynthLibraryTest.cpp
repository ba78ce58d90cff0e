// When and whether the player brings FluidSynth into the process. Each case runs in a
// fresh copy of this program (gtest's "threadsafe" death-test style re-executes it), since
// once loaded the library stays for the life of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "smfplayer/SmfPlayer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// When and on which thread the player first asked for FluidSynth, so that the order of
// events is known however fast or slow the machine runs.
struct FirstLoad {
    bool happened = false;
    Clock::time_point at;
    std::thread::id thread;
};
std::mutex firstLoadMutex;
FirstLoad firstLoad;

FirstLoad FirstFluidSynthLoad() {
    std::lock_guard<std::mutex> lock(firstLoadMutex);
    return firstLoad;
}

}  // namespace

// The program's own dlopen comes before the system's for the player library, which takes
// this one; it notes the first request for FluidSynth (or its stand-in) and passes it on.
extern "C" void* dlopen(const char* file, int mode) {
    using Real = void* (*)(const char*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && !(mode & RTLD_NOLOAD) && std::strstr(file, "fluidsynth")) {
        std::lock_guard<std::mutex> lock(firstLoadMutex);
        if (!firstLoad.happened) firstLoad = {true, Clock::now(), std::this_thread::get_id()};
    }
    return real(file, mode);
}

namespace {

// The pause before loading, less a margin for the clock.
constexpr auto kPause = 100ms;

bool FluidSynthLoaded() {
    void* library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (library) dlclose(library);  // only drops the reference NOLOAD just took
    return library != nullptr;
}

long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// gtest's own assertions made in the child process go unseen by the parent; these go to
// stderr, which the parent prints when the child fails.
int failures = 0;
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
}

// Runs in the child: exit status 0 only if every check held (and, under LeakSanitizer,
// nothing leaked by the time the process ends).
void Finish() { std::exit(failures == 0 ? 0 : 1); }

class FluidSynthLibrary : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The case's copy of the program sets the test up again: it takes the audio file
        // its parent chose, in a folder of the parent's own that the parent removes, so
        // that no case ever finds sound another one left.
        if (const char* parents = std::getenv(kOutputVariable)) {
            output_ = parents;
        } else {
            char folder[] = "/tmp/numo-loading-XXXXXX";
            ASSERT_NE(mkdtemp(folder), nullptr);
            folder_ = folder;
            output_ = folder_ + "/out.wav";
            setenv(kOutputVariable, output_.c_str(), 1);
        }
        setenv("SMFPLAYER_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
        setenv("SMFPLAYER_AUDIO_DRIVER", "file", 1);
        setenv("SMFPLAYER_AUDIO_FILE", output_.c_str(), 1);
        unsetenv("SMFPLAYER_FLUIDSYNTH");
    }
    void TearDown() override {
        unsetenv(kOutputVariable);
        unsetenv("SMFPLAYER_FLUIDSYNTH");
        if (folder_.empty()) return;
        std::remove(output_.c_str());
        std::remove((output_ + ".render.wav").c_str());
        rmdir(folder_.c_str());
    }

    bool WaitForSound(double seconds) {
        long bytes = static_cast<long>(seconds * 44100 * 4);
        for (auto until = Clock::now() + 20s; Clock::now() < until; std::this_thread::sleep_for(10ms))
            if (FileSize(output_) > bytes) return true;
        return false;
    }

    static constexpr const char* kOutputVariable = "NUMO_LOADING_TEST_AUDIO";
    std::string folder_, output_;
};

TEST_F(FluidSynthLibrary, NotAtStartUpButOnItsOwnThreadAMomentLaterAndMusicThenPlays) {
    EXPECT_EXIT(
        {
            Check(!FluidSynthLoaded(), "FluidSynth was in the process before the player was used");
            const auto called = Clock::now();
            Check(GGSSetDevice(-1000, 0) == 0, "SetDevice");
            Check(GGSAddList(NUMO_TUNE_PATH, 1, 1) == 0, "AddList");
            // The game stops before it frees; that must not start the loading.
            Check(GGSStop() == 0, "Stop");
            std::this_thread::sleep_for(40ms);
            const auto played = Clock::now();
            Check(GGSPlay(2, 1, 0) == 0, "Play");
            Check(WaitForSound(1.0), "no sound came out");
            Check(FluidSynthLoaded(), "sound without FluidSynth?");
            const FirstLoad load = FirstFluidSynthLoad();
            Check(load.happened, "FluidSynth was never asked for");
            Check(load.thread != std::this_thread::get_id(), "the game's own thread loaded FluidSynth");
            // Only once the pause was over or the music was asked for, whichever came
            // first (on a slow machine the pause may end before Play).
            Check(load.at >= std::min(played, called + kPause),
                  "FluidSynth loaded while the game's first window is coming up");
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
            // Rendering uses the library already loaded.
            std::string wav = output_ + ".render.wav";
            Check(SmfPlayerRenderToWav(NUMO_TUNE_PATH, wav.c_str()) == 0, "render");
            Check(FileSize(wav) > 44100 * 4, "render wrote no sound");
            std::remove(wav.c_str());
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(FluidSynthLibrary, NeverWhenTheMusicCannotBeWanted) {
    // Freed before the pause is over (a game closed at once): no reason to pay for the
    // library.
    EXPECT_EXIT(
        {
            const auto called = Clock::now();
            GGSSetDevice(-1000, 0);
            GGSAddList(NUMO_TUNE_PATH, 1, 1);
            std::this_thread::sleep_for(40ms);  // well inside the pause, on any usual machine
            GGSStop();
            const auto freed = Clock::now();
            Check(GGSFree() == 0, "Free");
            const FirstLoad load = FirstFluidSynthLoad();
            Check(load.happened == FluidSynthLoaded(), "FluidSynth came in unseen");
            // A slow machine may reach Free only after the pause; the loading may then
            // have begun, but never before the pause was over.
            if (load.happened) {
                Check(freed >= called + kPause, "loaded although freed before it was needed");
                Check(load.at >= called + kPause, "loaded before the pause was over");
            }
            Finish();
        },
        testing::ExitedWithCode(0), "");
    // No SoundFont to play, in a process of its own so that no earlier loading hides it.
    EXPECT_EXIT(
        {
            setenv("SMFPLAYER_SOUNDFONT", "/nonexistent/none.sf2", 1);
            GGSSetDevice(-1000, 0);
            GGSAddList(NUMO_TUNE_PATH, 1, 1);
            GGSPlay(2, 1, 0);
            std::this_thread::sleep_for(400ms);
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
            Check(!FirstFluidSynthLoad().happened, "asked for FluidSynth with no SoundFont to play");
            Check(!FluidSynthLoaded(), "loaded with no SoundFont to play");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

// Cases whose copy of the program runs with the stand-in between the player and the
// dynamic loader (fixtures/FluidSynthOpens.cpp) preloaded.
class FluidSynthLibraryPreloaded : public FluidSynthLibrary {
protected:
    void SetUp() override {
        FluidSynthLibrary::SetUp();
        const char* asan = std::getenv("ASAN_OPTIONS");
        hadAsanOptions_ = asan != nullptr;
        asanOptions_ = asan ? asan : "";
        setenv("LD_PRELOAD", FLUIDSYNTH_OPENS_PATH, 1);
        // AddressSanitizer wants to come first; the stand-in does not need it to.
        setenv("ASAN_OPTIONS", (asanOptions_ + ":verify_asan_link_order=0").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("LD_PRELOAD");
        unsetenv("NUMO_HIDE_FLUIDSYNTH_DEV");
        unsetenv("NUMO_WATCH_FILE");
        unsetenv("NUMO_REFUSE_PLAYER_OPENS");
        if (hadAsanOptions_)
            setenv("ASAN_OPTIONS", asanOptions_.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        FluidSynthLibrary::TearDown();
    }

    // In the child: when FluidSynth was first asked for, as the stand-in noted it.
    static std::optional<Clock::time_point> FirstAskedFor() {
        auto* noted = static_cast<long long*>(dlsym(RTLD_DEFAULT, "numo_fluidsynth_first_open_ns"));
        if (!noted) return std::nullopt;
        const long long ns = __atomic_load_n(noted, __ATOMIC_ACQUIRE);
        if (ns == 0) return std::nullopt;
        return Clock::time_point(std::chrono::nanoseconds(ns));  // both are CLOCK_MONOTONIC
    }

private:
    bool hadAsanOptions_ = false;
    std::string asanOptions_;
};

// A player's machine has the runtime library only: the development link, which this
// machine has for building, is hidden, and the music must still play.
TEST_F(FluidSynthLibraryPreloaded, FindsFluidSynthByItsRuntimeNameWhereOnlyTheRuntimeLibraryIs) {
    setenv("NUMO_HIDE_FLUIDSYNTH_DEV", "1", 1);
    EXPECT_EXIT(
        {
            Check(dlsym(RTLD_DEFAULT, "numo_fluidsynth_first_open_ns") != nullptr, "the stand-in was not preloaded");
            Check(dlopen("libfluidsynth.so", RTLD_NOW | RTLD_LOCAL) == nullptr, "the development link is not hidden");
            Check(GGSSetDevice(-1000, 0) == 0, "SetDevice");
            Check(GGSAddList(NUMO_TUNE_PATH, 1, 1) == 0, "AddList");
            Check(GGSPlay(2, 1, 0) == 0, "Play");
            Check(WaitForSound(1.0), "no sound came out");
            Check(FluidSynthLoaded(), "sound without FluidSynth?");
            Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

// FluidSynth's own SoundFont loaders stand behind the player's, and would read the whole
// file whenever the player's gives up (a load cancelled by Free, a file it cannot read),
// however long that takes. They must never open it. Each case counts who opens the
// SoundFont; in the second the player's own opens fail, which FluidSynth's, had it been
// asked, would have got past: the music stays silent and a rendering fails.
TEST_F(FluidSynthLibraryPreloaded, OnlyThePlayerEverOpensTheSoundFont) {
    const std::string soundFont = std::getenv("SMFPLAYER_SOUNDFONT");
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the player cannot open it" : "the player can open it");
        setenv("NUMO_WATCH_FILE", soundFont.c_str(), 1);
        if (refused)
            setenv("NUMO_REFUSE_PLAYER_OPENS", "1", 1);
        else
            unsetenv("NUMO_REFUSE_PLAYER_OPENS");
        EXPECT_EXIT(
            {
                auto* byPlayer = static_cast<long*>(dlsym(RTLD_DEFAULT, "numo_watched_opens_by_player"));
                auto* byOthers = static_cast<long*>(dlsym(RTLD_DEFAULT, "numo_watched_opens_by_others"));
                if (!byPlayer || !byOthers) {
                    std::fprintf(stderr, "FAILED: the stand-in was not preloaded\n");
                    std::exit(1);
                }
                Check(GGSSetDevice(-1000, 0) == 0, "SetDevice");
                Check(GGSAddList(NUMO_TUNE_PATH, 1, 1) == 0, "AddList");
                Check(GGSPlay(2, 1, 0) == 0, "Play");
                if (refused)
                    std::this_thread::sleep_for(400ms);  // past the pause and the attempt to load
                else
                    Check(WaitForSound(1.0), "no sound came out");
                Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
                if (refused) Check(FileSize(output_) == -1, "music from a SoundFont the player could not open");
                std::string wav = output_ + ".render.wav";
                Check(SmfPlayerRenderToWav(NUMO_TUNE_PATH, wav.c_str()) ==
                          (refused ? SMFPLAYER_NO_SOUNDFONT : SMFPLAYER_OK),
                      "render");
                std::remove(wav.c_str());
                Check(__atomic_load_n(byPlayer, __ATOMIC_ACQUIRE) > 0, "the player's own opens went unseen");
                const long others = __atomic_load_n(byOthers, __ATOMIC_ACQUIRE);
                if (others != 0) std::fprintf(stderr, "FAILED: FluidSynth opened the SoundFont %ld times\n", others);
                Check(others == 0, "only the player opens the SoundFont");
                Finish();
            },
            testing::ExitedWithCode(0), "");
        std::remove(output_.c_str());
    }
}

// Free while the SoundFont is being read, from a disk so slow that reading it takes
// minutes: the load gives up at its next read, and the player's thread ends, instead of
// reading on long after the game has closed.
TEST_F(FluidSynthLibraryPreloaded, FreeCancelsASoundFontLoadInProgress) {
    setenv("NUMO_SLOW_READS", "100", 1);
    EXPECT_EXIT(
        {
            auto* reads = static_cast<long*>(dlsym(RTLD_DEFAULT, "numo_slow_reads"));
            if (!reads) {
                std::fprintf(stderr, "FAILED: the stand-in was not preloaded\n");
                std::exit(1);
            }
            auto threads = [] {
                int count = 0;
                for (auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
                    count += !entry.path().empty();
                return count;
            };
            const int baseline = threads();
            GGSSetDevice(-1000, 0);
            GGSAddList(NUMO_TUNE_PATH, 1, 1);
            GGSPlay(2, 1, 0);
            // Past the player's own look at the headers (a score of reads), into FluidSynth's
            // load, which reads its thousands of records one by one.
            bool reading = false;
            for (auto until = Clock::now() + 60s; !reading && Clock::now() < until; std::this_thread::sleep_for(10ms))
                reading = __atomic_load_n(reads, __ATOMIC_ACQUIRE) >= 40;
            Check(reading, "the SoundFont was never read");
            Check(GGSFree() == 0, "Free");
            const long atFree = __atomic_load_n(reads, __ATOMIC_ACQUIRE);
            bool gone = false;
            for (auto until = Clock::now() + 30s; !gone && Clock::now() < until; std::this_thread::sleep_for(10ms))
                gone = threads() <= baseline;
            Check(gone, "the player's thread read on after Free");
            std::this_thread::sleep_for(1s);  // ten more reads' time, were it still reading
            Check(__atomic_load_n(reads, __ATOMIC_ACQUIRE) <= atFree + 1, "the SoundFont was read after Free");
            Check(FileSize(output_) == -1, "music after Free");
            Finish();
        },
        testing::ExitedWithCode(0), "");
    unsetenv("NUMO_SLOW_READS");
}

// GGSPlay while the player's thread still waits before loading: the loading begins at
// once, not when the wait is over. The wait ends no sooner than 120 ms after SetDevice,
// so a start of the loading well before that can only come from Play. A busy machine may
// be slow to wake the player's thread, so a slow start is tried again in a fresh copy;
// a player that waits out its delay is slow every time.
TEST_F(FluidSynthLibraryPreloaded, PlayDuringTheLoadDelayStartsTheMusicWithoutWaitingForIt) {
    constexpr int kSlow = 2;
    int code = -1;
    auto noted = [&](int status) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code == 0 || code == kSlow;  // any other ending shows the child's messages
    };
    for (int attempt = 0; attempt < 3 && code != 0; ++attempt) {
        EXPECT_EXIT(
            {
                std::remove(output_.c_str());  // an earlier try's sound
                const auto called = Clock::now();
                Check(GGSSetDevice(-1000, 0) == 0, "SetDevice");
                Check(GGSAddList(NUMO_TUNE_PATH, 1, 1) == 0, "AddList");
                Check(GGSPlay(2, 1, 0) == 0, "Play");
                Check(WaitForSound(1.0), "no sound came out");
                const auto asked = FirstAskedFor();
                Check(asked.has_value(), "FluidSynth was never asked for");
                Check(GGSStop() == 0 && GGSFree() == 0, "Stop and Free");
                if (failures == 0 && *asked - called >= 100ms) {
                    std::fprintf(stderr, "FluidSynth asked for %lld ms after SetDevice\n",
                                 static_cast<long long>(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(*asked - called).count()));
                    std::exit(kSlow);
                }
                Finish();
            },
            noted, "");
    }
    EXPECT_EQ(code, 0) << "the loading waited for the delay in every try";
}

// A machine without FluidSynth, or with a library that lacks a function the player
// calls: the game goes on without music, every call succeeds, rendering says it failed.
// The stand-in library aborts if any of its functions is called at all.
struct NoFluidSynth {
    const char* what;
    const char* library;
};

void PrintTo(const NoFluidSynth& c, std::ostream* os) { *os << c.what; }

class FluidSynthLibraryMissing : public FluidSynthLibrary, public testing::WithParamInterface<NoFluidSynth> {};

TEST_P(FluidSynthLibraryMissing, MeansSilenceAndNothingElse) {
    setenv("SMFPLAYER_FLUIDSYNTH", GetParam().library, 1);
    EXPECT_EXIT(
        {
            Check(GGSSetDevice(-1000, 0) == 0, "SetDevice");
            Check(GGSAddList(NUMO_TUNE_PATH, 1, 1) == 0, "AddList");
            Check(GGSPlay(2, 1, 0) == 0, "Play");
            std::this_thread::sleep_for(400ms);  // past the pause and the attempt to load
            Check(GGSStop() == 0, "Stop");
            Check(GGSPlay(2, 1, 0) == 0, "Play again");
            Check(GGSFree() == 0, "Free");
            Check(FileSize(output_) == -1, "sound without FluidSynth");
            std::string wav = output_ + ".render.wav";
            Check(SmfPlayerRenderToWav(NUMO_TUNE_PATH, wav.c_str()) == SMFPLAYER_RENDER_FAILED,
                  "render without FluidSynth did not report failure");
            Check(FileSize(wav) <= 0, "render wrote a file");
            std::remove(wav.c_str());
            Check(!FluidSynthLoaded(), "the real FluidSynth was loaded after all");
            Finish();
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Libraries, FluidSynthLibraryMissing,
                         testing::Values(NoFluidSynth{"Missing", "/nonexistent/libfluidsynth.so.3"},
                                         NoFluidSynth{"LackingFunctions", PARTIAL_FLUIDSYNTH_PATH}),
                         [](const testing::TestParamInfo<NoFluidSynth>& info) { return std::string(info.param.what); });

}  // namespace
