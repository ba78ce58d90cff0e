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

    Owned<fluid_settings_t> owned = Own(NewSettings(fs), fs.delete_fluid_settings);  // as the game hears it
    fluid_settings_t* settings = owned.get();
    if (!settings) return SMFPLAYER_RENDER_FAILED;
    fs.fluid_settings_setstr(settings, "audio.file.name", wavPath.c_str());
    fs.fluid_settings_setstr(settings, "audio.file.type", "wav");
    fs.fluid_settings_setstr(settings, "audio.file.format", "s16");
    fs.fluid_settings_setstr(settings, "player.timing-source", "sample");
    fs.fluid_settings_setint(settings, "synth.lock-memory", 0);
    // Freed in the opposite order: the renderer and the player before the synth.
    Owned<fluid_synth_t> synth = Own(fs.new_fluid_synth(settings), fs.delete_fluid_synth);
    if (!synth) return SMFPLAYER_RENDER_FAILED;
    int soundFontId = LoadSoundFont(fs, settings, synth.get(), soundFont);
    if (soundFontId == FLUID_FAILED) return SMFPLAYER_NO_SOUNDFONT;
    auto tune = smfplayer::ReadTunePrograms(midi->data(), midi->size());
    if (!tune || !HoldProgramsFor(fs, synth.get(), soundFontId, *tune)) return SMFPLAYER_RENDER_FAILED;
    SetUpChannels(fs, synth.get(), tune->channelsAtReset);

    Owned<fluid_player_t> player = Own(fs.new_fluid_player(synth.get()), fs.delete_fluid_player);
    if (!player || fs.fluid_player_add_mem(player.get(), midi->data(), midi->size()) != FLUID_OK ||
        fs.fluid_player_play(player.get()) != FLUID_OK)
        return SMFPLAYER_RENDER_FAILED;
    Owned<fluid_file_renderer_t> renderer = Own(fs.new_fluid_file_renderer(synth.get()), fs.delete_fluid_file_renderer);
    if (!renderer) return SMFPLAYER_RENDER_FAILED;
    // Ten minutes at most: a damaged length field must not fill the disk.
    double sampleRate = 44100;
    fs.fluid_settings_getnum(settings, "synth.sample-rate", &sampleRate);
    int periodSize = 64;
    fs.fluid_settings_getint(settings, "audio.period-size", &periodSize);
    long blocks = static_cast<long>(600 * sampleRate / periodSize);
    // The player itself would go on for the release and two seconds more; a pass of
    // the loop ends at the tune's last tick.
    while (fs.fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING && blocks-- > 0) {
        if (fs.fluid_file_renderer_process_block(renderer.get()) != FLUID_OK) break;
        int total = fs.fluid_player_get_total_ticks(player.get());
        if (total > 0 && fs.fluid_player_get_current_tick(player.get()) >= total) break;
    }
    return fs.fluid_player_get_total_ticks(player.get()) > 0 ? SMFPLAYER_OK : SMFPLAYER_NO_FILE;
}

}  // namespace smfplayer
