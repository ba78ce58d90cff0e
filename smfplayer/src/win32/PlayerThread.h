#pragma once
// The player's own thread, which owns the MIDI output device and sends it the tune, and the
// game's calls that leave it requests. Results are those of SmfPlayer.h.
namespace smfplayer {

int PlayerSetDevice(int deviceId);
int PlayerAddList(const char* fileName, int musicId);
int PlayerPlay(int musicId, int seek);
int PlayerStop();
int PlayerFree();

}  // namespace smfplayer
