#include "forms/Text.h"

#include <windows.h>

#include <cstdint>

#include "WidePath.h"

namespace forms {
namespace {

// Code page 932 named as such: the ANSI code page is 1252 on most systems, and on Wine
// under a UTF-8 locale.
constexpr UINT kCp932 = 932;

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Bytes Windows' table gives a character (U+0080, U+F8F0 to U+F8F3) where the other
// platform's CP932 has none: they are not CP932 text on either, and read as U+FFFD on both.
bool IsUnassignedByte(unsigned char c) { return c == 0x80 || c == 0xA0 || c >= 0xFD; }

// One character of CP932 at the start of in: its UTF-16 and how many bytes it took; 0 when
// the bytes there are no character.
std::size_t DecodeOne(std::string_view in, wchar_t& out) {
    const unsigned char c = static_cast<unsigned char>(in[0]);
    if (IsUnassignedByte(c)) return 0;
    const std::size_t n = IsLeadByte(c) ? 2 : 1;
    if (in.size() < n) return 0;
    wchar_t w[2];
    if (MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(n), w, 2) != 1) return 0;
    out = w[0];
    return n;
}

void AppendUtf8(std::string& out, std::uint32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// UTF-8 as code points; false on anything that is not UTF-8.
bool DecodeUtf8(std::string_view in, std::u32string& out) {
    for (std::size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        std::uint32_t u;
        std::size_t n;
        if (c < 0x80) {
            u = c, n = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            u = c & 0x1F, n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            u = c & 0x0F, n = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            u = c & 0x07, n = 4;
        } else {
            return false;
        }
        if (i + n > in.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(in[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            u = (u << 6) | (t & 0x3F);
        }
        if ((n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF))
            return false;
        out += static_cast<char32_t>(u);
        i += n;
    }
    return true;
}

// Characters that the other platform's CP932 writes and Windows' table, without a best
// fit, does not: the same text gives the same bytes on both. Each reads back as the
// character both tables give those bytes (U+00A5 "\" comes back as "\", U+301C as U+FF5E).
const char* ExtraCp932(char32_t u) {
    switch (u) {
        case 0x00A2: return "\x81\x91";
        case 0x00A3: return "\x81\x92";
        case 0x00A5: return "\x5C";
        case 0x00AC: return "\x81\xCA";
        case 0x2014: return "\x81\x5C";
        case 0x2016: return "\x81\x61";
        case 0x203E: return "\x7E";
        case 0x2212: return "\x81\x7C";
        case 0x301C: return "\x81\x60";
        default: return nullptr;
    }
}

// One character in CP932, or false when it has no CP932 form.
bool EncodeOne(char32_t u, std::string& out) {
    if (const char* extra = ExtraCp932(u)) {
        out += extra;
        return true;
    }
    // What decodes to U+FFFD above has no bytes to go back to.
    if (u > 0xFFFF || u == 0x80 || (u >= 0xF8F0 && u <= 0xF8F3)) return false;
    if (u == 0) {
        out += '\0';
        return true;
    }
    const wchar_t w = static_cast<wchar_t>(u);
    char bytes[4];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, &w, 1, bytes, sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.append(bytes, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

std::wstring Cp932ToWide(std::string_view cp932) {
    std::wstring out;
    out.reserve(cp932.size());
    while (!cp932.empty()) {
        wchar_t w;
        const std::size_t n = DecodeOne(cp932, w);
        // As on the other platform: a byte that starts no character is one U+FFFD, and
        // what follows it is read afresh.
        out += n == 0 ? L'\uFFFD' : w;
        cp932.remove_prefix(n == 0 ? 1 : n);
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size() * 3 / 2);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t u = static_cast<std::uint16_t>(wide[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) { return WideToUtf8(Cp932ToWide(cp932)); }

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    std::u32string chars;
    if (!DecodeUtf8(utf8, chars)) return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    for (char32_t u : chars)
        if (!EncodeOne(u, out)) return std::nullopt;
    return out;
}

std::string SystemPath(std::string_view gamePath) { return Cp932ToUtf8(gamePath); }

}  // namespace forms
