#pragma once
// FluidSynth's functions, found in the library at run time.
#include <fluidsynth.h>

#include <memory>

namespace smfplayer {

// FluidSynth is opened at run time, not linked: it brings some sixty libraries with it
// (sound servers, glib, libsndfile...), and loading them at start-up slows the game's
// first window and costs memory before any music is wanted. The prototypes still come
// from fluidsynth.h, so a pointer cannot disagree with the function it points to; the
// library links with --no-undefined, so a direct call that slipped past this table
// would not link.
// One entry a name, laid out by hand.
// clang-format off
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
    X(fluid_preset_get_banknum) X(fluid_preset_get_num) X(fluid_synth_bank_select)         \
    X(fluid_synth_sysex) X(fluid_synth_get_sfont_by_id) X(fluid_sfont_iteration_start)    \
    X(fluid_sfont_iteration_next) X(fluid_version) X(new_fluid_sfloader)                \
    X(delete_fluid_sfloader) X(fluid_sfloader_set_data) X(fluid_sfloader_get_data)      \
    X(new_fluid_sfont) X(delete_fluid_sfont)
// clang-format on

// Newer than the rest (2.2): without it the whole SoundFont is loaded, as it always was.
#define SMFPLAYER_FLUID_OPTIONAL_FUNCTIONS(X) X(fluid_synth_pin_preset)

struct FluidSynth {
#define SMFPLAYER_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    SMFPLAYER_FLUID_FUNCTIONS(SMFPLAYER_FLUID_POINTER)
    SMFPLAYER_FLUID_OPTIONAL_FUNCTIONS(SMFPLAYER_FLUID_POINTER)
#undef SMFPLAYER_FLUID_POINTER
};

// Null when there is no usable FluidSynth: then there is no music, as without a
// SoundFont. Loaded once, by whoever first needs it, and kept for the life of the
// process: FluidSynth leaves OpenMP worker threads (libgomp) and glib state behind that
// outlive its last object, and unloading the code under them would crash at exit. Kept,
// it is the same as having linked it, which is what it always was.
const FluidSynth* LoadFluidSynth();

// One FluidSynth object, freed by the library's own function when its owner goes.
template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

template <typename T>
Owned<T> Own(T* object, void (*free)(T*)) {
    return Owned<T>(object, free);
}

// An owner of nothing yet.
template <typename T>
Owned<T> None() {
    return Owned<T>(nullptr, [](T*) {});
}

}  // namespace smfplayer
