// Range header values of file requests. The first eight bytes give a file size (besides a few
// fixed ones); the rest is the header's value. Accepted ranges must lie in the file, in the order
// and number of the specs, without overlaps; written back as "bytes=first-last,..." they must read
// the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "network/byte_ranges.h"

namespace {

using velk::fuzz::check;

void checkRanges(std::string_view value, uint64_t file_size) {
  auto ranges = velk::parseByteRanges(value, file_size);
  if (!ranges) return;
  check(file_size > 0 && !ranges->empty());
  const size_t eq = value.find('=');
  check(eq != std::string_view::npos);
  size_t specs = 1;
  for (char c : value.substr(eq + 1)) specs += c == ',';
  check(ranges->size() == specs);
  std::string written = "bytes=";
  for (size_t i = 0; i < ranges->size(); ++i) {
    const velk::ByteRange& r = (*ranges)[i];
    check(r.first <= r.last && r.last < file_size && r.length() >= 1);
    for (size_t j = 0; j < i; ++j)
      check(r.last < (*ranges)[j].first || (*ranges)[j].last < r.first);
    written += std::to_string(r.first) + "-" + std::to_string(r.last) + (i + 1 < specs ? "," : "");
  }
  check(velk::parseByteRanges(written, file_size) == ranges);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  if (size < 8) return 0;
  uint64_t chosen_size = 0;
  std::memcpy(&chosen_size, data, 8);
  const std::string_view value(reinterpret_cast<const char*>(data) + 8, size - 8);
  for (uint64_t file_size :
       {uint64_t(0), uint64_t(1), uint64_t(1000), uint64_t(1) << 40, ~uint64_t(0), chosen_size})
    checkRanges(value, file_size);
  return 0;
}
