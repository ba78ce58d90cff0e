/*
 * Pins down which lines StrToInt reads as numbers, how it refuses the rest, and that IntToStr
 * writes text StrToInt reads back. Two parameterised suites supply the accepted and refused lines.
 * Refusals go through Outcome, which yields the thrown message or kNoException, so the exact
 * wording is compared.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Support.h"
#include "forms/Exception.h"
#include "records/Numbers.h"

namespace {

using namespace records;

using records_test::kNoException;
using records_test::Outcome;

struct ValidNumber {
    const char* line;
    int value;
};

// gtest finds this by argument-dependent lookup, so it must stay in ValidNumber's namespace;
// otherwise a failing case prints as raw bytes.
void PrintTo(const ValidNumber& c, std::ostream* os) { *os << '"' << c.line << "\" = " << c.value; }

class StrToIntValid : public testing::TestWithParam<ValidNumber> {};

TEST_P(StrToIntValid, ReadsTheValueOfEachDecimalAndHexForm) {
    EXPECT_EQ(StrToInt(GetParam().line), GetParam().value) << GetParam().line;
}

// Decimals must fit an int, but hex is taken as a 32-bit pattern: xFFFFFFFF gives -1 and $80000000
// gives INT_MIN. Leading zeros don't count towards overflow, so 29 digits can still mean 12.
INSTANTIATE_TEST_SUITE_P(
    Lines, StrToIntValid,
    testing::Values(ValidNumber{"7", 7}, ValidNumber{" 7", 7}, ValidNumber{"   42", 42}, ValidNumber{"+5", 5},
                    ValidNumber{"-5", -5}, ValidNumber{"-0", 0}, ValidNumber{"0", 0}, ValidNumber{"0010", 10},
                    ValidNumber{"00000000000000000000000000012", 12}, ValidNumber{"2147483647", INT_MAX},
                    ValidNumber{"-2147483648", INT_MIN}, ValidNumber{"$1F", 31}, ValidNumber{"$1f", 31},
                    ValidNumber{"x1F", 31}, ValidNumber{"X1f", 31}, ValidNumber{"0x1F", 31}, ValidNumber{"0X1F", 31},
                    ValidNumber{" $10", 16}, ValidNumber{"0x0", 0}, ValidNumber{"$0000000000FF", 255},
                    ValidNumber{"0x7FFFFFFF", INT_MAX}, ValidNumber{"$80000000", INT_MIN}, ValidNumber{"xFFFFFFFF", -1},
                    ValidNumber{"0xfffffffe", -2}));

class StrToIntInvalid : public testing::TestWithParam<const char*> {};

TEST_P(StrToIntInvalid, IsRefusedNamingTheWholeLine) {
    const std::string line = GetParam();
    EXPECT_EQ(Outcome([&] { StrToInt(line); }), "'" + line + "' is not a valid integer value");
}

// Only leading spaces are skipped, not tabs or line ends, and nothing may trail. A sign goes with
// decimals only, so "-$1" fails; "$100000000" needs a 33rd bit.
INSTANTIATE_TEST_SUITE_P(Lines, StrToIntInvalid,
                         testing::Values("", "   ", "-", "+", "$", "x", "- 5", "+ 5", "7 ", "7\t", "\t7", "7x",
                                         "2147483648", "-2147483649", "99999999999999999999", "-99999999999999999999",
                                         "$100000000", "$FFFFFFFFF", "0x00000000000000000000000000G", "+$1F", "-$1",
                                         "-0x1", "+x1", "abc", "0x", "0X", "00x1", "0x 1", "$ 1", "1e3", "1.5", "$1G",
                                         "--1", "\r\n7"));

TEST(StrToInt, MessageBytesKeepTheLineAsItIs) {
    // A CP932 line and a "%s" in it come back untouched inside the message.
    EXPECT_EQ(Outcome([] { StrToInt("\x82\xca\x82\xe0 %s"); }),
              "\x27\x82\xca\x82\xe0\x20\x25\x73\x27 is not a valid integer value");
    EXPECT_EQ(Outcome([] { StrToInt("12"); }), kNoException);
}

TEST(IntToStr, PlainDecimalThatReadsBack) {
    // INT_MIN matters here: its magnitude, 2147483648, doesn't fit in an int, so negating before
    // formatting would overflow.
    const struct {
        int value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {-1, "-1"}, {-305, "-305"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IntToStr(c.value), c.text);
        EXPECT_EQ(StrToInt(IntToStr(c.value)), c.value);
    }
}

}  // namespace
