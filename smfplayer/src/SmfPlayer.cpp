#include "smfplayer/SmfPlayer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fluidsynth.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

#include "SoundFontSamples.h"
#include "TunePrograms.h"

namespace {

// ---------------------------------------------------------------------------------------
// Shared helpers

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// FluidSynth is opened at run time, not linked: it brings some sixty libraries with it
// (sound servers, glib, libsndfile...), and loading them at start-up slows the game's
// first window and costs memory before any music is wanted. The prototypes still come
// from fluidsynth.h, so a pointer cannot disagree with the function it points to; the
// library links with --no-undefined, so a direct call that slipped past this table
// would not link.
#define SMFPLAYER_FLUID_FUNCTIONS(X)                                                    \
    X(fluid_set_log_function)                                                          \
    X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setint)            \
    X(fluid_settings_setstr) X(fluid_settings_getint) X(fluid_settings_getnum)         \
    X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)                     \
    X(fluid_synth_add_sfloader) X(fluid_synth_handle_midi_event)                       \
    X(fluid_synth_system_reset) X(new_fluid_defsfloader) X(fluid_sfloader_set_callbacks) \
    X(new_fluid_player) X(delete_fluid_player) X(fluid_player_set_playback_callback)   \
    X(fluid_player_add_mem) X(fluid_player_seek) X(fluid_player_play)                  \
    X(fluid_player_stop) X(fluid_player_set_loop) X(fluid_player_get_status)           \
    X(fluid_player_get_total_ticks) X(fluid_player_get_current_tick)                   \
    X(new_fluid_audio_driver) X(delete_fluid_audio_driver)                             \
    X(new_fluid_file_renderer) X(delete_fluid_file_renderer)                           \
    X(fluid_file_renderer_process_block)                                               \
    X(fluid_synth_cc) X(fluid_synth_program_change) X(fluid_synth_unset_program)       \
    X(fluid_synth_set_channel_type) X(fluid_synth_get_channel_preset)                  \
    X(fluid_synth_all_sounds_off) X(fluid_preset_get_sfont) X(fluid_sfont_get_id)      \
    X(fluid_preset_get_banknum) X(fluid_preset_get_num)

// Newer than the rest (2.2): without it the whole SoundFont is loaded, as it always was.
#define SMFPLAYER_FLUID_OPTIONAL_FUNCTIONS(X) X(fluid_synth_pin_preset)

struct FluidSynth {
#define SMFPLAYER_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    SMFPLAYER_FLUID_FUNCTIONS(SMFPLAYER_FLUID_POINTER)
    SMFPLAYER_FLUID_OPTIONAL_FUNCTIONS(SMFPLAYER_FLUID_POINTER)
#undef SMFPLAYER_FLUID_POINTER
};

// Every function or none: a library that lacks one is treated as no library at all.
bool Resolve(void* library, FluidSynth& fs) {
#define SMFPLAYER_FLUID_RESOLVE(name)                                                  \
    fs.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));              \
    if (!fs.name) return false;
    SMFPLAYER_FLUID_FUNCTIONS(SMFPLAYER_FLUID_RESOLVE)
#undef SMFPLAYER_FLUID_RESOLVE
#define SMFPLAYER_FLUID_RESOLVE_OPTIONAL(name)                                         \
    fs.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));
    SMFPLAYER_FLUID_OPTIONAL_FUNCTIONS(SMFPLAYER_FLUID_RESOLVE_OPTIONAL)
#undef SMFPLAYER_FLUID_RESOLVE_OPTIONAL
    return true;
}

void QuietFluidSynth(const FluidSynth& fs, void* library) {
    // The game's terminal is not the place for a synthesizer's complaints about a missing
    // sound server; a game without music is still a game.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fs.fluid_set_log_function(level, nullptr, nullptr);
    // ALSA, which FluidSynth loads, prints its own errors (no sound card, say) unless
    // told otherwise. It came in with FluidSynth, privately, so it is found through
    // FluidSynth's handle; building needs no ALSA headers.
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* set = dlsym(library, "snd_lib_error_set_handler"))
        reinterpret_cast<int (*)(Handler)>(set)(IgnoreAlsaError);
}

// Null when there is no usable FluidSynth: then there is no music, as without a
// SoundFont. Loaded once, by whoever first needs it, and kept for the life of the
// process: FluidSynth leaves OpenMP worker threads (libgomp) and glib state behind that
// outlive its last object, and unloading the code under them would crash at exit. Kept,
// it is the same as having linked it, which is what it always was.
const FluidSynth* LoadFluidSynth() {
    static const FluidSynth* const loaded = []() -> const FluidSynth* {
        static FluidSynth fs;
        std::vector<std::string> names;
        // A stand-in library, so that a machine without FluidSynth can be tried out.
        if (const char* chosen = std::getenv("SMFPLAYER_FLUIDSYNTH"); chosen && *chosen)
            names.push_back(chosen);
        else
            names = {"libfluidsynth.so.3", "libfluidsynth.so"};
        for (const std::string& name : names) {
            // Whatever is opened stays open, even when it turns out to lack a function:
            // its constructors have run, and nothing is gained by unloading it again.
            void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!library || !Resolve(library, fs)) continue;
            QuietFluidSynth(fs, library);
            return &fs;
        }
        return nullptr;
    }();
    return loaded;
}

std::string FindSoundFont() {
    // A SoundFont chosen but not there is no SoundFont: the others are not tried instead.
    if (const char* chosen = std::getenv("SMFPLAYER_SOUNDFONT"); chosen && *chosen)
        return access(chosen, R_OK) == 0 ? chosen : std::string();
    static const char* const places[] = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    for (const char* place : places)
        if (access(place, R_OK) == 0) return place;
    return {};
}

// The UTF-8 form of a name given in CP932; none when the bytes are not CP932 throughout.
std::optional<std::string> Cp932NameAsUtf8(const std::string& in) {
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
    // Only a plain file: a FIFO would hold this thread in its open, and Free with it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    FILE* f = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        ::close(fd);
        return std::nullopt;
    }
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
    if (auto utf8 = Cp932NameAsUtf8(cp932Name))
        if (auto data = ReadMidiFile(*utf8)) return data;
    return ReadMidiFile(cp932Name);
}

// ---------------------------------------------------------------------------------------
// The SoundFont loader: FluidSynth's own, reading the file through these callbacks. They
// give up as soon as the player is freed, for a large SoundFont read from a cold disk
// takes seconds and closing the window must not wait for it; and they give FluidSynth,
// loading one instrument at a time, the zero words after each sample that it expects (see
// SoundFontSamples.h).

std::atomic<bool> gCancelLoad{false};

// fluid_synth_sfload falls back to the built-in loader when ours fails; that one must not
// then read the whole file after all. It cannot open a name that starts with a marker.
// The player's loads are cancelled by Free; a rendering's never are.
constexpr char kPlayerMarker[] = "\x01smfplayer-cancelable\x01";
constexpr char kRenderMarker[] = "\x01smfplayer-render\x01";

struct SoundFontFile {
    FILE* file = nullptr;
    bool cancelable = false;
    std::optional<smfplayer::SoundFontSamples> samples;

    bool Cancelled() const { return cancelable && gCancelLoad.load(); }
};

bool StartsWith(const char* name, const char* marker) {
    return std::strncmp(name, marker, std::strlen(marker)) == 0;
}

void* LoaderOpen(const char* name) {
    bool cancelable = StartsWith(name, kPlayerMarker);
    if (!cancelable && !StartsWith(name, kRenderMarker)) return nullptr;
    FILE* file = std::fopen(name + std::strlen(cancelable ? kPlayerMarker : kRenderMarker), "rb");
    if (!file) return nullptr;
    auto* handle = new SoundFontFile{file, cancelable, smfplayer::SoundFontSamples::Read(file)};
    if (handle->Cancelled() || fseeko(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        delete handle;
        return nullptr;
    }
    return handle;
}

int LoaderRead(void* buffer, fluid_long_long_t count, void* data) {
    auto* handle = static_cast<SoundFontFile*>(data);
    if (handle->Cancelled()) return FLUID_FAILED;
    off_t at = ftello(handle->file);
    size_t bytes = static_cast<size_t>(count);
    if (std::fread(buffer, 1, bytes, handle->file) != bytes) return FLUID_FAILED;
    if (handle->samples) handle->samples->ClearPastSampleEnd(at, static_cast<char*>(buffer), bytes);
    return FLUID_OK;
}

int LoaderSeek(void* data, fluid_long_long_t offset, int origin) {
    auto* handle = static_cast<SoundFontFile*>(data);
    if (handle->Cancelled()) return FLUID_FAILED;
    return fseeko(handle->file, static_cast<off_t>(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t LoaderTell(void* data) { return ftello(static_cast<SoundFontFile*>(data)->file); }

int LoaderClose(void* data) {
    auto* handle = static_cast<SoundFontFile*>(data);
    int closed = std::fclose(handle->file);
    delete handle;
    return closed == 0 ? FLUID_OK : FLUID_FAILED;
}

// Voices FluidSynth sets aside up front; its default of 256 costs some 2 MB before a
// note sounds. The game's tune needs about 30 at its busiest, tails included (see
// tests/music/RenderTest.cpp, which keeps it so).
constexpr int kPolyphony = 64;

// The sixteen channels of a MIDI file, and one beyond them on which the player tries out
// the tune's programs (FluidSynth makes channels in sixteens).
constexpr int kTuneChannels = 16;
constexpr int kTrialChannel = 16;
constexpr int kSynthChannels = 32;

// Whether only the tune's instruments are kept in memory. SMFPLAYER_WHOLE_SOUNDFONT=1
// loads the whole SoundFont instead, as the player did before, to compare the two.
bool LoadsWholeSoundFont(const FluidSynth& fs) {
    const char* whole = std::getenv("SMFPLAYER_WHOLE_SOUNDFONT");
    return !fs.fluid_synth_pin_preset || (whole && std::strcmp(whole, "1") == 0);
}

// The settings the player and a rendering share.
fluid_settings_t* NewSettings(const FluidSynth& fs) {
    fluid_settings_t* settings = fs.new_fluid_settings();
    if (!settings) return nullptr;
    fs.fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
    fs.fluid_settings_setint(settings, "synth.midi-channels", kSynthChannels);
    fs.fluid_settings_setint(settings, "synth.dynamic-sample-loading", LoadsWholeSoundFont(fs) ? 0 : 1);
    return settings;
}

// The SoundFont's id, or FLUID_FAILED. No channel is given a program yet: that would load
// instruments the tune may never use (see SetUpChannels).
int LoadSoundFont(const FluidSynth& fs, fluid_settings_t* settings, fluid_synth_t* synth,
                  const std::string& path, bool cancelable) {
    fluid_sfloader_t* loader = fs.new_fluid_defsfloader(settings);
    if (!loader) return FLUID_FAILED;
    fs.fluid_sfloader_set_callbacks(loader, LoaderOpen, LoaderRead, LoaderSeek, LoaderTell, LoaderClose);
    fs.fluid_synth_add_sfloader(synth, loader);  // the synth owns it from here
    std::string marked = (cancelable ? kPlayerMarker : kRenderMarker) + path;
    return fs.fluid_synth_sfload(synth, marked.c_str(), 0);
}

// Loads the samples of every program the tune selects and keeps them loaded whatever the
// channels do (pinned), so that playing never reads the disk: a program change would
// otherwise load its instrument in the audio thread, and one that leaves an instrument
// unused would drop it, to be read again on the next pass. Each program is selected on
// the trial channel, so that FluidSynth itself picks the preset, substitutes included,
// just as it will when the tune asks.
//
// False when an instrument could not be read (the file gone or unreadable, or the player
// freed meanwhile). The synth must not play then: FluidSynth 2.3 leaves such a preset's
// samples without data and crashes in the audio thread when a note uses them, and it
// counts the failed load as done, so trying again later would not mend it.
bool HoldTunePrograms(const FluidSynth& fs, fluid_synth_t* synth, const smfplayer::TunePrograms& tune,
                      bool cancelable) {
    bool held = true;
    for (const smfplayer::ProgramRequest& request : tune.requests) {
        if (cancelable && gCancelLoad.load()) {
            held = false;
            break;
        }
        fs.fluid_synth_set_channel_type(synth, kTrialChannel, request.drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        fs.fluid_synth_cc(synth, kTrialChannel, 0, request.bankMsb);
        fs.fluid_synth_cc(synth, kTrialChannel, 32, request.bankLsb);
        fs.fluid_synth_program_change(synth, kTrialChannel, request.program);
        fluid_preset_t* preset = fs.fluid_synth_get_channel_preset(synth, kTrialChannel);
        if (preset && fs.fluid_synth_pin_preset &&
            fs.fluid_synth_pin_preset(synth, fs.fluid_sfont_get_id(fs.fluid_preset_get_sfont(preset)),
                                      fs.fluid_preset_get_banknum(preset), fs.fluid_preset_get_num(preset)) != FLUID_OK) {
            held = false;
            break;
        }
    }
    fs.fluid_synth_unset_program(synth, kTrialChannel);
    return held;
}

// Gives the channels the programs they have after a reset, but only those that play
// before the tune sets their program; the others hold none, and hold no instrument in
// memory. A channel's reset program is held (pinned) by then, so this reads nothing.
void SetUpChannels(const FluidSynth& fs, fluid_synth_t* synth, uint16_t channelsAtReset) {
    for (int channel = 0; channel < kTuneChannels; ++channel) {
        fs.fluid_synth_cc(synth, channel, 0, 0);
        fs.fluid_synth_cc(synth, channel, 32, 0);
        if (channelsAtReset & (1u << channel))
            fs.fluid_synth_program_change(synth, channel, 0);
        else
            fs.fluid_synth_unset_program(synth, channel);
    }
}

// ---------------------------------------------------------------------------------------
// The live player. All FluidSynth objects belong to one worker thread; the game's calls
// only leave requests for it and, for Stop and Free, wait until it has done them.

struct Engine {
    const FluidSynth* fs = nullptr;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    bool loopArmed = false;
    uint16_t channelsAtReset = 0;  // of every tune prepared so far
    bool broken = false;           // an instrument could not be loaded: no more music
};

// Loops only once the file has been seen to play: FluidSynth's player retries a file that
// fails to load again and again while looping, which would spin in the audio thread.
int ArmLoopOnFirstEvent(void* data, fluid_midi_event_t* event) {
    auto* engine = static_cast<Engine*>(data);
    if (!engine->loopArmed) {
        engine->fs->fluid_player_set_loop(engine->player, -1);
        engine->loopArmed = true;
    }
    return engine->fs->fluid_synth_handle_midi_event(engine->synth, event);
}

bool LoadEngine(Engine& e) {
    // Without a SoundFont there is nothing to play, and no reason to load FluidSynth.
    std::string soundFont = FindSoundFont();
    if (soundFont.empty()) return false;
    e.fs = LoadFluidSynth();
    if (!e.fs) return false;
    const FluidSynth& fs = *e.fs;
    e.settings = NewSettings(fs);
    if (!e.settings) return false;
    // Gapless loop: the tune sets its own programs at its start.
    fs.fluid_settings_setint(e.settings, "player.reset-synth", 0);
    if (const char* file = std::getenv("SMFPLAYER_AUDIO_FILE"); file && *file)
        fs.fluid_settings_setstr(e.settings, "audio.file.name", file);
    e.synth = fs.new_fluid_synth(e.settings);
    if (!e.synth) return false;
    return LoadSoundFont(fs, e.settings, e.synth, soundFont, true) != FLUID_FAILED;
}

// Makes ready to play `midi`: its instruments in memory, the channels as it expects them.
// False when it is not a MIDI file to play, or cannot be played safely (see
// HoldTunePrograms), which leaves the engine broken.
bool PrepareTune(Engine& e, const std::vector<char>& midi) {
    auto tune = smfplayer::ReadTunePrograms(midi.data(), midi.size());
    if (e.broken || !tune) return false;
    if (!HoldTunePrograms(*e.fs, e.synth, *tune, true)) {
        e.broken = true;
        return false;
    }
    e.channelsAtReset |= tune->channelsAtReset;
    SetUpChannels(*e.fs, e.synth, e.channelsAtReset);
    return true;
}

fluid_audio_driver_t* OpenAudio(const Engine& e) {
    std::vector<std::string> drivers;
    if (const char* forced = std::getenv("SMFPLAYER_AUDIO_DRIVER"); forced && *forced)
        drivers.push_back(forced);
    else
        drivers = {"pipewire", "pulseaudio", "alsa"};  // whichever the desktop has
    for (const std::string& name : drivers) {
        if (e.fs->fluid_settings_setstr(e.settings, "audio.driver", name.c_str()) != FLUID_OK) continue;
        if (fluid_audio_driver_t* driver = e.fs->new_fluid_audio_driver(e.settings, e.synth))
            return driver;
    }
    return nullptr;
}

void StopSound(Engine& e) {
    if (e.driver) e.fs->delete_fluid_audio_driver(e.driver);  // joins the audio thread: silence
    e.driver = nullptr;
    if (e.player) {
        const FluidSynth& fs = *e.fs;
        fs.fluid_player_stop(e.player);
        fs.delete_fluid_player(e.player);
        // No note left hanging for the next start, which then begins as a pass of the
        // loop does, with controllers reset. Not a system reset: that would give every
        // channel its reset program, loading instruments the tune does not use.
        fs.fluid_synth_all_sounds_off(e.synth, -1);
        for (int channel = 0; channel < kTuneChannels; ++channel) fs.fluid_synth_cc(e.synth, channel, 121, 0);
        SetUpChannels(fs, e.synth, e.channelsAtReset);
    }
    e.player = nullptr;
}

bool StartSound(Engine& e, const std::vector<char>& midi, int seek) {
    const FluidSynth& fs = *e.fs;
    e.player = fs.new_fluid_player(e.synth);
    if (!e.player) return false;
    e.loopArmed = false;
    fs.fluid_player_set_playback_callback(e.player, ArmLoopOnFirstEvent, &e);
    if (fs.fluid_player_add_mem(e.player, midi.data(), midi.size()) != FLUID_OK) {
        StopSound(e);
        return false;
    }
    if (seek > 0) fs.fluid_player_seek(e.player, seek);
    fs.fluid_player_play(e.player);
    e.driver = OpenAudio(e);
    if (!e.driver) {
        StopSound(e);
        return false;
    }
    return true;
}

void UnloadEngine(Engine& e) {
    if (e.fs) {  // nothing was made without it
        StopSound(e);
        if (e.synth) e.fs->delete_fluid_synth(e.synth);
        if (e.settings) e.fs->delete_fluid_settings(e.settings);
    }
    e = Engine{};
}

// Long enough for the game's first window to be up on a desktop machine, short enough
// that nobody answers a question before the music could have started.
constexpr std::chrono::milliseconds kLoadDelay{120};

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
        ++listed_;
        wake_.notify_all();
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
        // The game calls SetDevice while it is still bringing up its first window, and
        // loading FluidSynth's libraries now would hold the dynamic loader's lock against
        // the window's own (Qt's plugins and fonts): both would wait, and the window
        // would show no sooner. The music is only wanted at the first answer, so the
        // loading waits a moment first. Play cuts the wait short, so that music asked
        // for at once is late by no more than the load itself; Free ends it, so that
        // closing the game never waits for it. Stop does not: it never waits for the
        // loading anyway, and the game stops just before it frees.
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, kLoadDelay, [this] { return quit_ || startPending_; });
            if (quit_) return;
        }
        Engine engine;
        bool ready = LoadEngine(engine);
        // Each listed tune, read once and prepared: its instruments are in memory before
        // GGSPlay, which then starts at once. A tune that cannot be read now is tried
        // again when played.
        std::map<std::string, std::vector<char>> tunes;
        unsigned prepared = 0;  // of listed_
        auto prepare = [&](const std::string& name) -> const std::vector<char>* {
            if (auto found = tunes.find(name); found != tunes.end()) return &found->second;
            auto midi = ReadGameMidiFile(name);
            if (!midi || !PrepareTune(engine, *midi)) return nullptr;
            return &(tunes[name] = std::move(*midi));
        };
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // A tune listed while another sounds waits until that one stops: preparing
            // sets the channels up, and its loading would hold up the audio thread.
            ready = ready && !engine.broken;
            auto toPrepare = [&] { return ready && prepared != listed_ && !sounding_; };
            wake_.wait(lock, [&] { return quit_ || stopPending_ || (ready && startPending_) || toPrepare(); });
            if (quit_) break;
            if (toPrepare() && !startPending_ && !stopPending_) {
                prepared = listed_;
                std::vector<std::string> names;
                for (const auto& file : files_) names.push_back(file.second);
                lock.unlock();
                for (const std::string& name : names) prepare(name);
                lock.lock();
                continue;
            }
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
                if (const std::vector<char>* midi = prepare(name)) sounding = StartSound(engine, *midi, seek);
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
    unsigned listed_ = 0;  // counts AddList calls, for the worker to prepare what is new
};

// One pass of the tune, from its first tick to its last, in the time it takes to compute.
int RenderToWav(const std::string& midiPath, const std::string& wavPath) {
    std::string soundFont = FindSoundFont();
    if (soundFont.empty()) return SMFPLAYER_NO_SOUNDFONT;
    auto midi = ReadMidiFile(midiPath);
    if (!midi) return SMFPLAYER_NO_FILE;
    const FluidSynth* loaded = LoadFluidSynth();
    if (!loaded) return SMFPLAYER_RENDER_FAILED;
    const FluidSynth& fs = *loaded;

    fluid_settings_t* settings = NewSettings(fs);  // as the game hears it
    if (!settings) return SMFPLAYER_RENDER_FAILED;
    fs.fluid_settings_setstr(settings, "audio.file.name", wavPath.c_str());
    fs.fluid_settings_setstr(settings, "audio.file.type", "wav");
    fs.fluid_settings_setstr(settings, "audio.file.format", "s16");
    fs.fluid_settings_setstr(settings, "player.timing-source", "sample");
    fs.fluid_settings_setint(settings, "synth.lock-memory", 0);
    int result = SMFPLAYER_RENDER_FAILED;
    fluid_synth_t* synth = fs.new_fluid_synth(settings);
    fluid_player_t* player = nullptr;
    fluid_file_renderer_t* renderer = nullptr;
    auto tune = smfplayer::ReadTunePrograms(midi->data(), midi->size());
    bool fontLoaded = synth && LoadSoundFont(fs, settings, synth, soundFont, false) != FLUID_FAILED;
    if (synth && !fontLoaded) result = SMFPLAYER_NO_SOUNDFONT;
    bool held = fontLoaded && tune && HoldTunePrograms(fs, synth, *tune, false);
    if (held) SetUpChannels(fs, synth, tune->channelsAtReset);
    if (held && (player = fs.new_fluid_player(synth)) &&
        fs.fluid_player_add_mem(player, midi->data(), midi->size()) == FLUID_OK &&
        fs.fluid_player_play(player) == FLUID_OK && (renderer = fs.new_fluid_file_renderer(synth))) {
        // Ten minutes at most: a damaged length field must not fill the disk.
        double sampleRate = 44100;
        fs.fluid_settings_getnum(settings, "synth.sample-rate", &sampleRate);
        int periodSize = 64;
        fs.fluid_settings_getint(settings, "audio.period-size", &periodSize);
        long blocks = static_cast<long>(600 * sampleRate / periodSize);
        // The player itself would go on for the release and two seconds more; a pass of
        // the loop ends at the tune's last tick.
        while (fs.fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && blocks-- > 0) {
            if (fs.fluid_file_renderer_process_block(renderer) != FLUID_OK) break;
            int total = fs.fluid_player_get_total_ticks(player);
            if (total > 0 && fs.fluid_player_get_current_tick(player) >= total) break;
        }
        result = fs.fluid_player_get_total_ticks(player) > 0 ? SMFPLAYER_OK : SMFPLAYER_NO_FILE;
    }
    if (renderer) fs.delete_fluid_file_renderer(renderer);
    if (player) fs.delete_fluid_player(player);
    if (synth) fs.delete_fluid_synth(synth);
    fs.delete_fluid_settings(settings);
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
