#include "records/Numbers.h"

#include <climits>
#include <cstdint>

#include "forms/Exception.h"

namespace records {

namespace {

[[noreturn]] void NotANumber(const std::string& line) {
    throw Exception(FormatMessage("'%s' is not a valid integer value", line));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int StrToInt(const std::string& line) {
    const std::size_t size = line.size();
    std::size_t i = 0;
    while (i < size && line[i] == ' ') ++i;

    std::size_t prefix = 0;
    if (i < size && (line[i] == '$' || line[i] == 'x' || line[i] == 'X'))
        prefix = 1;
    else if (i + 1 < size && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X'))
        prefix = 2;

    // Values are gathered in 64 bits and checked after every digit, so no digit count
    // can overflow.
    if (prefix > 0) {
        i += prefix;
        if (i == size) NotANumber(line);
        std::uint64_t value = 0;
        for (; i < size; ++i) {
            int digit = HexDigit(line[i]);
            if (digit < 0) NotANumber(line);
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) NotANumber(line);
        }
        // Eight hex digits are the 32 bits of the number, the top one its sign.
        std::int64_t signedValue = static_cast<std::int64_t>(value);
        if (value > 0x7FFFFFFFu) signedValue -= std::int64_t{1} << 32;
        return static_cast<int>(signedValue);
    }

    bool negative = false;
    if (i < size && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    if (i == size) NotANumber(line);
    std::int64_t value = 0;
    for (; i < size; ++i) {
        if (line[i] < '0' || line[i] > '9') NotANumber(line);
        value = value * 10 + (line[i] - '0');
        if (value > std::int64_t{INT_MAX} + 1) NotANumber(line);
    }
    if (negative) value = -value;
    if (value > INT_MAX) NotANumber(line);
    return static_cast<int>(value);
}

std::string IntToStr(int value) { return std::to_string(value); }

}  // namespace records
