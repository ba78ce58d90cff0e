#include "records/LineList.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "forms/Exception.h"
#include "forms/Files.h"

namespace records {

namespace {

const char kTooBig[] = "文字列の大きさが メモ の制限を越えました";

// [begin, end) of line n in text; false when there is no line n.
bool FindLine(const std::string& text, int n, std::size_t& begin, std::size_t& end) {
    if (n < 0) return false;
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        std::size_t brk = text.find("\r\n", pos);
        if (brk == std::string::npos) return false;
        pos = brk + 2;
    }
    std::size_t brk = text.find("\r\n", pos);
    begin = pos;
    end = brk == std::string::npos ? text.size() : brk;
    return true;
}

// Builds the text from the file's bytes as they arrive, so that a CR at the end of one
// read still pairs with an LF at the start of the next.
class Normaliser {
public:
    // Takes the next bytes; false once a zero byte has ended the text.
    bool Feed(const char* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size) {
            if (pendingCr_) {
                pendingCr_ = false;
                out_ += "\r\n";
                if (data[i] == '\n') {
                    ++i;
                    continue;
                }
            }
            std::size_t run = i;
            while (run < size && data[run] != '\r' && data[run] != '\n' && data[run] != '\0') ++run;
            out_.append(data + i, run - i);
            i = run;
            if (i == size) break;
            char c = data[i++];
            if (c == '\0') return false;
            if (c == '\r')
                pendingCr_ = true;
            else
                out_ += "\r\n";
        }
        return true;
    }

    std::string& Finish() {
        if (pendingCr_) out_ += "\r\n";
        pendingCr_ = false;
        return out_;
    }

    std::size_t size() const { return out_.size(); }
    void reserve(std::size_t n) { out_.reserve(n); }

private:
    std::string out_;
    bool pendingCr_ = false;
};

}  // namespace

void LoadFromFile(std::string& text, const std::string& path) {
    // The file's size alone cannot decide: a zero byte early on cuts the text short and
    // line breaks may grow it. So the text is built while reading, and reading stops as
    // soon as it is over the capacity; memory stays bounded whatever the file holds.
    Normaliser loaded;
    forms::ReadGameFile(
        path,
        [&](std::uint64_t size) {
            if (size > 0)
                loaded.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, kLineListCapacity)) + 2);
        },
        [&](std::string_view bytes) {
            bool more = loaded.Feed(bytes.data(), bytes.size());
            if (loaded.size() > kLineListCapacity) throw Exception(kTooBig);
            return more;
        });
    std::string& result = loaded.Finish();
    if (result.size() > kLineListCapacity) throw Exception(kTooBig);
    text.swap(result);
}

std::string Get(const std::string& text, int n) {
    std::size_t begin, end;
    if (!FindLine(text, n, begin, end)) return std::string();
    return text.substr(begin, std::min(end - begin, kLineLengthLimit));
}

void Put(std::string& text, int n, const std::string& s) {
    std::size_t begin, end;
    if (!FindLine(text, n, begin, end)) return;
    const std::string_view piece = std::string_view(s).substr(0, s.find_first_of(std::string_view("\r\n\0", 3)));
    const std::size_t newSize = text.size() - (end - begin) + piece.size();
    if (newSize > kLineListCapacity && newSize > text.size()) throw Exception(kTooBig);
    text.replace(begin, end - begin, piece.data(), piece.size());
}

void SaveToFile(const std::string& text, const std::string& path) { forms::WriteGameFile(path, text); }

}  // namespace records
