/*
 * Reads only the first two fields of a slice header to classify a packet's first slice.
 * parseSliceStart unescapes a short prefix and reads two Exp-Golomb values, firstSliceOfPacket
 * splits the packet and hands over its first slice unit, and packetIsNonReferenceB tests that
 * result.
 */
#include "avdecoder/h264_slice.h"

#include <algorithm>
#include <vector>

#include "avdecoder/h264_bit_reader.h"
#include "avdecoder/h264_nal.h"

namespace velk::h264 {

namespace {

// first_mb_in_slice and slice_type fit well inside this many payload bytes.
constexpr size_t kSliceStartBytes = 16;
constexpr uint32_t kMaxSliceType = 9;
constexpr int kSliceTypeB = 1;

}  // namespace

std::optional<SliceStart> parseSliceStart(const uint8_t* nal, size_t size) {
  if (!nal || size < 2) return std::nullopt;
  const int type = nal[0] & 0x1f;
  if (type != kNalSlice && type != kNalIdrSlice) return std::nullopt;
  // Only the first 16 payload bytes are unescaped and copied; a prefix cut too short shows up as
  // r.failed().
  std::vector<uint8_t> rbsp = unescapeRbsp(nal + 1, std::min(size - 1, kSliceStartBytes));
  BitReader r(rbsp);
  r.ue();  // first_mb_in_slice
  uint32_t slice_type = r.ue();
  if (r.failed() || slice_type > kMaxSliceType) return std::nullopt;
  // Slice types 5..9 fold onto 0..4, so 6 gives 1 (B); nal_ref_idc is bits 5-6 of the header byte.
  return SliceStart{(nal[0] >> 5) & 3, static_cast<int>(slice_type % 5)};
}

std::optional<SliceStart> firstSliceOfPacket(const uint8_t* data, size_t size,
                                             int nal_length_size) {
  std::vector<NalUnit> units;
  if (nal_length_size == 0) {
    units = splitAnnexB(data, size);
  } else {
    splitLengthPrefixed(data, size, nal_length_size, &units);  // the units before a fault count
  }
  // Only the first slice unit is read: a packet whose first slice fails to parse is empty even if
  // a later slice is readable.
  for (const NalUnit& u : units) {
    if (u.type() == kNalSlice || u.type() == kNalIdrSlice) return parseSliceStart(u.data, u.size);
  }
  return std::nullopt;
}

bool packetIsNonReferenceB(const uint8_t* data, size_t size, int nal_length_size) {
  auto slice = firstSliceOfPacket(data, size, nal_length_size);
  return slice && slice->nal_ref_idc == 0 && slice->slice_type == kSliceTypeB;
}

}  // namespace velk::h264
