// The H.264 decoder configuration record ('avcC' atom) and the length-prefixed NAL unit layout
// of the samples it describes. Both come from files, so every length is checked against the
// bytes that are actually there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk::platform::vt {

struct AvcDecoderConfig {
  uint8_t profile = 0;
  uint8_t compatibility = 0;
  uint8_t level = 0;
  int nal_length_size = 0;  // 1, 2 or 4 bytes before each NAL unit of a sample
  std::vector<std::vector<uint8_t>> sps;  // sequence parameter sets, NAL header byte included
  std::vector<std::vector<uint8_t>> pps;  // picture parameter sets, NAL header byte included
};

// Parses a configuration record. False when it is malformed: version not 1, a length size of 3
// bytes (not allowed by the format), no sequence parameter set, a parameter set that is empty,
// of the wrong NAL unit type or longer than the bytes left, or a record cut off before its
// picture parameter set count. Bytes after the last picture parameter set are ignored.
bool parseAvcDecoderConfig(const uint8_t* data, size_t size, AvcDecoderConfig* out);

// True when data is a whole number of NAL units, each preceded by a big-endian length of
// nal_length_size bytes that fits in the bytes left. Empty NAL units are allowed; empty data
// is not.
bool nalUnitLengthsValid(const uint8_t* data, size_t size, int nal_length_size);

// True when data (valid by nalUnitLengthsValid) holds a coded slice (NAL unit types 1 to 5).
bool containsSlice(const uint8_t* data, size_t size, int nal_length_size);

}  // namespace velk::platform::vt
