/*
 * Accepts a tune by size first, so the four-byte signature compare never reads past the data.
 */
#include "TuneFile.h"

#include <cstring>

#include "TunePrograms.h"

namespace smfplayer {

bool IsTuneSize(uint64_t bytes) { return bytes > 14 && bytes <= kMaxTuneBytes; }

bool IsTuneData(const std::vector<char>& data) {
    return IsTuneSize(data.size()) && std::memcmp(data.data(), "MThd", 4) == 0;
}

}  // namespace smfplayer
