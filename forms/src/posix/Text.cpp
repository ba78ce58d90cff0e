#include "forms/Text.h"

#include <iconv.h>

#include <cerrno>

namespace forms {
namespace {

// One conversion descriptor per direction and thread; iconv_open is not cheap.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can. On a byte sequence it cannot take, calls onBad with
    // the output so far and skips `skip` bytes; returns false if onBad is null.
    template <class OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a lead byte cut off at the end): skip one byte.
            if (!onBad(out)) return false;
            ++src;
            --srcLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t cd_;
};

Converter& FromCp932() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& ToCp932() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    FromCp932().Run(cp932, out, [](std::string& o) {
        o += "\xEF\xBF\xBD";
        return true;
    });
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (!ToCp932().Run(utf8, out, [](std::string&) { return false; })) return std::nullopt;
    return out;
}

std::string SystemPath(std::string_view gamePath) {
    std::string out;
    bool clean = FromCp932().Run(gamePath, out, [](std::string&) { return false; });
    if (!clean) out.assign(gamePath);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

}  // namespace forms
