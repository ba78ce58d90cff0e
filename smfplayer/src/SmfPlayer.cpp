#include "smfplayer/SmfPlayer.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <iconv.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Shared helpers

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietFluidSynth() {
    // The game's terminal is not the place for a synthesizer's complaints about a missing
    // sound server; a game without music is still a game.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        // ALSA, which FluidSynth loads, prints its own errors (no sound card, say) unless
        // told otherwise. Looked up at run time so that building needs no ALSA headers.
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (void* set = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
            reinterpret_cast<int (*)(Handler)>(set)(IgnoreAlsaError);
    });
}

std::string FindSoundFont() {
    if (const char* chosen = std::getenv("SMFPLAYER_SOUNDFONT"); chosen && *chosen) return chosen;
    static const char* const places[] = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    for (const char* place : places)
        if (access(place, R_OK) == 0) return place;
    return {};
}

// Empty when the bytes are not CP932.
std::optional<std::string> Cp932ToUtf8(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 3 + 1, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

// A whole MIDI file in memory. Reading it once means a file that goes away or changes
// while the game runs cannot break the loop.
std::optional<std::vector<char>> ReadMidiFile(const std::string& path) {
    constexpr long kMaxSize = 16 * 1024 * 1024;  // far beyond any tune; bounds the memory
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<char> data;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 14 && size <= kMaxSize && std::fseek(f, 0, SEEK_SET) == 0) {
        data.resize(static_cast<size_t>(size));
        if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    }
    std::fclose(f);
    if (data.empty() || std::memcmp(data.data(), "MThd", 4) != 0) return std::nullopt;
    return data;
}

// The game's name first as UTF-8, then as the bytes it gave.
std::optional<std::vector<char>> ReadGameMidiFile(const std::string& cp932Name) {
    if (auto utf8 = Cp932ToUtf8(cp932Name))
        if (auto data = ReadMidiFile(*utf8)) return data;
    return ReadMidiFile(cp932Name);
}

// ---------------------------------------------------------------------------------------
// A SoundFont loader that gives up as soon as the player is freed. A large SoundFont read
// from a cold disk takes seconds, and closing the window must not wait for it.

std::atomic<bool> gCancelLoad{false};

// fluid_synth_sfload falls back to the built-in loader when ours fails; that one must not
// then read the whole file after all. It cannot open a name that starts with this marker.
constexpr char kCancelableMarker[] = "\x01smfplayer-cancelable\x01";

void* CancelableOpen(const char* name) {
    size_t markerLength = sizeof kCancelableMarker - 1;
    if (std::strncmp(name, kCancelableMarker, markerLength) != 0) return nullptr;
    return std::fopen(name + markerLength, "rb");
}

int CancelableRead(void* buffer, fluid_long_long_t count, void* handle) {
    if (gCancelLoad.load()) return FLUID_FAILED;
    auto* f = static_cast<FILE*>(handle);
    return std::fread(buffer, 1, static_cast<size_t>(count), f) == static_cast<size_t>(count)
               ? FLUID_OK
               : FLUID_FAILED;
}

int CancelableSeek(void* handle, fluid_long_long_t offset, int origin) {
    if (gCancelLoad.load()) return FLUID_FAILED;
    return fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), origin) == 0 ? FLUID_OK
                                                                                       : FLUID_FAILED;
}

fluid_long_long_t CancelableTell(void* handle) { return ftello(static_cast<FILE*>(handle)); }

int CancelableClose(void* handle) {
    return std::fclose(static_cast<FILE*>(handle)) == 0 ? FLUID_OK : FLUID_FAILED;
}

// ---------------------------------------------------------------------------------------
// The live player. All FluidSynth objects belong to one worker thread; the game's calls
// only leave requests for it and, for Stop and Free, wait until it has done them.

struct Engine {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    bool loopArmed = false;
};

// Loops only once the file has been seen to play: FluidSynth's player retries a file that
// fails to load again and again while looping, which would spin in the audio thread.
int ArmLoopOnFirstEvent(void* data, fluid_midi_event_t* event) {
    auto* engine = static_cast<Engine*>(data);
    if (!engine->loopArmed) {
        fluid_player_set_loop(engine->player, -1);
        engine->loopArmed = true;
    }
    return fluid_synth_handle_midi_event(engine->synth, event);
}

bool LoadEngine(Engine& e) {
    std::string soundFont = FindSoundFont();
    if (soundFont.empty()) return false;
    e.settings = new_fluid_settings();
    if (!e.settings) return false;
    // Gapless loop: the tune sets its own programs at its start.
    fluid_settings_setint(e.settings, "player.reset-synth", 0);
    if (const char* file = std::getenv("SMFPLAYER_AUDIO_FILE"); file && *file)
        fluid_settings_setstr(e.settings, "audio.file.name", file);
    e.synth = new_fluid_synth(e.settings);
    if (!e.synth) return false;
    fluid_sfloader_t* loader = new_fluid_defsfloader(e.settings);
    if (!loader) return false;
    fluid_sfloader_set_callbacks(loader, CancelableOpen, CancelableRead, CancelableSeek,
                                 CancelableTell, CancelableClose);
    fluid_synth_add_sfloader(e.synth, loader);  // the synth owns it from here
    return fluid_synth_sfload(e.synth, (kCancelableMarker + soundFont).c_str(), 1) != FLUID_FAILED;
}

fluid_audio_driver_t* OpenAudio(fluid_settings_t* settings, fluid_synth_t* synth) {
    std::vector<std::string> drivers;
    if (const char* forced = std::getenv("SMFPLAYER_AUDIO_DRIVER"); forced && *forced)
        drivers.push_back(forced);
    else
        drivers = {"pipewire", "pulseaudio", "alsa"};  // whichever the desktop has
    for (const std::string& name : drivers) {
        if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK) continue;
        if (fluid_audio_driver_t* driver = new_fluid_audio_driver(settings, synth)) return driver;
    }
    return nullptr;
}

void StopSound(Engine& e) {
    if (e.driver) delete_fluid_audio_driver(e.driver);  // joins the audio thread: silence
    e.driver = nullptr;
    if (e.player) {
        fluid_player_stop(e.player);
        delete_fluid_player(e.player);
        fluid_synth_system_reset(e.synth);  // no note left hanging for the next start
    }
    e.player = nullptr;
}

bool StartSound(Engine& e, const std::vector<char>& midi, int seek) {
    e.player = new_fluid_player(e.synth);
    if (!e.player) return false;
    e.loopArmed = false;
    fluid_player_set_playback_callback(e.player, ArmLoopOnFirstEvent, &e);
    if (fluid_player_add_mem(e.player, midi.data(), midi.size()) != FLUID_OK) {
        StopSound(e);
        return false;
    }
    if (seek > 0) fluid_player_seek(e.player, seek);
    fluid_player_play(e.player);
    e.driver = OpenAudio(e.settings, e.synth);
    if (!e.driver) {
        StopSound(e);
        return false;
    }
    return true;
}

void UnloadEngine(Engine& e) {
    StopSound(e);
    if (e.synth) delete_fluid_synth(e.synth);
    if (e.settings) delete_fluid_settings(e.settings);
    e = Engine{};
}

class Player {
public:
    ~Player() { Free(); }

    int SetDevice() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (worker_.joinable()) return SMFPLAYER_OK;
        quit_ = false;
        gCancelLoad = false;
        worker_ = std::thread([this] { Run(); });
        return SMFPLAYER_OK;
    }

    int AddList(const char* fileName, int musicId) {
        if (!fileName) return SMFPLAYER_BAD_ARGUMENT;
        std::lock_guard<std::mutex> lock(mutex_);
        files_[musicId] = fileName;
        return SMFPLAYER_OK;
    }

    int Play(int musicId, int seek) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!worker_.joinable() || files_.count(musicId) == 0) return SMFPLAYER_NOT_PREPARED;
        startPending_ = true;
        startName_ = files_[musicId];
        startSeek_ = seek;
        wake_.notify_all();
        return SMFPLAYER_OK;
    }

    int Stop() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!worker_.joinable()) return SMFPLAYER_OK;
        startPending_ = false;
        stopPending_ = true;
        wake_.notify_all();
        // Only a start in progress or a sounding tune is waited for, never the SoundFont.
        settled_.wait(lock, [this] { return !busy_ && !sounding_; });
        return SMFPLAYER_OK;
    }

    int Free() {
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            gCancelLoad = true;
            wake_.notify_all();
            worker = std::move(worker_);
        }
        if (worker.joinable()) worker.join();
        std::lock_guard<std::mutex> lock(mutex_);
        files_.clear();
        startPending_ = stopPending_ = busy_ = sounding_ = false;
        startName_.clear();
        return SMFPLAYER_OK;
    }

private:
    void Run() {
        QuietFluidSynth();
        Engine engine;
        bool ready = LoadEngine(engine);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || stopPending_ || (ready && startPending_); });
            if (quit_) break;
            bool start = ready && startPending_;
            std::string name = startName_;
            int seek = startSeek_;
            startPending_ = stopPending_ = false;
            busy_ = true;
            bool wasSounding = sounding_;
            sounding_ = false;
            lock.unlock();
            if (wasSounding) StopSound(engine);
            bool sounding = false;
            if (start) {
                if (auto midi = ReadGameMidiFile(name)) sounding = StartSound(engine, *midi, seek);
            }
            lock.lock();
            sounding_ = sounding;
            busy_ = false;
            settled_.notify_all();
        }
        lock.unlock();
        UnloadEngine(engine);
    }

    std::mutex mutex_;
    std::condition_variable wake_;     // the worker waits for requests
    std::condition_variable settled_;  // Stop waits for the worker
    std::thread worker_;
    std::map<int, std::string> files_;
    bool quit_ = false;
    bool startPending_ = false;
    bool stopPending_ = false;
    bool busy_ = false;      // the worker is starting or stopping outside the lock
    bool sounding_ = false;  // an audio driver is running
    std::string startName_;
    int startSeek_ = 0;
};

// One pass of the tune, from its first tick to its last, in the time it takes to compute.
int RenderToWav(const std::string& midiPath, const std::string& wavPath) {
    QuietFluidSynth();
    std::string soundFont = FindSoundFont();
    if (soundFont.empty()) return SMFPLAYER_NO_SOUNDFONT;
    auto midi = ReadMidiFile(midiPath);
    if (!midi) return SMFPLAYER_NO_FILE;

    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return SMFPLAYER_RENDER_FAILED;
    fluid_settings_setstr(settings, "audio.file.name", wavPath.c_str());
    fluid_settings_setstr(settings, "audio.file.type", "wav");
    fluid_settings_setstr(settings, "audio.file.format", "s16");
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    int result = SMFPLAYER_RENDER_FAILED;
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_player_t* player = nullptr;
    fluid_file_renderer_t* renderer = nullptr;
    if (synth && fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        result = SMFPLAYER_NO_SOUNDFONT;
    } else if (synth && (player = new_fluid_player(synth)) &&
               fluid_player_add_mem(player, midi->data(), midi->size()) == FLUID_OK &&
               fluid_player_play(player) == FLUID_OK && (renderer = new_fluid_file_renderer(synth))) {
        // Ten minutes at most: a damaged length field must not fill the disk.
        double sampleRate = 44100;
        fluid_settings_getnum(settings, "synth.sample-rate", &sampleRate);
        int periodSize = 64;
        fluid_settings_getint(settings, "audio.period-size", &periodSize);
        long blocks = static_cast<long>(600 * sampleRate / periodSize);
        // The player itself would go on for the release and two seconds more; a pass of
        // the loop ends at the tune's last tick.
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && blocks-- > 0) {
            if (fluid_file_renderer_process_block(renderer) != FLUID_OK) break;
            int total = fluid_player_get_total_ticks(player);
            if (total > 0 && fluid_player_get_current_tick(player) >= total) break;
        }
        result = fluid_player_get_total_ticks(player) > 0 ? SMFPLAYER_OK : SMFPLAYER_NO_FILE;
    }
    if (renderer) delete_fluid_file_renderer(renderer);
    if (player) delete_fluid_player(player);
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return result;
}

Player gPlayer;

}  // namespace

extern "C" {

int GGSSetDevice(int /*deviceId*/, uintptr_t /*windowHandle*/) { return gPlayer.SetDevice(); }

int GGSAddList(const char* fileName, int /*option*/, int musicId) {
    return gPlayer.AddList(fileName, musicId);
}

int GGSPlay(int /*option*/, int musicId, int seek) { return gPlayer.Play(musicId, seek); }

int GGSStop(void) { return gPlayer.Stop(); }

int GGSFree(void) { return gPlayer.Free(); }

int SmfPlayerRenderToWav(const char* midiPath, const char* wavPath) {
    if (!midiPath || !wavPath) return SMFPLAYER_BAD_ARGUMENT;
    // On a thread of its own: FluidSynth's OpenMP workers belong to the thread that
    // synthesizes and end with it, so nothing is left behind in the caller.
    int result = SMFPLAYER_RENDER_FAILED;
    std::string midi = midiPath, wav = wavPath;
    std::thread([&] { result = RenderToWav(midi, wav); }).join();
    return result;
}

}  // extern "C"
