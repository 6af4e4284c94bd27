// Splitting H.264 data into NAL units, in the two layouts it comes in: start-code streams
// (Annex B, as in transport streams) and NAL units each preceded by a big-endian length (as in
// MP4). The data comes from files, so every length is checked against the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk::h264 {

constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

// One NAL unit inside a caller's buffer, header byte included.
struct NalUnit {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int type() const { return size > 0 ? data[0] & 0x1f : -1; }
};

// Whether data begins with a start code (00 00 01 or 00 00 00 01).
bool startsWithStartCode(const uint8_t* data, size_t size);

// The NAL units between 00 00 01 start codes; the zero byte of a four-byte start code is not
// part of the unit before it. Units of no bytes are left out. Bytes before the first start code
// are not a unit.
std::vector<NalUnit> splitAnnexB(const uint8_t* data, size_t size);

// The NAL units of length-prefixed data (length_size 1 to 4 bytes). False, with *out holding the
// units before the fault, when a length prefix is cut off or a length runs past the data.
bool splitLengthPrefixed(const uint8_t* data, size_t size, int length_size,
                         std::vector<NalUnit>* out);

// The NAL length size (1, 2 or 4) that an avcC record (first byte 1, at least 7 bytes)
// announces; 0 for anything else, and for the 3-byte size that the format does not allow.
int avcCNalLengthSize(const uint8_t* extradata, size_t size);

}  // namespace velk::h264
