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

// The SoundFont's id, or FLUID_FAILED. Its loads, now and whenever an instrument is read
// later on the same thread, are given up once that thread's cancel flag is set.
int LoadSoundFont(const FluidSynth& fs, fluid_settings_t* settings, fluid_synth_t* synth, const std::string& path);

}  // namespace smfplayer
