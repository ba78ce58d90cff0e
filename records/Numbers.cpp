#include "records/Numbers.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "forms/Exception.h"

namespace records {

namespace {

[[noreturn]] void NotANumber(const std::string& line) {
    throw Exception(FormatMessage("'%s' is not a valid integer value", line));
}

std::size_t SkipSpaces(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    return i;
}

// The length of a hexadecimal prefix at i ("$", "x", "X", "0x", "0X"), 0 for none.
std::size_t HexPrefix(const std::string& line, std::size_t i) {
    if (i < line.size() && (line[i] == '$' || line[i] == 'x' || line[i] == 'X')) return 1;
    if (i + 1 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) return 2;
    return 0;
}

// The sign of a decimal number: true for "-". Steps over it.
bool ReadSign(const std::string& line, std::size_t& i) {
    if (i >= line.size() || (line[i] != '-' && line[i] != '+')) return false;
    return line[i++] == '-';
}

int DigitValue(char c, unsigned base) {
    int digit = -1;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    return digit < static_cast<int>(base) ? digit : -1;
}

// The digits from i to the end of the line, at least one. The value is gathered in 64
// bits and checked against limit after every digit, so no digit count can overflow.
std::optional<std::uint64_t> ReadDigits(const std::string& line, std::size_t i, unsigned base, std::uint64_t limit) {
    if (i == line.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < line.size(); ++i) {
        const int digit = DigitValue(line[i], base);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<std::uint64_t>(digit);
        if (value > limit) return std::nullopt;
    }
    return value;
}

// Eight hex digits are the 32 bits of the number, the top one its sign.
int FromThirtyTwoBits(std::uint64_t bits) {
    std::int64_t value = static_cast<std::int64_t>(bits);
    if (bits > 0x7FFFFFFFu) value -= std::int64_t{1} << 32;
    return static_cast<int>(value);
}

// A decimal magnitude with its sign, if the result is a 32-bit number.
std::optional<int> InRange(std::uint64_t magnitude, bool negative) {
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

int StrToInt(const std::string& line) {
    std::size_t i = SkipSpaces(line);
    if (const std::size_t prefix = HexPrefix(line, i)) {
        const auto bits = ReadDigits(line, i + prefix, 16, 0xFFFFFFFFu);
        if (!bits) NotANumber(line);
        return FromThirtyTwoBits(*bits);
    }
    const bool negative = ReadSign(line, i);
    const auto magnitude = ReadDigits(line, i, 10, std::uint64_t{INT_MAX} + 1);
    if (!magnitude) NotANumber(line);
    const auto value = InRange(*magnitude, negative);
    if (!value) NotANumber(line);
    return *value;
}

std::string IntToStr(int value) { return std::to_string(value); }

}  // namespace records
