// Numbers read from text the way the platform's string classes read them: leading blanks
// skipped, an optional sign, then as many digits as there are; no number gives 0. Always in the
// "C" locale (the decimal mark is "."), whatever the process locale is.
#pragma once

#include <cstdint>
#include <string_view>

namespace velk::platform {

// "45" -> 45, " -7x" -> -7, "abc" -> 0; saturates at the limits of int.
int intValueOfText(std::string_view text);
int64_t longValueOfText(std::string_view text);
// "1.500000" -> 1.5, "6.1.3" -> 6.1, "x" -> 0.
double doubleValueOfText(std::string_view text);
// True when the first character after blanks, a sign and leading zeros is one of "YyTt1-9".
bool boolValueOfText(std::string_view text);

}  // namespace velk::platform
