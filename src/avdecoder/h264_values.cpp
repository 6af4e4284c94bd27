/*
 * Parses a sequence parameter set only as far as the fields the reference model and the
 * reference-frame count need, and walks extradata to apply each SPS to a running count. parseSps
 * reads fields in bitstream order, skipping the ones it does not keep, and rejects out-of-range
 * values, since every later field would be read from a shifted position. refFramesFromExtradata
 * finds each SPS in an avcC record or a start-code stream and feeds it to refFramesAfter, so the
 * last accepted SPS decides the result.
 */
#include "avdecoder/h264_values.h"

#include <vector>

#include "avdecoder/h264_bit_reader.h"

namespace velk::h264 {

namespace {

constexpr int kNalSps = 7;
constexpr int kMaxRefFrames = 16;

// Only these profiles carry the chroma format, bit depth and scaling fields; for any other the
// parser goes straight to log2_max_frame_num.
bool hasChromaFormat(int profile_idc) {
  switch (profile_idc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: case 144:
      return true;
    default:
      return false;
  }
}

// False when a delta lies outside -128..127, which no valid list holds.
bool skipScalingList(BitReader& r, int size) {
  // Once next reaches 0 no more deltas are read and the rest of the list repeats last; for example
  // last 8 and delta -8 give next 0, ending the reads.
  int last = 8, next = 8;
  for (int j = 0; j < size && !r.failed(); ++j) {
    if (next != 0) {
      int delta = r.se();
      if (delta < -128 || delta > 127) return false;
      next = (last + delta + 256) % 256;
    }
    if (next != 0) last = next;
  }
  return true;
}

}  // namespace

std::optional<SpsRefs> parseSps(const uint8_t* nal, size_t size) {
  if (!nal || size < 2 || (nal[0] & 0x1f) != kNalSps) return std::nullopt;
  std::vector<uint8_t> rbsp = unescapeRbsp(nal + 1, size - 1);
  BitReader r(rbsp);
  SpsRefs sps;
  sps.profile_idc = static_cast<int>(r.bits(8));
  r.bits(8);  // constraint flags and reserved bits
  sps.level_idc = static_cast<int>(r.bits(8));
  const uint32_t sps_id = r.ue();
  if (sps_id > 31) return std::nullopt;
  sps.sps_id = static_cast<int>(sps_id);
  if (hasChromaFormat(sps.profile_idc)) {
    uint32_t chroma_format_idc = r.ue();
    if (chroma_format_idc > 3) return std::nullopt;
    if (chroma_format_idc == 3) sps.separate_colour_plane = r.bit() != 0;
    // The first ue() out of range returns before the second is read.
    if (r.ue() > 6 || r.ue() > 6) return std::nullopt;  // bit depths minus 8
    r.bit();  // qpprime_y_zero_transform_bypass_flag
    if (r.bit()) {  // seq_scaling_matrix_present_flag
      // Eight lists, or twelve when chroma_format_idc is 3; the first six have 16 entries, the
      // rest 64.
      int lists = chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists && !r.failed(); ++i) {
        if (r.bit() && !skipScalingList(r, i < 6 ? 16 : 64)) return std::nullopt;
      }
    }
  }
  const uint32_t log2_max_frame_num_minus4 = r.ue();
  if (log2_max_frame_num_minus4 > 12) return std::nullopt;
  sps.log2_max_frame_num = static_cast<int>(log2_max_frame_num_minus4) + 4;
  uint32_t poc_type = r.ue();
  sps.poc_type = static_cast<int>(poc_type);
  if (poc_type == 0) {
    const uint32_t log2_max_poc_lsb_minus4 = r.ue();
    if (log2_max_poc_lsb_minus4 > 12) return std::nullopt;
    sps.log2_max_poc_lsb = static_cast<int>(log2_max_poc_lsb_minus4) + 4;
  } else if (poc_type == 1) {
    r.bit();  // delta_pic_order_always_zero_flag
    r.se();   // offset_for_non_ref_pic
    r.se();   // offset_for_top_to_bottom_field
    uint32_t cycle = r.ue();
    if (cycle > 255) return std::nullopt;
    for (uint32_t i = 0; i < cycle && !r.failed(); ++i) r.se();
  } else if (poc_type != 2) {
    return std::nullopt;
  }
  uint32_t refs = r.ue();
  // Reader failure is checked once here for every field so far; the fields after it may be
  // missing, and then the SPS is still returned with frame_fields_read false.
  if (r.failed() || refs > kMaxRefFrames) return std::nullopt;
  sps.max_num_ref_frames = static_cast<int>(refs);
  r.bit();  // gaps_in_frame_num_value_allowed_flag
  r.ue();   // pic_width_in_mbs_minus1
  r.ue();   // pic_height_in_map_units_minus1
  sps.frame_mbs_only = r.bit() != 0;
  sps.frame_fields_read = !r.failed();
  return sps;
}

int refFramesAfter(const SpsRefs& sps) {
  // This one combination yields -1, a value no parsed count (0..16) can take.
  if (sps.profile_idc == 77 && sps.level_idc == 32 && sps.max_num_ref_frames >= 5) return -1;
  return sps.max_num_ref_frames;
}

bool isAvcC(const uint8_t* data, size_t size) {
  return data && size >= 7 && data[0] == 1;
}

int refFramesFromExtradata(const uint8_t* data, size_t size, int value) {
  auto apply = [&value](const uint8_t* nal, size_t len) {
    if (auto sps = parseSps(nal, len)) value = refFramesAfter(*sps);
  };
  if (!data || size == 0) return value;
  if (isAvcC(data, size)) {
    // version, profile, compatibility, level, NAL length size, then the SPS count and each SPS
    // as a 16-bit big-endian length and its bytes.
    size_t pos = 5;
    // The low five bits of byte 5 hold the SPS count; pos then points at the first 16-bit length.
    int count = data[pos++] & 0x1f;
    for (int i = 0; i < count; ++i) {
      if (pos + 2 > size) break;
      size_t len = (size_t{data[pos]} << 8) | data[pos + 1];
      pos += 2;
      // Compared as len > size - pos so no sum can overflow; a length running past the end stops
      // the walk, keeping what earlier SPSs set.
      if (len > size - pos) break;
      apply(data + pos, len);
      pos += len;
    }
    return value;
  }
  // Annex B: NAL units after 00 00 01 start codes, each ending where the next code begins.
  size_t i = 0;
  auto nextStart = [&](size_t from) {
    // Returns size when no further start code exists, which ends the outer loop.
    for (size_t k = from; k + 3 <= size; ++k) {
      if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) return k;
    }
    return size;
  };
  i = nextStart(0);
  while (i < size) {
    size_t begin = i + 3;
    size_t next = nextStart(begin);
    size_t end = next;
    while (end > begin && data[end - 1] == 0) --end;  // zero byte of a four-byte start code
    if (end > begin) apply(data + begin, end - begin);
    i = next;
  }
  return value;
}

}  // namespace velk::h264
