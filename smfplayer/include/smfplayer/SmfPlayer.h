#pragma once
// The MIDI player the game's background music runs on. Plain C functions so that the
// game can bind to it without knowing what synthesizer is behind it. Every function
// returns 0 on success and a nonzero SmfPlayerError otherwise; each is safe to call in
// any order and any number of times, from one thread at a time.
#include <stdint.h>

#if defined(_WIN32)
#if defined(SMFPLAYER_BUILDING)
#define SMFPLAYER_API __declspec(dllexport)
#else
#define SMFPLAYER_API __declspec(dllimport)
#endif
#elif defined(SMFPLAYER_BUILDING)
#define SMFPLAYER_API __attribute__((visibility("default")))
#else
#define SMFPLAYER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum SmfPlayerError {
    SMFPLAYER_OK = 0,
    SMFPLAYER_NOT_PREPARED = 1,  // no device chosen yet, or the music was never listed
    SMFPLAYER_BAD_ARGUMENT = 2,
    SMFPLAYER_NO_SOUNDFONT = 3,
    SMFPLAYER_NO_FILE = 4,        // missing, unreadable or not a MIDI file
    SMFPLAYER_RENDER_FAILED = 5,  // also when the synthesizer library cannot be loaded
};

// Chooses the output. On Linux any device id means "the desktop's sound output". On
// Windows an id of a MIDI output device (0 to one less than their number) is that device,
// and any other (the game's -1000) the system's default, its MIDI mapper, or device 0 when
// there is no mapper. The window handle is not needed. Returns at once; a moment later (at once, if GGSPlay comes
// first) a thread of the player's own loads the synthesizer library and the SoundFont's
// index, then the instruments of the listed files, and keeps no others in memory.
// Without the library or a SoundFont there is no music, and every call still succeeds.
SMFPLAYER_API int GGSSetDevice(int deviceId, uintptr_t windowHandle);

// Lists a MIDI file under musicId. fileName is a zero-terminated CP932 path (tried as
// UTF-8 after conversion, then as the bytes themselves); it is copied, not kept. The
// player's thread reads the file and loads its instruments before it is played.
SMFPLAYER_API int GGSAddList(const char* fileName, int option, int musicId);

// Starts musicId, looping forever, from tick `seek`; a tune that lasts no time is played
// once, and is silence, and one whose pass lasts under a quarter of a second is played once. Returns at once: the music starts as soon as the file's
// instruments are in memory, at once when listed a while before. Playing again restarts it.
SMFPLAYER_API int GGSPlay(int option, int musicId, int seek);

// Silences the music before returning; waits two seconds at most for the player's thread.
SMFPLAYER_API int GGSStop(void);

// Stops everything and lets go of every resource and thread; the player is then as if
// never used. Waits two seconds at most: a thread that hangs where it cannot be reached
// (a sound driver that never returns) is left behind with only what is its own.
SMFPLAYER_API int GGSFree(void);

// Renders a MIDI file (a UTF-8 path) once through, offline, to a 16-bit WAV file with the
// same SoundFont the player would use. For checking the synthesis without a sound device.
// Windows' player has no synthesizer of its own: there it always returns
// SMFPLAYER_RENDER_FAILED (SMFPLAYER_BAD_ARGUMENT for a null path).
SMFPLAYER_API int SmfPlayerRenderToWav(const char* midiPath, const char* wavPath);

#ifdef __cplusplus
}
#endif
