// The game draws every text in one Japanese face, laid out to the pixel for it. Reading the
// system's whole font configuration (dozens of rule files, every font on the machine, and
// every rule again for each font Qt opens) was the slowest part of bringing up the window,
// for fonts the game never uses. So fontconfig gets a configuration of the game's own: the
// folders of its fonts, found when the game is built, drawn smooth and unhinted. Without
// the game's face in those folders, or when the player names a configuration of their own
// in FONTCONFIG_FILE, the system's configuration is used as usual.
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Fonts.h"
#include "forms/QtAccess.h"

namespace forms {

namespace {

// Whether the fonts hold one of the family, under any of its names.
bool HoldsFamily(FcFontSet* fonts, const char* family) {
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
            if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    }
    return false;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XML text escaping for a folder name inside the configuration.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string GameConfiguration(const std::vector<std::string>& folders) {
    std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
    for (const std::string& folder : folders) xml += "<dir>" + Escaped(folder) + "</dir>";
    // The caches the system's font cache tool keeps for those folders, then the player's own.
    xml +=
        "<cachedir>/var/cache/fontconfig</cachedir>"
        "<cachedir prefix=\"xdg\">fontconfig</cachedir>"
        // Grey-scale smoothing, as the desktop draws by default, but unhinted, as Qt draws
        // all text on high-density screens: the first hinted glyph of a face has FreeType
        // study the whole face, some twelve thousand characters for a Japanese face, which
        // was the largest part of the first drawing's text. The text is laid out the same
        // either way (light hinting keeps the design widths), and at the game's sizes the
        // two are hard to tell apart.
        "<match target=\"font\">"
        "<edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>"
        "<edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>"
        "<edit name=\"hintstyle\" mode=\"assign\"><const>hintnone</const></edit>"
        "</match>"
        "</fontconfig>";
    return xml;
}

}  // namespace

bool UseGameFonts(const std::vector<std::string>& folders, const char* family) {
    if (folders.empty()) return false;
    for (const std::string& folder : folders)
        if (!IsFolder(folder)) return false;
    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    const std::string xml = GameConfiguration(folders);
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return false;
    }
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    if (!HoldsFamily(fonts, family) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return false;
    }
    // Our reference stays: Qt releases the current configuration when it shuts down, and
    // anything asking fontconfig after that must not find it freed. One made before it is
    // no longer anybody's.
    static FcConfig* kept = nullptr;
    if (kept) FcConfigDestroy(kept);
    kept = config;
    return true;
}

void UseFonts() {
    if (std::getenv("FONTCONFIG_FILE")) {
        FcInit();
        return;
    }
    std::vector<std::string> folders;
    std::string list = NUMO_FONT_FOLDERS;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    if (!UseGameFonts(folders, kGameFamily)) FcInit();
}

}  // namespace forms
