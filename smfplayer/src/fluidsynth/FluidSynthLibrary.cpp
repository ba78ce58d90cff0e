#include "FluidSynthLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace smfplayer {
namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Every function or none: a library that lacks one is treated as no library at all.
bool Resolve(void* library, FluidSynth& fs) {
#define SMFPLAYER_FLUID_RESOLVE(name)                                     \
    fs.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (!fs.name) return false;
    SMFPLAYER_FLUID_FUNCTIONS(SMFPLAYER_FLUID_RESOLVE)
#undef SMFPLAYER_FLUID_RESOLVE
#define SMFPLAYER_FLUID_RESOLVE_OPTIONAL(name) fs.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));
    SMFPLAYER_FLUID_OPTIONAL_FUNCTIONS(SMFPLAYER_FLUID_RESOLVE_OPTIONAL)
#undef SMFPLAYER_FLUID_RESOLVE_OPTIONAL
    return true;
}

void QuietFluidSynth(const FluidSynth& fs, void* library) {
    // The game's terminal is not the place for a synthesizer's complaints about a missing
    // sound server; a game without music is still a game.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fs.fluid_set_log_function(level, nullptr, nullptr);
    // ALSA, which FluidSynth loads, prints its own errors (no sound card, say) unless
    // told otherwise. It came in with FluidSynth, privately, so it is found through
    // FluidSynth's handle; building needs no ALSA headers.
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* set = dlsym(library, "snd_lib_error_set_handler"))
        reinterpret_cast<int (*)(Handler)>(set)(IgnoreAlsaError);
}

}  // namespace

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

}  // namespace smfplayer
