#pragma once
// FluidSynth's synthesizer set up for the game's tunes: their instruments held in memory, the
// channels as the tunes expect them, and the sound started and stopped.
#include <fluidsynth.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "FluidSynthLibrary.h"
#include "TunePrograms.h"

namespace smfplayer {

// The settings the player and a rendering share.
fluid_settings_t* NewSettings(const FluidSynth& fs);

// Holds in memory every instrument `tune` can select (see Engine.cpp); false when one
// could not be read, and the synth must not play.
bool HoldProgramsFor(const FluidSynth& fs, fluid_synth_t* synth, int soundFontId, const TunePrograms& tune);

// Gives the channels that play before the tune sets their program their reset program,
// and the others none.
void SetUpChannels(const FluidSynth& fs, fluid_synth_t* synth, uint16_t channelsAtReset);

struct Tune {
    std::vector<char> midi;
    bool changesModes = false;
    bool loops = false;  // a pass lasts long enough to loop (kShortestLoopMicros)
};

// The objects are freed in the order opposite to this: the driver (which joins the audio
// thread) before the player it runs, both before the synth, the settings last.
struct Engine {
    const FluidSynth* fs = nullptr;
    Owned<fluid_settings_t> settings = None<fluid_settings_t>();
    Owned<fluid_synth_t> synth = None<fluid_synth_t>();
    Owned<fluid_player_t> player = None<fluid_player_t>();
    Owned<fluid_audio_driver_t> driver = None<fluid_audio_driver_t>();
    int soundFontId = FLUID_FAILED;
    bool loopArmed = false;
    bool loops = false;     // the sounding tune is to loop
    bool timeless = false;  // the sounding tune has no length
    bool soundingChangesModes = false;
    uint16_t channelsAtReset = 0;  // of every tune prepared so far
    bool broken = false;           // an instrument could not be loaded: no more music
};

bool LoadEngine(Engine& e);
// Makes ready to play `midi`; nothing when it is no tune or cannot be played safely.
std::optional<Tune> PrepareTune(Engine& e, std::vector<char> midi);
bool StartSound(Engine& e, const Tune& tune, int seek);
void StopSound(Engine& e);
void UnloadEngine(Engine& e);

}  // namespace smfplayer
