#pragma once
// The game's side of its background music: the player's functions and the values the
// game calls them with.
#include <string>

#include "smfplayer/SmfPlayer.h"

constexpr int GGSDeviceValue = -1000;
constexpr int GGSAddListOption = 1;
constexpr int GGSPlayOption = 2;

// The tune beside the program: <program's folder>/dat/asa.mid, as CP932 bytes when the
// folder's name has a CP932 form that reads back as the same name, else as the file
// system's bytes.
std::string MusicFileName(const std::string& programPath);

// The running program's full path (UTF-8), empty if it cannot be told.
std::string ProgramPath();
