#pragma once
// The player's own thread, which owns every FluidSynth object of the live player, and the
// game's calls that leave it requests. Results are those of SmfPlayer.h.
namespace smfplayer {

int PlayerSetDevice();
int PlayerAddList(const char* fileName, int musicId);
int PlayerPlay(int musicId, int seek);
int PlayerStop();
int PlayerFree();

}  // namespace smfplayer
