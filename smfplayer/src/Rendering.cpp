#include "Rendering.h"

#include <fluidsynth.h>

#include "Engine.h"
#include "SoundFontLoader.h"
#include "TuneFile.h"
#include "smfplayer/SmfPlayer.h"

namespace smfplayer {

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
    int soundFontId = synth ? LoadSoundFont(fs, settings, synth, soundFont) : FLUID_FAILED;
    bool fontLoaded = soundFontId != FLUID_FAILED;
    if (synth && !fontLoaded) result = SMFPLAYER_NO_SOUNDFONT;
    bool held = fontLoaded && tune && HoldProgramsFor(fs, synth, soundFontId, *tune);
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

}  // namespace smfplayer
