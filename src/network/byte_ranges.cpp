/*
 * Turns an HTTP Range value into inclusive byte ranges. parseByteRanges checks the "bytes" unit
 * and cuts the rest at commas. parseSpec parses each piece and clamps it against the file size.
 * The whole value is rejected if one piece fails or two ranges overlap.
 */
#include "network/byte_ranges.h"

#include <algorithm>
#include <limits>

#include "network/http_head.h"

namespace velk {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only; nothing on overflow.
std::optional<uint64_t> parseNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = uint64_t(c - '0');
    // value*10+digit fits only while value <= (max-digit)/10, so a 21-digit number returns nothing
    // instead of wrapping.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<ByteRange> parseSpec(std::string_view spec, uint64_t size) {
  spec = trimBlanks(spec);
  // An empty file has no byte any spec could name, so every Range value on it fails.
  if (size == 0) return std::nullopt;
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) {
    auto at = parseNumber(spec);
    if (!at || *at >= size) return std::nullopt;
    return ByteRange{*at, *at};
  }
  std::string_view left = spec.substr(0, dash);
  std::string_view right = spec.substr(dash + 1);
  if (left.empty()) {
    auto count = parseNumber(right);
    if (!count || *count == 0 || *count > size) return std::nullopt;
    // Suffix form: with size 1000, "-100" gives 900..999, while "-1001" is refused rather than
    // clamped.
    return ByteRange{size - *count, size - 1};
  }
  auto first = parseNumber(left);
  if (!first || *first >= size) return std::nullopt;
  if (right.empty()) return ByteRange{*first, size - 1};
  auto last = parseNumber(right);
  if (!last || *last < *first) return std::nullopt;
  // An end past the file is clamped: with size 1000, "500-5000" gives 500..999.
  return ByteRange{*first, std::min(*last, size - 1)};
}

}  // namespace

std::optional<std::vector<ByteRange>> parseByteRanges(std::string_view value, uint64_t file_size) {
  size_t eq = value.find('=');
  if (eq == std::string_view::npos || !equalsIgnoringCase(trimBlanks(value.substr(0, eq)), "bytes"))
    return std::nullopt;
  std::vector<ByteRange> ranges;
  std::string_view specs = value.substr(eq + 1);
  for (;;) {
    size_t comma = specs.find(',');
    auto range = parseSpec(specs.substr(0, comma), file_size);
    if (!range) return std::nullopt;
    for (const ByteRange& other : ranges)
      if (range->first <= other.last && other.first <= range->last) return std::nullopt;
    ranges.push_back(*range);
    // For the last spec comma was npos, and substr(0, npos) already took the rest.
    if (comma == std::string_view::npos) break;
    specs.remove_prefix(comma + 1);
  }
  return ranges;
}

}  // namespace velk
