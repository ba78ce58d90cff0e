#include "Engine.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "SmfSequence.h"
#include "SoundFontLoader.h"

namespace smfplayer {
namespace {

// Voices FluidSynth sets aside up front; its default of 256 costs some 2 MB before a
// note sounds. The game's tune needs about 30 at its busiest, tails included (see
// tests/smfplayer/RenderingTest.cpp, which keeps it so).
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

}  // namespace

fluid_settings_t* NewSettings(const FluidSynth& fs) {
    fluid_settings_t* settings = fs.new_fluid_settings();
    if (!settings) return nullptr;
    fs.fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
    fs.fluid_settings_setint(settings, "synth.midi-channels", kSynthChannels);
    fs.fluid_settings_setint(settings, "synth.dynamic-sample-loading", LoadsWholeSoundFont(fs) ? 0 : 1);
    // What the tune reader assumes of the synthesizer's system exclusive messages and bank
    // selects, made sure of rather than left to the library's defaults.
    fs.fluid_settings_setint(settings, "synth.device-id", smfplayer::kSysExDevice);
    fs.fluid_settings_setstr(settings, "synth.midi-bank-select", "gs");
    return settings;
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
bool HoldPreset(const FluidSynth& fs, fluid_synth_t* synth, fluid_preset_t* preset) {
    return !preset || !fs.fluid_synth_pin_preset ||
           fs.fluid_synth_pin_preset(synth, fs.fluid_sfont_get_id(fs.fluid_preset_get_sfont(preset)),
                                     fs.fluid_preset_get_banknum(preset), fs.fluid_preset_get_num(preset)) == FLUID_OK;
}

bool HoldTunePrograms(const FluidSynth& fs, fluid_synth_t* synth, const smfplayer::TunePrograms& tune) {
    bool held = true;
    for (const smfplayer::ProgramRequest& request : tune.requests) {
        if (LoadsCancelled()) {
            held = false;
            break;
        }
        fs.fluid_synth_set_channel_type(synth, kTrialChannel, request.drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        fs.fluid_synth_bank_select(synth, kTrialChannel, request.bank);
        fs.fluid_synth_program_change(synth, kTrialChannel, request.program);
        if (!HoldPreset(fs, synth, fs.fluid_synth_get_channel_preset(synth, kTrialChannel))) {
            held = false;
            break;
        }
    }
    fs.fluid_synth_unset_program(synth, kTrialChannel);
    return held;
}

// Every instrument of the SoundFont, for a tune the reader cannot vouch for: more memory,
// but nothing is ever read while it plays.
bool HoldWholeSoundFont(const FluidSynth& fs, fluid_synth_t* synth, int soundFontId) {
    fluid_sfont_t* font = fs.fluid_synth_get_sfont_by_id(synth, soundFontId);
    if (!font) return false;
    fs.fluid_sfont_iteration_start(font);
    while (fluid_preset_t* preset = fs.fluid_sfont_iteration_next(font))
        if (LoadsCancelled() || !HoldPreset(fs, synth, preset)) return false;
    return true;
}

// The reader follows system exclusive messages as FluidSynth 2.3 takes them; another
// version may take them otherwise.
bool FollowsSysExAsRead(const FluidSynth& fs) {
    int major = 0, minor = 0, micro = 0;
    fs.fluid_version(&major, &minor, &micro);
    return major == 2 && minor == 3;
}

bool HoldsWholeSoundFontFor(const FluidSynth& fs, const smfplayer::TunePrograms& tune) {
    return !tune.complete || (tune.changesModes && !FollowsSysExAsRead(fs));
}

bool HoldProgramsFor(const FluidSynth& fs, fluid_synth_t* synth, int soundFontId, const smfplayer::TunePrograms& tune) {
    return HoldsWholeSoundFontFor(fs, tune) ? HoldWholeSoundFont(fs, synth, soundFontId)
                                            : HoldTunePrograms(fs, synth, tune);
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

// Puts back the bank style and the kinds of channel a tune's resets and rhythm parts
// changed, so that it starts again as the reader followed it the first time: a GS reset
// to every device. It gives every channel its reset program, which such a tune holds.
void ResetModes(const FluidSynth& fs, fluid_synth_t* synth) {
    static const char kGsReset[] = {0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    fs.fluid_synth_sysex(synth, kGsReset, sizeof kGsReset, nullptr, nullptr, nullptr, 0);
}

// Loops only once the file has been seen to play: FluidSynth's player retries a file that
// fails to load again and again while looping, which would spin in the audio thread. Nor
// is a tune of no length looped: FluidSynth would start pass after pass of it within one
// block of sound, for ever. It is played once, and as it lasts no time, nothing of it is
// heard: a note it starts would otherwise sound until the music stops. A tune whose pass
// is too short to loop (kShortestLoopMicros) is played once too: FluidSynth reads the
// whole tune again at every pass, and restarting a few ticks as fast as they end kept a
// core busy for the whole play.
int ArmLoopOnFirstEvent(void* data, fluid_midi_event_t* event) {
    auto* engine = static_cast<Engine*>(data);
    if (!engine->loopArmed) {
        engine->timeless = engine->fs->fluid_player_get_total_ticks(engine->player.get()) <= 0;
        if (!engine->timeless && engine->loops) engine->fs->fluid_player_set_loop(engine->player.get(), -1);
        engine->loopArmed = true;
    }
    if (engine->timeless) return FLUID_OK;
    return engine->fs->fluid_synth_handle_midi_event(engine->synth.get(), event);
}

bool LoadEngine(Engine& e) {
    // Without a SoundFont there is nothing to play, and no reason to load FluidSynth.
    std::string soundFont = FindSoundFont();
    if (soundFont.empty()) return false;
    e.fs = LoadFluidSynth();
    if (!e.fs) return false;
    const FluidSynth& fs = *e.fs;
    e.settings = Own(NewSettings(fs), fs.delete_fluid_settings);
    if (!e.settings) return false;
    // Gapless loop: the tune sets its own programs at its start.
    fs.fluid_settings_setint(e.settings.get(), "player.reset-synth", 0);
    if (const char* file = std::getenv("SMFPLAYER_AUDIO_FILE"); file && *file)
        fs.fluid_settings_setstr(e.settings.get(), "audio.file.name", file);
    e.synth = Own(fs.new_fluid_synth(e.settings.get()), fs.delete_fluid_synth);
    if (!e.synth) return false;
    e.soundFontId = LoadSoundFont(fs, e.settings.get(), e.synth.get(), soundFont);
    return e.soundFontId != FLUID_FAILED;
}

// Makes ready to play `midi`: its instruments in memory, the channels as it expects them.
// Nothing when it is not a MIDI file to play, or cannot be played safely (see
// HoldTunePrograms), which leaves the engine broken.
std::optional<Tune> PrepareTune(Engine& e, std::vector<char> midi) {
    auto tune = smfplayer::ReadTunePrograms(midi.data(), midi.size());
    if (e.broken || !tune) return std::nullopt;
    if (!HoldProgramsFor(*e.fs, e.synth.get(), e.soundFontId, *tune)) {
        e.broken = true;
        return std::nullopt;
    }
    e.channelsAtReset |= tune->channelsAtReset;
    SetUpChannels(*e.fs, e.synth.get(), e.channelsAtReset);
    // FluidSynth loops from the tune's start, whatever the seek.
    auto timing = ReadSmfSequence(midi.data(), midi.size(), false);
    bool loops = timing && timing->PassMicros(0) >= kShortestLoopMicros;
    return Tune{std::move(midi), tune->changesModes, loops};
}

Owned<fluid_audio_driver_t> OpenAudio(const Engine& e) {
    std::vector<std::string> drivers;
    if (const char* forced = std::getenv("SMFPLAYER_AUDIO_DRIVER"); forced && *forced)
        drivers.push_back(forced);
    else
        drivers = {"pipewire", "pulseaudio", "alsa"};  // whichever the desktop has
    for (const std::string& name : drivers) {
        if (e.fs->fluid_settings_setstr(e.settings.get(), "audio.driver", name.c_str()) != FLUID_OK) continue;
        if (fluid_audio_driver_t* driver = e.fs->new_fluid_audio_driver(e.settings.get(), e.synth.get()))
            return Own(driver, e.fs->delete_fluid_audio_driver);
    }
    return None<fluid_audio_driver_t>();
}

void StopSound(Engine& e) {
    e.driver.reset();  // joins the audio thread: silence
    if (e.player) {
        const FluidSynth& fs = *e.fs;
        fluid_synth_t* synth = e.synth.get();
        fs.fluid_player_stop(e.player.get());
        e.player.reset();
        // No note left hanging for the next start, which then begins as a pass of the
        // loop does, with controllers reset. Not a system reset: that would give every
        // channel its reset program, loading instruments the tune does not use; only a
        // tune that reset the synthesizer itself (and so holds those) gets one.
        fs.fluid_synth_all_sounds_off(synth, -1);
        if (e.soundingChangesModes) ResetModes(fs, synth);
        for (int channel = 0; channel < kTuneChannels; ++channel) fs.fluid_synth_cc(synth, channel, 121, 0);
        SetUpChannels(fs, synth, e.channelsAtReset);
    }
    e.soundingChangesModes = false;
}

bool StartSound(Engine& e, const Tune& tune, int seek) {
    const FluidSynth& fs = *e.fs;
    e.player = Own(fs.new_fluid_player(e.synth.get()), fs.delete_fluid_player);
    if (!e.player) return false;
    e.loopArmed = false;
    e.loops = tune.loops;
    e.timeless = false;
    e.soundingChangesModes = tune.changesModes;
    fluid_player_t* player = e.player.get();
    fs.fluid_player_set_playback_callback(player, ArmLoopOnFirstEvent, &e);
    if (fs.fluid_player_add_mem(player, tune.midi.data(), tune.midi.size()) != FLUID_OK) {
        StopSound(e);
        return false;
    }
    if (seek > 0) fs.fluid_player_seek(player, seek);
    fs.fluid_player_play(player);
    e.driver = OpenAudio(e);
    if (!e.driver) {
        StopSound(e);
        return false;
    }
    return true;
}

void UnloadEngine(Engine& e) {
    if (e.fs) StopSound(e);  // nothing was made without it
    e.synth.reset();
    e.settings.reset();
    e = Engine{};
}

}  // namespace smfplayer
