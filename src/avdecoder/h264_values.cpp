#include "avdecoder/h264_values.h"

#include <vector>

namespace velk::h264 {

namespace {

constexpr int kNalSps = 7;
constexpr int kMaxRefFrames = 16;

// Reads bits MSB first from an RBSP; any read past the end marks the reader failed.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool failed() const { return failed_; }

  uint32_t bit() {
    if (pos_ >= bytes_.size() * 8) {
      failed_ = true;
      return 0;
    }
    uint32_t b = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return b;
  }

  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }

  // Unsigned exp-Golomb code; codes longer than 32 bits fail.
  uint32_t ue() {
    int zeros = 0;
    while (!failed_ && bit() == 0) {
      if (++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    if (failed_) return 0;
    uint64_t v = (uint64_t{1} << zeros) - 1 + bits(zeros);
    if (v > UINT32_MAX) {
      failed_ = true;
      return 0;
    }
    return static_cast<uint32_t>(v);
  }

  int32_t se() {
    uint32_t k = ue();
    int64_t v = (k & 1) ? (int64_t{k} + 1) / 2 : -(int64_t{k} / 2);
    return static_cast<int32_t>(v);
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// The RBSP of a NAL payload: every 0x03 that follows two zero bytes is removed.
std::vector<uint8_t> unescape(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

bool hasChromaFormat(int profile_idc) {
  switch (profile_idc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: case 144:
      return true;
    default:
      return false;
  }
}

void skipScalingList(BitReader& r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && !r.failed(); ++j) {
    if (next != 0) {
      int delta = r.se();
      next = (last + delta + 256) % 256;
    }
    if (next != 0) last = next;
  }
}

}  // namespace

std::optional<SpsRefs> parseSps(const uint8_t* nal, size_t size) {
  if (!nal || size < 2 || (nal[0] & 0x1f) != kNalSps) return std::nullopt;
  std::vector<uint8_t> rbsp = unescape(nal + 1, size - 1);
  BitReader r(rbsp);
  SpsRefs sps;
  sps.profile_idc = static_cast<int>(r.bits(8));
  r.bits(8);  // constraint flags and reserved bits
  sps.level_idc = static_cast<int>(r.bits(8));
  if (r.ue() > 31) return std::nullopt;  // seq_parameter_set_id
  if (hasChromaFormat(sps.profile_idc)) {
    uint32_t chroma_format_idc = r.ue();
    if (chroma_format_idc > 3) return std::nullopt;
    if (chroma_format_idc == 3) r.bit();  // separate_colour_plane_flag
    if (r.ue() > 6 || r.ue() > 6) return std::nullopt;  // bit depths minus 8
    r.bit();  // qpprime_y_zero_transform_bypass_flag
    if (r.bit()) {  // seq_scaling_matrix_present_flag
      int lists = chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists && !r.failed(); ++i) {
        if (r.bit()) skipScalingList(r, i < 6 ? 16 : 64);
      }
    }
  }
  if (r.ue() > 12) return std::nullopt;  // log2_max_frame_num_minus4
  uint32_t poc_type = r.ue();
  if (poc_type == 0) {
    if (r.ue() > 12) return std::nullopt;  // log2_max_pic_order_cnt_lsb_minus4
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
  if (r.failed() || refs > kMaxRefFrames) return std::nullopt;
  sps.max_num_ref_frames = static_cast<int>(refs);
  return sps;
}

int refFramesAfter(const SpsRefs& sps) {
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
    int count = data[pos++] & 0x1f;
    for (int i = 0; i < count; ++i) {
      if (pos + 2 > size) break;
      size_t len = (size_t{data[pos]} << 8) | data[pos + 1];
      pos += 2;
      if (len > size - pos) break;
      apply(data + pos, len);
      pos += len;
    }
    return value;
  }
  // Annex B: NAL units after 00 00 01 start codes, each ending where the next code begins.
  size_t i = 0;
  auto nextStart = [&](size_t from) {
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
