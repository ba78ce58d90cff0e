#pragma once
// The tune's file, read whole. Each backend opens it its own system's way (fluidsynth/ and
// win32/TuneFile.cpp); what makes a file a tune to read is the same for both.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace smfplayer {

// Whether a file of `bytes` bytes can be a tune the player reads: a header chunk at least,
// and at most kMaxTuneBytes (TunePrograms.h).
bool IsTuneSize(uint64_t bytes);
// Whether a file read whole starts as a MIDI file.
bool IsTuneData(const std::vector<char>& data);

// A whole MIDI file in memory, of at most kMaxTuneBytes. Reading it once means a file that
// goes away or changes while the game runs cannot break the loop. Only a plain file is
// read: a folder, a pipe or a device is no tune, and opening it never waits.
std::optional<std::vector<char>> ReadMidiFile(const std::string& path);

// The game's CP932 name, as the system's own form of it first, then as the bytes it gave.
std::optional<std::vector<char>> ReadGameMidiFile(const std::string& cp932Name);

}  // namespace smfplayer
