#include "Cp932Literals.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace cp932 {
namespace {

bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsIdent(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Converter {
public:
    Converter(const std::string& in, const std::string& fileName) : in_(in), file_(fileName) {
        cd_ = iconv_open("CP932", "UTF-8");
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw ConversionError(file_ + ": error: iconv cannot convert UTF-8 to CP932");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Run() {
        bool lineStart = true;  // only blanks so far on this line: a '#' starts a directive
        while (at_ < in_.size()) {
            const unsigned char c = static_cast<unsigned char>(in_[at_]);
            if (c == '\n') {
                Copy(1);
                lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                Copy(1);
                continue;
            }
            if (lineStart && c == '#' && Directive()) continue;
            lineStart = false;
            if (c == '/' && Peek(1) == '/') {
                LineComment();
            } else if (c == '/' && Peek(1) == '*') {
                BlockComment();
            } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
                Number();
            } else if (IsIdentStart(c)) {
                Identifier();
            } else if (c == '"' || c == '\'') {
                Quoted(true);
            } else {
                Copy(1);
            }
        }
        return out_;
    }

private:
    unsigned char Peek(std::size_t ahead) const {
        return at_ + ahead < in_.size() ? static_cast<unsigned char>(in_[at_ + ahead]) : 0;
    }
    void Copy(std::size_t n) {
        for (std::size_t i = 0; i < n && at_ < in_.size(); ++i, ++at_) {
            if (in_[at_] == '\n') ++line_;
            out_ += in_[at_];
        }
    }
    // The names of #include and #line are file names, not texts: they stay UTF-8, as
    // the file system knows them.
    bool Directive() {
        std::size_t p = at_ + 1;
        while (p < in_.size() && (in_[p] == ' ' || in_[p] == '\t')) ++p;
        std::size_t end = p;
        while (end < in_.size() && IsIdent(static_cast<unsigned char>(in_[end]))) ++end;
        const std::string name = in_.substr(p, end - p);
        if (name != "include" && name != "include_next" && name != "line" && name != "import") return false;
        while (at_ < in_.size() && in_[at_] != '\n') Copy(1);
        return true;
    }
    void LineComment() {
        while (at_ < in_.size() && in_[at_] != '\n') {
            if (in_[at_] == '\\' && Peek(1) == '\n') Copy(1);  // a spliced line goes on with the comment
            Copy(1);
        }
    }
    void BlockComment() {
        Copy(2);
        while (at_ < in_.size() && !(in_[at_] == '*' && Peek(1) == '/')) Copy(1);
        Copy(2);
    }
    // A pp-number, so that the digit separator in 1'000 does not open a character literal.
    void Number() {
        Copy(1);
        while (at_ < in_.size()) {
            const unsigned char c = static_cast<unsigned char>(in_[at_]);
            if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (Peek(1) == '+' || Peek(1) == '-')) {
                Copy(2);
            } else if (c == '\'' && IsIdent(Peek(1)) && Peek(1) < 0x80) {
                Copy(2);
            } else if ((IsIdent(c) && c < 0x80) || c == '.') {
                Copy(1);
            } else {
                break;
            }
        }
    }
    void Identifier() {
        std::size_t end = at_;
        while (end < in_.size() && IsIdent(static_cast<unsigned char>(in_[end]))) ++end;
        const std::string name = in_.substr(at_, end - at_);
        const char next = end < in_.size() ? in_[end] : '\0';
        Copy(name.size());
        if (next == '"' && name == "R") {
            Raw(true);
        } else if (next == '"' && (name == "u8R" || name == "uR" || name == "UR" || name == "LR")) {
            Raw(false);
        } else if ((next == '"' || next == '\'') && (name == "u8" || name == "u" || name == "U" || name == "L")) {
            Quoted(false);  // not narrow: the compiler encodes these as their prefix says
        }
    }

    // A quoted literal from its opening quote. One that does not end on its line is no
    // literal (an apostrophe in #error text or in a skipped #if 0 block): only the quote
    // is taken, and the rest is read as code again, as the preprocessor does.
    void Quoted(bool convert) {
        const char quote = in_[at_];
        std::size_t p = at_ + 1;
        bool wide = false;
        while (p < in_.size() && in_[p] != quote && in_[p] != '\n') {
            if (in_[p] == '\\' && p + 1 < in_.size()) ++p;
            if (static_cast<unsigned char>(in_[p]) >= 0x80) wide = true;
            ++p;
        }
        if (p >= in_.size() || in_[p] != quote) {
            Copy(1);
            return;
        }
        if (!convert || !wide) {
            Copy(p + 1 - at_);
            return;
        }
        Copy(1);
        while (at_ < p) {
            if (in_[at_] == '\\') {
                // An escape keeps its backslash and the character after it; a spliced
                // line stays a splice.
                Copy(1);
                if (static_cast<unsigned char>(in_[at_]) >= 0x80)
                    Fail("a backslash before non-ASCII text is no escape");
                Copy(1);
            } else if (static_cast<unsigned char>(in_[at_]) >= 0x80) {
                out_ += Escaped(Character());
            } else {
                Copy(1);
            }
        }
        Copy(1);
    }

    // R"delim(...)delim". A narrow one with non-ASCII text becomes ordinary literals, one
    // per source line with a real line break between them, so that lines stay where they were.
    void Raw(bool convert) {
        const std::size_t open = in_.find('(', at_ + 1);
        if (open == std::string::npos) return Copy(1);
        const std::string close = ")" + in_.substr(at_ + 1, open - at_ - 1) + "\"";
        const std::size_t end = in_.find(close, open + 1);
        if (end == std::string::npos) return Copy(1);
        bool wide = false;
        for (std::size_t p = open + 1; p < end; ++p)
            if (static_cast<unsigned char>(in_[p]) >= 0x80) wide = true;
        if (!convert || !wide) return Copy(end + close.size() - at_);
        out_.pop_back();  // the R
        out_ += '"';
        at_ = open + 1;
        while (at_ < end) {
            const unsigned char c = static_cast<unsigned char>(in_[at_]);
            if (c == '\n') {
                out_ += "\\n\"\n\"";
                ++line_;
                ++at_;
            } else if (c >= 0x80) {
                out_ += Escaped(Character());
            } else if (c == '"' || c == '\\' || c == '?') {
                out_ += '\\';
                out_ += static_cast<char>(c);
                ++at_;
            } else if (c < 0x20 || c == 0x7F) {
                out_ += Escaped(std::string(1, static_cast<char>(c)));
                ++at_;
            } else {
                out_ += static_cast<char>(c);
                ++at_;
            }
        }
        out_ += '"';
        at_ = end + close.size();
    }

    // One UTF-8 character at at_, as CP932 bytes.
    std::string Character() {
        const unsigned char lead = static_cast<unsigned char>(in_[at_]);
        const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::string utf8 = in_.substr(at_, n);
        bool valid = n > 1 && utf8.size() == n;
        for (std::size_t i = 1; valid && i < n; ++i)
            if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) valid = false;
        if (!valid) Fail("the text is not UTF-8");
        std::string out(8, '\0');
        char* inPtr = utf8.data();
        std::size_t inLeft = utf8.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            if (errno == EILSEQ) Fail("\"" + utf8 + "\" has no CP932 form");
            Fail("the text is not UTF-8");
        }
        at_ += n;
        out.resize(out.size() - outLeft);
        return out;
    }

    // Three-digit octal escapes: an escape never runs into the text after it, and a
    // trail byte 0x5C is no backslash.
    static std::string Escaped(const std::string& bytes) {
        std::string out;
        for (unsigned char b : bytes) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", b);
            out += buf;
        }
        return out;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw ConversionError(file_ + ":" + std::to_string(line_) + ": error: " + what);
    }

    const std::string& in_;
    const std::string file_;
    std::string out_;
    std::size_t at_ = 0;
    int line_ = 1;
    iconv_t cd_;
};

}  // namespace

std::string ConvertLiterals(const std::string& source, const std::string& fileName) {
    Converter converter(source, fileName);
    return converter.Run();
}

}  // namespace cp932
