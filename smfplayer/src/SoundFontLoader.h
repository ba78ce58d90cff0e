#pragma once
// Where the SoundFont is, and FluidSynth's SoundFont loader reading it (see the .cpp).
#include <fluidsynth.h>

#include <atomic>
#include <string>

#include "FluidSynthLibrary.h"

namespace smfplayer {

// The SoundFont to play with, or none.
std::string FindSoundFont();

// The flag that cancels the SoundFont loads this thread makes from now on (none: they are
// never cancelled), and whether it is set.
void CancelLoadsWith(const std::atomic<bool>* flag);
bool LoadsCancelled();

// The SoundFont's id, or FLUID_FAILED. Cancellable loads are given up once the flag of
// the thread that makes them is set.
int LoadSoundFont(const FluidSynth& fs, fluid_settings_t* settings, fluid_synth_t* synth, const std::string& path,
                  bool cancelable);

}  // namespace smfplayer
