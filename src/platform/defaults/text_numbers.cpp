/*
 * Reads the leading integer, real or truth value of a text by hand, so the process locale plays no
 * part. Each reader first calls takeSign, which skips blanks and one optional sign, and then reads
 * only as far as its digits go. The integer readers saturate at their type's limits instead of
 * wrapping. The real reader hands plain decimal text to strtod_l in the C locale.
 */
#include "platform/defaults/text_numbers.h"

#include <cstdlib>
#include <locale.h>
#include <limits>
#include <string>

#include "platform/core/c_locale.h"

namespace velk::platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

// Skips blanks and takes an optional sign; answers whether it was "-".
bool takeSign(std::string_view& s) {
  s = skipBlanks(s);
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return negative;
}

}  // namespace

int64_t longValueOfText(std::string_view text) {
  std::string_view s = text;
  bool negative = takeSign(s);
  uint64_t magnitude = 0;
  // The negative limit is one more than INT64_MAX, because -9223372036854775808 fits in int64_t
  // but its magnitude does not fit as a positive value.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  for (char c : s) {
    if (c < '0' || c > '9') break;
    unsigned digit = static_cast<unsigned>(c - '0');
    // The check comes before the multiply, so magnitude*10+digit never passes limit. For
    // "-9223372036854775808", at the last digit 922337203685477580 equals (limit-8)/10, so the
    // digit is taken, magnitude reaches limit and reads as INT64_MIN; a longer text stops at
    // limit.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min()
                                          : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

int intValueOfText(std::string_view text) {
  int64_t v = longValueOfText(text);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

double doubleValueOfText(std::string_view text) {
  std::string_view s = text;
  bool negative = takeSign(s);
  // Plain decimal forms only: strtod would also take "inf", "nan" and "0x" hexadecimal.
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return 0;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return 0;
  // strtod_l needs a NUL-terminated text, which a string_view does not give.
  std::string copy(s);
  double value = strtod_l(copy.c_str(), nullptr, cLocale());
  return negative ? -value : value;
}

bool boolValueOfText(std::string_view text) {
  std::string_view s = text;
  // The sign is skipped and otherwise ignored, so "-1" and "+t" are true. Leading zeros are
  // skipped too, so "007" reads as true and "000" as false.
  takeSign(s);
  while (!s.empty() && s[0] == '0') s.remove_prefix(1);
  if (s.empty()) return false;
  char c = s[0];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace velk::platform
