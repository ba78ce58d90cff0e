#include "SoundFontLoader.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "SoundFontSamples.h"

namespace smfplayer {
namespace {

// The SoundFont loader: FluidSynth's own, reading the file through these callbacks. They
// give up as soon as the player is freed, for a large SoundFont read from a cold disk
// takes seconds and closing the window must not wait for it; and they give FluidSynth,
// loading one instrument at a time, the zero words after each sample that it expects (see
// SoundFontSamples.h).

// The flag that cancels the loads of the thread that runs them: the player's thread sets
// it to its own life's, a rendering leaves it unset. Only the thread that loads the
// SoundFont opens it, so a handle takes the flag of the thread that opened it.
thread_local const std::atomic<bool>* tCancelLoad = nullptr;

// fluid_synth_sfload falls back to the built-in loader when ours fails (a load given up,
// say); that one must not then read the whole file after all, beyond any cancelling. It
// cannot open a name that starts with this. Whether a load can be cancelled is the
// loading thread's business (CancelLoadsWith), not the name's.
constexpr char kOursOnly[] = "\x01smfplayer\x01";

struct SoundFontFile {
    FILE* file = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::optional<smfplayer::SoundFontSamples> samples;

    bool Cancelled() const { return cancel && cancel->load(); }
};

bool StartsWith(const char* name, const char* marker) {
    return std::strncmp(name, marker, std::strlen(marker)) == 0;
}

void* LoaderOpen(const char* name) {
    if (!StartsWith(name, kOursOnly)) return nullptr;
    FILE* file = std::fopen(name + std::strlen(kOursOnly), "rb");
    if (!file) return nullptr;
    auto* handle = new SoundFontFile{file, tCancelLoad, smfplayer::SoundFontSamples::Read(file)};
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

}  // namespace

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

void CancelLoadsWith(const std::atomic<bool>* flag) { tCancelLoad = flag; }

bool LoadsCancelled() { return tCancelLoad && tCancelLoad->load(); }

int LoadSoundFont(const FluidSynth& fs, fluid_settings_t* settings, fluid_synth_t* synth, const std::string& path) {
    fluid_sfloader_t* loader = fs.new_fluid_defsfloader(settings);
    if (!loader) return FLUID_FAILED;
    fs.fluid_sfloader_set_callbacks(loader, LoaderOpen, LoaderRead, LoaderSeek, LoaderTell, LoaderClose);
    fs.fluid_synth_add_sfloader(synth, loader);  // the synth owns it from here
    return fs.fluid_synth_sfload(synth, (kOursOnly + path).c_str(), 0);
}

}  // namespace smfplayer
