#include "TuneFile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace smfplayer {
namespace {

// The UTF-8 form of a name given in CP932; none when the bytes are not CP932 throughout.
std::optional<std::string> Cp932NameAsUtf8(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 3 + 1, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

std::optional<std::vector<char>> ReadMidiFile(const std::string& path) {
    // Only a plain file: a FIFO would hold this thread in its open, and Free with it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    FILE* f = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<char> data;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && IsTuneSize(static_cast<uint64_t>(size)) && std::fseek(f, 0, SEEK_SET) == 0) {
        data.resize(static_cast<size_t>(size));
        if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    }
    std::fclose(f);
    if (!IsTuneData(data)) return std::nullopt;
    return data;
}

std::optional<std::vector<char>> ReadGameMidiFile(const std::string& cp932Name) {
    if (auto utf8 = Cp932NameAsUtf8(cp932Name))
        if (auto data = ReadMidiFile(*utf8)) return data;
    return ReadMidiFile(cp932Name);
}

}  // namespace smfplayer
