#pragma once
// The game keeps its texts as CP932 bytes but writes them in UTF-8 in its sources. This
// rewrites a source so that every narrow string and character literal holding non-ASCII
// text holds its CP932 bytes as escapes instead, whatever compiler reads it afterwards.
// Comments, prefixed literals (u8"", u"", U"", L"") and everything else stay as they are,
// byte for byte and line for line, so that a compiler's line numbers still fit the source.
#include <stdexcept>
#include <string>

namespace cp932 {

// A literal that has no CP932 form, or text that is not UTF-8. what() reads
// "FILE:LINE: error: ...", the way compilers report, so editors can jump to it.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The converted text of a source; fileName only names it in errors.
std::string ConvertLiterals(const std::string& source, const std::string& fileName);

}  // namespace cp932
