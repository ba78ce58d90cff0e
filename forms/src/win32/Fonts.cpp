#include <windows.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "WidePath.h"
#include "Win32.h"

namespace forms {

std::wstring Wide(const std::string& cp932) {
    if (cp932.empty()) return {};
    const int n = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), wide.data(), n);
    return wide;
}

std::wstring WideFromUtf8(const std::string& utf8) {
    if (utf8.empty()) return {};
    // Without MB_ERR_INVALID_CHARS every byte that is not UTF-8 becomes U+FFFD.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

namespace {

// The Japanese Windows faces, by either of their names, and the metric-compatible faces
// that stand in for them where the system has not got them.
struct Face {
    const char* windowsName;  // CP932
    const wchar_t* standIn;
    const wchar_t* file;  // in the program's folder
};
const Face kFaces[] = {
    {"ＭＳ Ｐゴシック", L"Ume P Gothic", L"ume-pgo4.ttf"}, {"MS PGothic", L"Ume P Gothic", L"ume-pgo4.ttf"},
    {"ＭＳ ゴシック", L"Ume Gothic", L"ume-go4.ttf"},      {"MS Gothic", L"Ume Gothic", L"ume-go4.ttf"},
    {"ＭＳ Ｐ明朝", L"Ume P Mincho", L"ume-pmo3.ttf"},     {"MS PMincho", L"Ume P Mincho", L"ume-pmo3.ttf"},
    {"ＭＳ 明朝", L"Ume Mincho", L"ume-mo3.ttf"},          {"MS Mincho", L"Ume Mincho", L"ume-mo3.ttf"},
    {"MS UI Gothic", L"Ume UI Gothic", L"ume-ugo4.ttf"},
};

int CALLBACK Found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

int CALLBACK Bold(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM found) {
    if (lf->lfWeight >= FW_BOLD) *reinterpret_cast<bool*>(found) = true;
    return 1;
}

// Whether the face has a bold weight of its own, not one the rasteriser would make up.
bool HasOwnBold(const std::wstring& family) {
    static std::map<std::wstring, bool> known;
    auto found = known.find(family);
    if (found != known.end()) return found->second;
    bool bold = false;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, Bold, reinterpret_cast<LPARAM>(&bold), 0);
    ReleaseDC(nullptr, dc);
    return known.emplace(family, bold).first->second;
}

bool SystemHas(const std::wstring& family) {
    bool found = false;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, Found, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

std::wstring ProgramFolder() {
    const std::wstring path = ProgramPathWide();
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The family GDI is asked for. A Windows face the system has is used as it is; one it
// lacks is drawn in its stand-in.
std::wstring Family(const TFont& font) {
    for (const Face& face : kFaces) {
        if (font.Name != face.windowsName) continue;
        const std::wstring windows = Wide(face.windowsName);
        static std::map<std::wstring, bool> known;
        auto found = known.find(windows);
        if (found == known.end()) found = known.emplace(windows, SystemHas(windows)).first;
        return found->second ? windows : face.standIn;
    }
    return Wide(font.Name);
}

std::uint16_t U16(const std::vector<unsigned char>& t, std::size_t at) {
    return at + 2 <= t.size() ? static_cast<std::uint16_t>(t[at] << 8 | t[at + 1]) : 0;
}

std::vector<unsigned char> Table(HDC dc, const char tag[4]) {
    const DWORD name = static_cast<DWORD>(tag[0]) | static_cast<DWORD>(tag[1]) << 8 | static_cast<DWORD>(tag[2]) << 16 |
                       static_cast<DWORD>(tag[3]) << 24;
    const DWORD size = GetFontData(dc, name, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) return {};
    std::vector<unsigned char> table(size);
    if (GetFontData(dc, name, 0, table.data(), size) != size) return {};
    return table;
}

// A face's design metrics, read from its own tables.
struct Design {
    int unitsPerEm = 0;
    int ascender = 0, descender = 0;  // hhea, descender as a positive depth
    int underlinePosition = 0, underlineThickness = 0;
    std::vector<std::uint16_t> advances;  // by glyph, the last one repeated past its end
    std::uint16_t Advance(WORD glyph) const {
        if (advances.empty()) return 0;
        return glyph < advances.size() ? advances[glyph] : advances.back();
    }
};

std::unique_ptr<Design> ReadDesign(HDC dc) {
    auto design = std::make_unique<Design>();
    const auto head = Table(dc, "head"), hhea = Table(dc, "hhea"), hmtx = Table(dc, "hmtx"), post = Table(dc, "post");
    design->unitsPerEm = U16(head, 18);
    if (design->unitsPerEm == 0 || hhea.size() < 36) return nullptr;
    design->ascender = static_cast<std::int16_t>(U16(hhea, 4));
    design->descender = -static_cast<std::int16_t>(U16(hhea, 6));
    design->underlinePosition = static_cast<std::int16_t>(U16(post, 8));
    design->underlineThickness = static_cast<std::int16_t>(U16(post, 10));
    const std::size_t count = U16(hhea, 34);
    for (std::size_t i = 0; i < count && 4 * i + 2 <= hmtx.size(); ++i) design->advances.push_back(U16(hmtx, 4 * i));
    return design;
}

struct Made {
    GdiFont font;
    std::unique_ptr<Design> design;
};

std::map<std::tuple<std::wstring, int, bool>, Made>& Fonts() {
    static std::map<std::tuple<std::wstring, int, bool>, Made> fonts;
    return fonts;
}

Made& Make(const TFont& f, double scale) {
    const int design = f.Height < 0 ? -f.Height : (f.Height > 0 ? f.Height : 12);
    const int pixels = Scaled(design, scale);
    const std::wstring family = Family(f);
    const auto key = std::make_tuple(family, pixels, f.Bold);
    auto found = Fonts().find(key);
    if (found != Fonts().end()) return found->second;
    LOGFONTW lf{};
    lf.lfHeight = -pixels;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfWeight = FW_NORMAL;
    wcsncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    Made made;
    made.font.pixels = pixels;
    HDC dc = GetDC(nullptr);
    HFONT regular = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, regular);
    made.design = ReadDesign(dc);
    SelectObject(dc, old);
    if (f.Bold) {
        // A face with a bold weight of its own is drawn in it. The Japanese faces have none:
        // their bold is the regular one drawn twice, one pixel apart, every character one
        // pixel wider, as the window was designed with.
        if (HasOwnBold(family)) {
            lf.lfWeight = FW_BOLD;
            DeleteObject(regular);
            regular = CreateFontIndirectW(&lf);
        } else {
            made.font.overstrike = true;
        }
    }
    ReleaseDC(nullptr, dc);
    made.font.font = regular;
    return Fonts().emplace(key, std::move(made)).first->second;
}

}  // namespace

const GdiFont& FontFor(const TFont& f, double scale) { return Make(f, scale).font; }

Laid LayOut(const GdiFont& font, const std::wstring& text) {
    Laid laid;
    const Design* design = nullptr;
    for (auto& entry : Fonts())
        if (&entry.second.font == &font) design = entry.second.design.get();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.font);
    std::vector<WORD> glyphs(text.size());
    if (!text.empty()) GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), 0);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Positions in 1/64 pixel, as FreeType gives unhinted advances; the line's width is
    // their sum rounded, as Qt rounds it.
    const double px = font.pixels;
    std::int64_t pen = 0;
    const std::int64_t spacing = font.overstrike ? 64 : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\t') {
            // Qt's tab stops: every 80 pixels from the line's start.
            const std::int64_t stop = 80 * 64;
            pen = (pen / stop + 1) * stop;
            continue;
        }
        laid.text += c;
        laid.x.push_back(static_cast<int>((pen + 32) >> 6));
        std::int64_t advance = 0;
        if (design && design->unitsPerEm > 0) {
            advance =
                static_cast<std::int64_t>(std::floor(design->Advance(glyphs[i]) * px * 64.0 / design->unitsPerEm));
        } else {
            SIZE size{};
            GetTextExtentPoint32W(dc, &c, 1, &size);
            advance = static_cast<std::int64_t>(size.cx) * 64;
        }
        pen += advance + spacing;
    }
    laid.width = static_cast<int>((pen + 32) >> 6);
    if (design && design->unitsPerEm > 0) {
        laid.ascent = static_cast<int>(std::lround(design->ascender * px / design->unitsPerEm));
        laid.height = laid.ascent + static_cast<int>(std::lround(design->descender * px / design->unitsPerEm));
        laid.underlineTop =
            laid.ascent + static_cast<int>(std::lround(-design->underlinePosition * px / design->unitsPerEm));
        laid.underlineThickness =
            std::max(1, static_cast<int>(std::lround(design->underlineThickness * px / design->unitsPerEm)));
    } else {
        laid.ascent = tm.tmAscent;
        laid.height = tm.tmHeight;
        laid.underlineTop = tm.tmAscent + 1;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return laid;
}

void LoadGameFonts() {
    const std::wstring folder = ProgramFolder();
    for (const Face& face : kFaces) {
        if (SystemHas(Wide(face.windowsName)) || SystemHas(face.standIn)) continue;
        // Private to this process: nothing is installed for anyone else.
        AddFontResourceExW((folder + face.file).c_str(), FR_PRIVATE, nullptr);
    }
}

}  // namespace forms
