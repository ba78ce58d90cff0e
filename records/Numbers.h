#pragma once
#include <string>

namespace records {

// A line of the save data read as a number: leading spaces, then a decimal number with
// an optional sign, or a hexadecimal one after "$", "x", "X", "0x" or "0X" (32 bits,
// from 80000000 on read as negative). Throws Exception for anything else.
int StrToInt(const std::string& line);

// A number as the save data writes it: plain decimal.
std::string IntToStr(int value);

}  // namespace records
