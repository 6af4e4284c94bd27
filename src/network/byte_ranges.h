// The Range header of a file request: "bytes=" and specs separated by ",".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velk {

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
  uint64_t length() const { return last - first + 1; }
  bool operator==(const ByteRange&) const = default;
};

// The ranges of a Range value for a file of file_size bytes, in the order requested; nothing when
// the value is invalid (bad syntax, numbers that overflow, a start at or past the end) or two
// ranges overlap, in which case the whole file is sent.
//   "a-b" (b >= a; b past the end is taken as the last byte), "a-" (to the end),
//   "-n" (the last n bytes, 1 <= n <= size), "a" (that one byte).
std::optional<std::vector<ByteRange>> parseByteRanges(std::string_view value, uint64_t file_size);

}  // namespace velk
