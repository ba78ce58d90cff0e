// Rewrites one of the game's sources for the compiler, its texts as CP932 bytes.
//
//   cp932src SOURCE OUTPUT        OUTPUT gets SOURCE with its texts converted, behind a
//                                 #line that sends diagnostics back to SOURCE
//   cp932src --check FILE...      fails when a FILE holds a text that would need converting:
//                                 for headers that other targets read unconverted
//
// Any text that has no CP932 form stops the build here, with its file and line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Cp932Literals.h"

namespace {

bool Read(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

int FirstDifferentLine(const std::string& a, const std::string& b) {
    int line = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++line;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--check") {
        int failures = 0;
        for (int i = 2; i < argc; ++i) {
            std::string text;
            if (!Read(argv[i], text)) {
                std::fprintf(stderr, "%s: error: cannot read it\n", argv[i]);
                ++failures;
                continue;
            }
            try {
                if (cp932::ConvertLiterals(text, argv[i]) != text) {
                    std::fprintf(stderr,
                                 "%s:%d: error: a text that is not ASCII would stay UTF-8 wherever this header "
                                 "is read unconverted: keep texts in sources (a test's own headers, beside "
                                 "the tests that numo_cp932 converts, may hold them)\n",
                                 argv[i], FirstDifferentLine(text, cp932::ConvertLiterals(text, argv[i])));
                    ++failures;
                }
            } catch (const cp932::ConversionError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ++failures;
            }
        }
        return failures ? 1 : 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: cp932src SOURCE OUTPUT | cp932src --check FILE...\n");
        return 2;
    }
    const std::string source = argv[1], output = argv[2];
    std::string text;
    if (!Read(source, text)) {
        std::fprintf(stderr, "%s: error: cannot read it\n", source.c_str());
        return 1;
    }
    std::string converted;
    try {
        converted = "#line 1 " + Quoted(source) + "\n" + cp932::ConvertLiterals(text, source);
    } catch (const cp932::ConversionError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Written aside and renamed, so that a stopped build never leaves half a source.
    const std::string part = output + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << converted;
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: error: cannot write it\n", part.c_str());
            std::remove(part.c_str());
            return 1;
        }
    }
    if (std::rename(part.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "%s: error: cannot write it\n", output.c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
