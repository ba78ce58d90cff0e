// The zero words the player gives FluidSynth after a sample it loads on its own: only
// there, never inside a sample and never in a read of anything else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SoundFontSamples.h"

namespace {

using smfplayer::SoundFontSamples;

constexpr int kPadding = 46;  // words

std::string Little(unsigned v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    return out;
}

std::string Chunk(const std::string& id, const std::string& body) {
    return id + Little(static_cast<unsigned>(body.size()), 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string List(const std::string& type, const std::string& body) { return Chunk("LIST", type + body); }

struct Sample {
    unsigned start, end;  // words, end one past the last
};

// A SoundFont with `words` of sample data and these sample headers (and the terminal one).
std::string Sf2(const std::vector<Sample>& samples, unsigned words, int major = 2, bool headers = true) {
    std::string shdr;
    for (const Sample& s : samples)
        shdr += std::string(20, 'n') + Little(s.start, 4) + Little(s.end, 4) + Little(s.start, 4) + Little(s.end, 4) +
                Little(44100, 4) + Little(60, 1) + Little(0, 1) + Little(0, 2) + Little(1, 2);
    shdr += "EOS" + std::string(43, '\0');
    std::string info =
        List("INFO", Chunk("ifil", Little(static_cast<unsigned>(major), 2) + Little(1, 2)) + Chunk("INAM", "test"));
    std::string sdta = List("sdta", Chunk("smpl", std::string(words * 2, 'x')));
    std::string pdta = List("pdta", Chunk("phdr", std::string(38, '\0')) + (headers ? Chunk("shdr", shdr) : ""));
    return Chunk("RIFF", "sfbk" + info + sdta + pdta);
}

std::optional<SoundFontSamples> ReadFrom(std::string bytes) {
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return std::nullopt;
    auto samples = SoundFontSamples::Read(file);
    std::fclose(file);
    return samples;
}

// Reads `words` at word `at` of the sample data through the table; tells how many words
// from the start of the read kept their bytes, the rest being zero.
size_t KeptWords(const SoundFontSamples& table, int64_t dataOffset, int64_t at, size_t words) {
    std::vector<char> buffer(words * 2, 'x');
    table.ClearPastSampleEnd(dataOffset + at * 2, buffer.data(), buffer.size());
    size_t kept = 0;
    while (kept < words && buffer[kept * 2] == 'x' && buffer[kept * 2 + 1] == 'x') ++kept;
    for (size_t i = kept * 2; i < buffer.size(); ++i)
        if (buffer[i] != 0) return SIZE_MAX;  // neither kept nor cleared: a mix
    return kept;
}

struct Read {
    const char* what;
    int64_t at;  // word
    size_t words;
    size_t kept;
};

TEST(SoundFontSamples, ClearOnlyWhatFollowsASampleReadOnItsOwn) {
    constexpr int64_t kDataOffset = 1000;  // bytes
    constexpr unsigned kWords = 1000;
    // Two samples share a start, as a stereo pair or a short sample inside a longer one may.
    SoundFontSamples table(kDataOffset, kWords * 2, {{0, 10}, {10, 30}, {10, 20}, {500, 990}});
    const Read reads[] = {
        {"a sample and the padding after it", 0, 10 + kPadding, 10},
        {"a sample and less than the padding", 0, 12, 10},
        {"exactly a sample", 0, 10, 10},
        {"a sample and more than the padding", 0, 10 + kPadding + 1, 10 + kPadding + 1},
        {"the longer of two samples that start together", 10, 20 + kPadding, 20},
        {"the padding of the shorter one reaches into the longer one", 10, 10 + kPadding, 20},
        {"the last sample, cut off by the end of the data", 500, 500, 490},
        {"all the sample data at once", 0, kWords, kWords},
        {"from no sample's start", 5, 10 + kPadding, 10 + kPadding},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(KeptWords(table, kDataOffset, r.at, r.words), r.kept);
    }
    std::vector<char> buffer((10 + kPadding) * 2, 'x');
    table.ClearPastSampleEnd(kDataOffset + 1, buffer.data(), buffer.size());  // between two words
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), 'x'));
    table.ClearPastSampleEnd(kDataOffset - 2, buffer.data(), buffer.size());           // before the data
    table.ClearPastSampleEnd(kDataOffset + kWords * 2, buffer.data(), buffer.size());  // after it
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), 'x'));
}

TEST(SoundFontSamples, ComeFromTheHeadersOfAnSf2File) {
    std::string file = Sf2({{0, 10}, {10, 40}, {40, 100}}, 100 + kPadding);
    auto table = ReadFrom(file);
    ASSERT_TRUE(table);
    int64_t dataOffset = static_cast<int64_t>(file.find("smpl")) + 8;
    EXPECT_EQ(KeptWords(*table, dataOffset, 0, 10 + kPadding), 10u);
    EXPECT_EQ(KeptWords(*table, dataOffset, 10, 30 + kPadding), 30u);
    EXPECT_EQ(KeptWords(*table, dataOffset, 40, 60 + kPadding), 60u);
    EXPECT_EQ(KeptWords(*table, dataOffset, 0, 100 + kPadding), 100u + kPadding);
}

TEST(SoundFontSamples, NoneForWhatIsNoSf2File) {
    std::string good = Sf2({{0, 10}}, 60);
    struct File {
        const char* what;
        std::string bytes;
    };
    const File files[] = {
        {"empty", ""},
        {"a MIDI file", "MThd\0\0\0\6\0\1\0\1\1\xE0"},
        {"RIFF of another kind", "RIFF" + Little(4, 4) + "WAVE"},
        {"SF3, whose samples are compressed", Sf2({{0, 10}}, 60, 3)},
        {"no sample headers", Sf2({{0, 10}}, 60, 2, false)},
        {"cut off in its sample data", good.substr(0, good.find("smpl") + 40)},
    };
    ASSERT_TRUE(ReadFrom(good));
    for (const File& f : files) EXPECT_FALSE(ReadFrom(f.bytes)) << f.what;
}

}  // namespace
