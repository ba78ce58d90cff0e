#pragma once
// The tune's file, read whole.
#include <optional>
#include <string>
#include <vector>

namespace smfplayer {

// A whole MIDI file in memory, of at most kMaxTuneBytes. Reading it once means a file that
// goes away or changes while the game runs cannot break the loop.
std::optional<std::vector<char>> ReadMidiFile(const std::string& path);

// The game's CP932 name first as UTF-8, then as the bytes it gave.
std::optional<std::vector<char>> ReadGameMidiFile(const std::string& cp932Name);

}  // namespace smfplayer
