#include "smfplayer/SmfPlayer.h"

#include <string>
#include <thread>

#include "PlayerThread.h"
#include "Rendering.h"

extern "C" {

int GGSSetDevice(int /*deviceId*/, uintptr_t /*windowHandle*/) { return smfplayer::PlayerSetDevice(); }

int GGSAddList(const char* fileName, int /*option*/, int musicId) {
    return smfplayer::PlayerAddList(fileName, musicId);
}

int GGSPlay(int /*option*/, int musicId, int seek) { return smfplayer::PlayerPlay(musicId, seek); }

int GGSStop(void) { return smfplayer::PlayerStop(); }

int GGSFree(void) { return smfplayer::PlayerFree(); }

int SmfPlayerRenderToWav(const char* midiPath, const char* wavPath) {
    if (!midiPath || !wavPath) return SMFPLAYER_BAD_ARGUMENT;
    // On a thread of its own: FluidSynth's OpenMP workers belong to the thread that
    // synthesizes and end with it, so nothing is left behind in the caller.
    int result = SMFPLAYER_RENDER_FAILED;
    std::string midi = midiPath, wav = wavPath;
    std::thread([&] { result = smfplayer::RenderToWav(midi, wav); }).join();
    return result;
}

}  // extern "C"
