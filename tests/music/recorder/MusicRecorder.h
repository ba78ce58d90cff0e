#pragma once
// A stand-in for the MIDI player in the game's tests: the five player functions do
// nothing but write down how they were called.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "music/GuruGuruSMF.h"

// Every call since the last reset, in order, one line each:
//   GGSSetDevice(-1000)   GGSAddList(<name bytes>,1,1)   GGSPlay(2,1,0)   GGSStop()   GGSFree()
// A null name is written as "(null)". The window handle is kept apart, see below.
const std::vector<std::string>& MusicCalls();

// The window handle of each GGSSetDevice call, in order.
const std::vector<uintptr_t>& MusicWindowHandles();

// Also clears the watcher below.
void ResetMusicCalls();

// Called with each call's line as it is made, so a test can look at the game right then.
void WatchMusicCalls(std::function<void(const std::string& call)> watcher);
