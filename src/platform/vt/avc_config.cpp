/*
 * Parses the H.264 configuration record and walks length-prefixed NAL units, each read bounded by
 * the bytes left. Reader is a cursor whose reads fail instead of overrunning;
 * parseAvcDecoderConfig takes the record's fields in order through it, and forEachNalUnit
 * underlies both sample checks.
 */
#include "platform/vt/avc_config.h"

namespace velk::platform::vt {
namespace {

// NAL unit types, read from the low five bits of a unit's header byte.
constexpr uint8_t kNalTypeSps = 7;
constexpr uint8_t kNalTypePps = 8;

// A forward reader that refuses to read past the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  size_t left() const { return left_; }
  // On failure the position does not move.
  bool byte(uint8_t* out) {
    if (left_ < 1) return false;
    *out = *data_++;
    --left_;
    return true;
  }
  bool bytes(size_t n, std::vector<uint8_t>* out) {
    if (left_ < n) return false;
    out->assign(data_, data_ + n);
    data_ += n;
    left_ -= n;
    return true;
  }
  // Big-endian: bytes 0x01 0x2C give 300.
  bool be16(size_t* out) {
    uint8_t hi, lo;
    if (!byte(&hi) || !byte(&lo)) return false;
    *out = (size_t(hi) << 8) | lo;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

bool readParameterSets(Reader& r, size_t count, uint8_t nal_type,
                       std::vector<std::vector<uint8_t>>* out) {
  for (size_t i = 0; i < count; ++i) {
    size_t length;
    std::vector<uint8_t> nal;
    // The zero-length check comes before nal[0] is read, so a unit always has a header byte;
    // header 0x67 masks to type 7.
    if (!r.be16(&length) || length == 0 || !r.bytes(length, &nal)) return false;
    if ((nal[0] & 0x1f) != nal_type) return false;
    out->push_back(std::move(nal));
  }
  return true;
}

}  // namespace

bool parseAvcDecoderConfig(const uint8_t* data, size_t size, AvcDecoderConfig* out) {
  if (!data || !out) return false;
  Reader r(data, size);
  AvcDecoderConfig config;
  uint8_t version, length_byte, sps_byte, pps_count;
  if (!r.byte(&version) || version != 1) return false;
  if (!r.byte(&config.profile) || !r.byte(&config.compatibility) || !r.byte(&config.level))
    return false;
  if (!r.byte(&length_byte)) return false;
  // Low two bits plus one: 0xFF gives 4, 0xFC gives 1, bits 10 give 3, which is rejected.
  config.nal_length_size = (length_byte & 0x03) + 1;
  if (config.nal_length_size == 3) return false;
  if (!r.byte(&sps_byte)) return false;
  // Only the low five bits count sets; the high bits are ignored. No sequence set is an error,
  // while the picture set count may be 0.
  const size_t sps_count = sps_byte & 0x1f;
  if (sps_count == 0 || !readParameterSets(r, sps_count, kNalTypeSps, &config.sps)) return false;
  if (!r.byte(&pps_count) || !readParameterSets(r, pps_count, kNalTypePps, &config.pps))
    return false;
  *out = std::move(config);
  return true;
}

namespace {

// Calls visit(unit, length) for each NAL unit; false when a length prefix is cut off or a
// length runs past the data.
template <typename Visit>
bool forEachNalUnit(const uint8_t* data, size_t size, int nal_length_size, Visit visit) {
  if (!data || size == 0) return false;
  if (nal_length_size != 1 && nal_length_size != 2 && nal_length_size != 4) return false;
  const size_t prefix = size_t(nal_length_size);
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < prefix) return false;
    // 64 bits so a 4-byte length cannot overflow before the comparison. Example with a 1-byte
    // prefix: {2, a, b} is one unit of 2 bytes; {3, a} fails as 3 exceeds the 1 byte left.
    uint64_t length = 0;
    for (size_t i = 0; i < prefix; ++i) length = (length << 8) | data[pos + i];
    pos += prefix;
    if (length > size - pos) return false;
    visit(data + pos, size_t(length));
    pos += size_t(length);
  }
  return true;
}

}  // namespace

bool nalUnitLengthsValid(const uint8_t* data, size_t size, int nal_length_size) {
  return forEachNalUnit(data, size, nal_length_size, [](const uint8_t*, size_t) {});
}

bool containsSlice(const uint8_t* data, size_t size, int nal_length_size) {
  bool slice = false;
  // The walk's result is ignored: on bad data, units before the broken prefix still count. An
  // empty unit reads as type 0.
  forEachNalUnit(data, size, nal_length_size, [&](const uint8_t* unit, size_t length) {
    const int type = length > 0 ? unit[0] & 0x1f : 0;
    slice = slice || (type >= 1 && type <= 5);
  });
  return slice;
}

}  // namespace velk::platform::vt
