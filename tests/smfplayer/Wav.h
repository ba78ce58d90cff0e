/*
 * ReadWav loads a file into memory and walks its RIFF chunks into a Wav, whose methods then
 * measure length and loudness.
 */
#pragma once
// Just enough of the WAV format to listen to what the player wrote: 16-bit PCM.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

struct Wav {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;  // interleaved

    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    double Seconds() const { return rate ? static_cast<double>(Frames()) / rate : 0; }

    // Root mean square of [from, to) seconds, 1.0 being full scale.
    double Rms(double from, double to) const {
        // Rounds to whole frames before multiplying by the channels, so a range starts on the
        // first channel: 0.5 s of 44100 Hz stereo is frame 22050, sample 44100.
        size_t begin = static_cast<size_t>(from * rate) * static_cast<size_t>(channels);
        size_t end = std::min(samples.size(), static_cast<size_t>(to * rate) * static_cast<size_t>(channels));
        // An empty range, or one past the end, would divide by zero below.
        if (begin >= end) return 0;
        double sum = 0;
        for (size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / static_cast<double>(end - begin)) / 32768.0;
    }
};

inline std::optional<Wav> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Little-endian; the uint8_t cast keeps bytes from 0x80 up from being sign-extended.
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    Wav wav;
    int bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            wav.channels = static_cast<int>(u16(body + 2));
            wav.rate = static_cast<int>(u32(body + 4));
            bits = static_cast<int>(u16(body + 14));
        } else if (id == "data") {
            // A length that runs past the file is cut to what is there.
            size = std::min(size, bytes.size() - body);
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 2);
        }
        // Chunks are padded to even length: a body of 5 bytes takes 6.
        at = body + size + (size & 1);
    }
    // Without a format chunk bits is still 0, so that is refused here too.
    if (bits != 16 || wav.channels <= 0 || wav.rate <= 0) return std::nullopt;
    return wav;
}
