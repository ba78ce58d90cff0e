#include "smfplayer/SmfPlayer.h"

#include "PlayerThread.h"

extern "C" {

int GGSSetDevice(int deviceId, uintptr_t /*windowHandle*/) { return smfplayer::PlayerSetDevice(deviceId); }

int GGSAddList(const char* fileName, int /*option*/, int musicId) {
    return smfplayer::PlayerAddList(fileName, musicId);
}

int GGSPlay(int /*option*/, int musicId, int seek) { return smfplayer::PlayerPlay(musicId, seek); }

int GGSStop(void) { return smfplayer::PlayerStop(); }

int GGSFree(void) { return smfplayer::PlayerFree(); }

// The MIDI output is the system's synthesizer or a device: nothing here makes sound.
int SmfPlayerRenderToWav(const char* midiPath, const char* wavPath) {
    if (!midiPath || !wavPath) return SMFPLAYER_BAD_ARGUMENT;
    return SMFPLAYER_RENDER_FAILED;
}

}  // extern "C"
