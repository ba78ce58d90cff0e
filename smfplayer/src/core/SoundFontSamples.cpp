/*
 * Finds where a SoundFont keeps its sample data and which word ranges its samples take, then uses
 * that table to recognise a read of a single sample and silence what follows it. The file is
 * touched only while the table is built, by walking the RIFF chunks level by level, each held
 * within its parent. Clearing needs just the table, the read's file offset and the buffer.
 */
#include "SoundFontSamples.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace smfplayer {
namespace {

constexpr uint32_t kPaddingWords = 46;
constexpr size_t kHeaderBytes = 46;  // one sample header (shdr record)
// Checked before the chunk is read whole, so a size given by the file cannot claim unlimited
// memory.
constexpr uint32_t kMaxHeaderChunk = 16 * 1024 * 1024;

uint32_t Little(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

struct Chunk {
    char id[4];
    uint32_t size;
    int64_t body;
    int64_t next;
};

// The chunk at `at`, if it fits within `limit`.
bool ReadChunk(FILE* file, int64_t at, int64_t limit, Chunk& chunk) {
    unsigned char head[8];
    if (at + 8 > limit || fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8)
        return false;
    std::memcpy(chunk.id, head, 4);
    chunk.size = Little(head + 4, 4);
    chunk.body = at + 8;
    // The sum is 64-bit, so a size near 4 GiB cannot wrap and pass the test.
    if (chunk.body + chunk.size > limit) return false;
    // RIFF pads odd chunks to an even length: a body of 5 bytes at 8 is followed by a chunk at 14.
    chunk.next = chunk.body + chunk.size + (chunk.size & 1);
    return true;
}

bool Is(const Chunk& chunk, const char* id) { return std::memcmp(chunk.id, id, 4) == 0; }

// `out` is resized even on failure, so its contents count only when this returns true.
bool ReadBytes(FILE* file, int64_t at, size_t count, std::string& out) {
    out.resize(count);
    return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(out.data(), 1, count, file) == count;
}

}  // namespace

SoundFontSamples::SoundFontSamples(int64_t dataOffset, int64_t dataBytes,
                                   std::vector<std::pair<uint32_t, uint32_t>> samples)
    : dataOffset_(dataOffset), dataBytes_(dataBytes), samples_(std::move(samples)) {
    // By start, then by end: the search for a start relies on it, and so does taking the longest
    // match last.
    std::sort(samples_.begin(), samples_.end());
}

std::optional<SoundFontSamples> SoundFontSamples::Read(FILE* file) {
    std::string bytes;
    if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    int64_t fileSize = ftello(file);
    Chunk riff;
    if (!ReadChunk(file, 0, fileSize, riff) || !Is(riff, "RIFF") || !ReadBytes(file, riff.body, 4, bytes) ||
        bytes != "sfbk")
        return std::nullopt;

    int major = 0;
    int64_t dataOffset = -1, dataBytes = 0;
    std::string headers;
    bool haveHeaders = false;
    Chunk list;
    for (int64_t at = riff.body + 4; ReadChunk(file, at, riff.body + riff.size, list); at = list.next) {
        // A chunk passed over here still moves the walk on, through `at = list.next`.
        if (!Is(list, "LIST") || list.size < 4 || !ReadBytes(file, list.body, 4, bytes)) continue;
        std::string type = bytes;
        Chunk sub;
        for (int64_t in = list.body + 4; ReadChunk(file, in, list.body + list.size, sub); in = sub.next) {
            if (type == "INFO" && Is(sub, "ifil") && sub.size >= 4 && ReadBytes(file, sub.body, 2, bytes)) {
                major = static_cast<int>(Little(reinterpret_cast<const unsigned char*>(bytes.data()), 2));
            } else if (type == "sdta" && Is(sub, "smpl")) {
                dataOffset = sub.body;
                dataBytes = sub.size;
            } else if (type == "pdta" && Is(sub, "shdr") && sub.size <= kMaxHeaderChunk) {
                haveHeaders = ReadBytes(file, sub.body, sub.size, headers);
            }
        }
    }
    // Tested after the whole walk, so the lists may come in any order.
    if (major != 2 || dataOffset < 0 || !haveHeaders) return std::nullopt;

    std::vector<std::pair<uint32_t, uint32_t>> samples;
    for (size_t at = 0; at + kHeaderBytes <= headers.size(); at += kHeaderBytes) {
        const auto* record = reinterpret_cast<const unsigned char*>(headers.data() + at);
        uint32_t start = Little(record + 20, 4), end = Little(record + 24, 4);
        // Dropping empty and backward ranges keeps the length computed from a range above zero.
        if (end > start) samples.emplace_back(start, end);
    }
    return SoundFontSamples(dataOffset, dataBytes, std::move(samples));
}

void SoundFontSamples::ClearPastSampleEnd(int64_t at, char* buffer, size_t bytes) const {
    int64_t offset = at - dataOffset_;
    // Samples are 16-bit words, so an odd offset or length cannot be a read of whole ones.
    if (offset < 0 || offset >= dataBytes_ || offset % 2 != 0 || bytes % 2 != 0) return;
    auto word = static_cast<uint64_t>(offset / 2);
    uint64_t words = bytes / 2;
    // Of the samples that start here, the longest the read covers with no more than the
    // padding to spare: clearing less than that could only leave a click, never cut a note.
    auto first = std::lower_bound(samples_.begin(), samples_.end(), std::make_pair(static_cast<uint32_t>(word), 0u));
    uint64_t keep = 0;
    for (auto it = first; it != samples_.end() && it->first == word; ++it) {
        uint64_t length = it->second - it->first;
        // For a sample of 1000 words, a read of 1046 matches and loses its last 46 words; reads of
        // 1000 or 1047 are left as they are.
        if (length < words && words <= length + kPaddingWords) keep = length;
    }
    if (keep > 0) std::memset(buffer + keep * 2, 0, static_cast<size_t>((words - keep) * 2));
}

}  // namespace smfplayer
