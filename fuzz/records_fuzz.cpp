// Any bytes as a save file: loading must give the text a plain reading of the rules
// gives, every line must read back, numbers must read consistently, and a save must
// write exactly the text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/Exception.h"
#include "records/LineList.h"
#include "records/Numbers.h"

namespace {

using namespace records;

// Aborts instead of throwing, so the catch blocks below can't swallow a failed check, and
// libFuzzer keeps the input as a crash.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The rules applied literally and in their order: every break to CR LF, then the cut at
// the first zero byte. The library does both in one pass while reading.
std::string ReferenceText(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += "\r\n";
            // CR LF counts as one break, so its LF is skipped here: "\r\r\n" gives two breaks, not
            // three.
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        } else if (in[i] == '\n') {
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    return out.substr(0, out.find('\0'));
}

// There is always at least one line: empty text gives one empty line, and "a\r\n" gives "a" and an
// empty last line.
std::vector<std::string> ReferenceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t brk = text.find("\r\n", start);
        lines.push_back(text.substr(start, brk == std::string::npos ? std::string::npos : brk - start));
        if (brk == std::string::npos) return lines;
        start = brk + 2;
    }
}

// False when nothing is left from that position, so a lone "-" or "$" is not a number.
bool AllOf(const std::string& s, std::size_t from, const char* set) {
    return from < s.size() && s.find_first_not_of(set, from) == std::string::npos;
}

// A second reading of numbers, by digit counting and the C library. False: not a number.
bool ReferenceNumber(const std::string& line, int& value) {
    // Only leading spaces are skipped; a trailing space fails the digit test below.
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    std::size_t prefix = 0;
    // The prefix must come right after the spaces. "-$1" takes the decimal path instead and fails
    // there at the "$".
    if (line[i] == '$' || line[i] == 'x' || line[i] == 'X')
        prefix = 1;
    else if (line.compare(i, 2, "0x") == 0 || line.compare(i, 2, "0X") == 0)
        prefix = 2;
    if (prefix) {
        std::size_t digits = i + prefix;
        if (!AllOf(line, digits, "0123456789abcdefABCDEF")) return false;
        std::string significant = line.substr(digits);
        // Leading zeros don't count towards the length limit, but the last digit stays: for "000"
        // the search gives npos, min picks 2, and "0" is left. AllOf has already ruled out an
        // empty string, so size() - 1 can't wrap.
        significant.erase(0, std::min(significant.find_first_not_of('0'), significant.size() - 1));
        if (significant.size() > 8) return false;
        std::uint32_t bits = static_cast<std::uint32_t>(std::strtoull(significant.c_str(), nullptr, 16));
        // Eight hex digits are read as a 32-bit two's complement pattern: FFFFFFFF is 4294967295 -
        // 4294967296 = -1, and 80000000 is -2147483648.
        value = bits > 0x7FFFFFFFu ? static_cast<int>(static_cast<std::int64_t>(bits) - (std::int64_t{1} << 32))
                                   : static_cast<int>(bits);
        return true;
    }
    bool negative = line[i] == '-';
    std::size_t digits = (line[i] == '-' || line[i] == '+') ? i + 1 : i;
    if (!AllOf(line, digits, "0123456789")) return false;
    std::string significant = line.substr(digits);
    significant.erase(0, std::min(significant.find_first_not_of('0'), significant.size() - 1));
    // No int needs more than ten digits, and ten always fit in a long long, so strtoll can't
    // overflow.
    if (significant.size() > 10) return false;
    long long magnitude = std::strtoll(significant.c_str(), nullptr, 10);
    long long signedValue = negative ? -magnitude : magnitude;
    // The sign is applied before the range test, so -2147483648 passes while 2147483648 does not.
    if (signedValue < -2147483648LL || signedValue > 2147483647LL) return false;
    value = static_cast<int>(signedValue);
    return true;
}

void WriteRaw(const std::string& path, const std::string& bytes) {
    // The same file is rewritten for each input; without O_TRUNC a shorter input would keep the
    // tail of a longer one before it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Check(fd >= 0, "cannot create the input file");
    Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "short write");
    ::close(fd);
}

std::string ReadRaw(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY);
    Check(fd >= 0, "cannot open the saved file");
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

std::string g_folder;

void RemoveFolder() {
    // The error_code form keeps a failed removal from throwing while the process exits.
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// Memory-backed when there is /dev/shm, since every save syncs to disk.
const std::string& Folder() {
    // Made on the first call and shared by all later inputs of the process.
    if (g_folder.empty()) {
        std::string base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/records-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        g_folder = pattern;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string inPath = Folder() + "/in.dat";
    const std::string outPath = Folder() + "/out.dat";
    WriteRaw(inPath, input);

    // A marker value: if the load throws, it must still be here.
    std::string text = "untouched";
    try {
        LoadFromFile(text, inPath);
    } catch (const Exception&) {
        // A lone CR or LF grows to two bytes, so size bytes become at most 2 * size. A refusal is
        // accepted only when that bound plus 2 exceeds the capacity.
        Check(2 * size + 2 > kLineListCapacity, "load failed below the capacity");
        Check(text == "untouched", "failed load changed the text");
        return 0;
    }
    Check(text == ReferenceText(input), "loaded text differs from the reference");

    const std::vector<std::string> lines = ReferenceLines(text);
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        const std::string line = Get(text, i);
        // Get returns at most kLineLengthLimit characters, and both number readers below work on
        // that shortened line.
        Check(line == lines[i].substr(0, kLineLengthLimit), "Get differs from the reference line");
        int expected = 0;
        bool valid = ReferenceNumber(line, expected);
        try {
            int value = StrToInt(line);
            Check(valid, "accepted a line the reference rejects");
            Check(value == expected, "number differs from the reference");
            Check(StrToInt(IntToStr(value)) == value, "number does not read back");
        } catch (const Exception& e) {
            Check(!valid, "rejected a line the reference accepts");
            Check(e.Message() == "'" + line + "' is not a valid integer value", "wrong message");
        }
    }
    // Indexes on either side of the valid range read as an empty line.
    Check(Get(text, count).empty() && Get(text, -1).empty(), "a line past the end");

    // Even lines get numbers, line 1 gets raw input; no line may appear or vanish.
    std::string edited = text;
    for (int i = 0; i < count && i < 64; i += 2) Put(edited, i, IntToStr(i * 7919 - 123456));
    // Put is expected to keep the input only up to its first CR, LF or zero byte. When the text
    // has a single line, index 1 is out of range and must change nothing.
    Put(edited, 1, input);
    Put(edited, count, "never");
    Put(edited, -1, "never");
    const std::vector<std::string> editedLines = ReferenceLines(edited);
    Check(static_cast<int>(editedLines.size()) == count, "Put changed the number of lines");
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0 && i < 64)
            Check(editedLines[i] == IntToStr(i * 7919 - 123456), "Put lost a number");
        else if (i == 1)
            Check(editedLines[i] == input.substr(0, input.find_first_of(std::string("\r\n\0", 3))), "Put of raw input");
        else
            Check(editedLines[i] == lines[i], "Put touched another line");
    }

    SaveToFile(edited, outPath);
    Check(ReadRaw(outPath) == edited, "saved bytes differ from the text");
    std::string back;
    LoadFromFile(back, outPath);
    // The edited text should hold only CR LF breaks and no zero byte, so loading has nothing to
    // convert or cut.
    Check(back == edited, "saved text does not load back the same");
    return 0;
}
