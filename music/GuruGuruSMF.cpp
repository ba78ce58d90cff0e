#include "music/GuruGuruSMF.h"

#include "forms/Files.h"
#include "forms/Text.h"

std::string MusicFileName(const std::string& programPath) {
    // UTF-8 has no byte of a separator inside a character, so the last one is found as is.
    const char separator = forms::kPathSeparator[0];
    std::string folder;
    size_t slash = programPath.rfind(separator);
    if (slash == std::string::npos) {
        // A bare program name: it was started from its own folder.
        folder = ".";
    } else if (slash == 0 || programPath[slash - 1] == separator) {
        folder = programPath.substr(0, slash + 1);
    } else {
        folder = programPath.substr(0, slash);
    }
    std::string path = folder + separator + "dat" + separator + "asa.mid";
    // The player turns the name back into UTF-8. Some characters have a CP932 form that
    // reads back as another one ("〜" comes back as "～"), and that name would miss the
    // file; such a folder is passed as the file system has it.
    if (auto cp932 = forms::Utf8ToCp932(path); cp932 && forms::Cp932ToUtf8(*cp932) == path) return *cp932;
    return path;
}

std::string ProgramPath() { return forms::ProgramPath(); }
