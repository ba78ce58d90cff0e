#include "SoundFontLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

struct SoundFontFile {
    FILE* file = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::optional<smfplayer::SoundFontSamples> samples;

    bool Cancelled() const { return cancel && cancel->load(); }
};

// Only a plain file, opened as the tunes are (TuneFile.cpp): a blocking open of a FIFO at
// the SoundFont's path would hold the player's thread until someone wrote to it, and Free
// could only leave it behind.
FILE* OpenPlainFile(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE* file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "rb") : nullptr;
    if (!file) ::close(fd);
    return file;
}

void* LoaderOpen(const char* name) {
    FILE* file = OpenPlainFile(name);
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

// fluid_synth_sfload tries the synth's loaders one after the other until one gives it a
// SoundFont, and FluidSynth's own (the built-in one, and the one for DLS) stand behind
// ours. When ours fails (a load given up, a file it cannot read) they must not then read
// the whole file after all, beyond any cancelling. So a last loader of ours stands
// between: it hands out a SoundFont with no instruments, made up front so that running
// out of memory cannot let a load through, and the search ends there.
fluid_preset_t* NoPreset(fluid_sfont_t*, int, int) { return nullptr; }
const char* NoName(fluid_sfont_t*) { return ""; }

// The table is loaded for the life of the process (see FluidSynthLibrary.h), so FluidSynth's
// callbacks, which carry no context of their own, find it there.
int FreeNoSoundFont(fluid_sfont_t* font) { return LoadFluidSynth()->delete_fluid_sfont(font); }

// Hands out its SoundFont once; frees it with the synth if it never did.
fluid_sfont_t* EndOfSearch(fluid_sfloader_t* loader, const char*) {
    const FluidSynth& fs = *LoadFluidSynth();
    auto* font = static_cast<fluid_sfont_t*>(fs.fluid_sfloader_get_data(loader));
    fs.fluid_sfloader_set_data(loader, nullptr);
    return font;
}

void FreeEndOfSearch(fluid_sfloader_t* loader) {
    const FluidSynth& fs = *LoadFluidSynth();
    if (auto* font = static_cast<fluid_sfont_t*>(fs.fluid_sfloader_get_data(loader))) fs.delete_fluid_sfont(font);
    fs.delete_fluid_sfloader(loader);
}

// The loader that ends the search, holding `none`; null when it cannot be made.
fluid_sfloader_t* NewEndOfSearch(const FluidSynth& fs, fluid_sfont_t* none) {
    fluid_sfloader_t* loader = fs.new_fluid_sfloader(EndOfSearch, FreeEndOfSearch);
    if (!loader) return nullptr;
    if (fs.fluid_sfloader_set_data(loader, none) != FLUID_OK) {
        fs.delete_fluid_sfloader(loader);
        return nullptr;
    }
    return loader;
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
    fluid_sfont_t* none = fs.new_fluid_sfont(NoName, NoPreset, nullptr, nullptr, FreeNoSoundFont);
    if (!none) return FLUID_FAILED;
    fluid_sfloader_t* end = NewEndOfSearch(fs, none);
    if (!end) {
        fs.delete_fluid_sfont(none);
        return FLUID_FAILED;
    }
    fluid_sfloader_t* reader = fs.new_fluid_defsfloader(settings);
    if (!reader) {
        FreeEndOfSearch(end);
        return FLUID_FAILED;
    }
    fs.fluid_sfloader_set_callbacks(reader, LoaderOpen, LoaderRead, LoaderSeek, LoaderTell, LoaderClose);
    // The synth owns both from here, and tries the one added last first: the reader, then
    // the end of the search, never FluidSynth's own.
    fs.fluid_synth_add_sfloader(synth, end);
    fs.fluid_synth_add_sfloader(synth, reader);
    int id = fs.fluid_synth_sfload(synth, path.c_str(), 0);
    // The SoundFont with no instruments is no SoundFont: the reader failed. It stays with
    // the synth, which plays nothing and is given up.
    if (id == FLUID_FAILED || fs.fluid_synth_get_sfont_by_id(synth, id) == none) return FLUID_FAILED;
    return id;
}

}  // namespace smfplayer
