// Bit-level reading of H.264 RBSPs: the emulation-prevention bytes removed, then bits read MSB
// first with exp-Golomb codes. Shared by the parameter-set and slice-header readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk::h264 {

// The RBSP of a NAL payload: every 0x03 that follows two zero bytes is removed.
inline std::vector<uint8_t> unescapeRbsp(const uint8_t* data, size_t size) {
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

}  // namespace velk::h264
