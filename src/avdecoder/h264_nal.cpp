#include "avdecoder/h264_nal.h"

namespace velk::h264 {

namespace {

// Index of the next 00 00 01 at or after `from`; size when there is none.
size_t nextStartCode(const uint8_t* data, size_t size, size_t from) {
  for (size_t k = from; k + 3 <= size; ++k) {
    if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) return k;
  }
  return size;
}

}  // namespace

bool startsWithStartCode(const uint8_t* data, size_t size) {
  if (!data) return false;
  if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
  return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

std::vector<NalUnit> splitAnnexB(const uint8_t* data, size_t size) {
  std::vector<NalUnit> units;
  if (!data) return units;
  size_t i = nextStartCode(data, size, 0);
  while (i < size) {
    size_t begin = i + 3;
    size_t next = nextStartCode(data, size, begin);
    size_t end = next;
    // A NAL unit never ends in a zero byte: trailing zeros belong to the next four-byte start
    // code or are padding.
    while (end > begin && data[end - 1] == 0) --end;
    if (end > begin) units.push_back(NalUnit{data + begin, end - begin});
    i = next;
  }
  return units;
}

bool splitLengthPrefixed(const uint8_t* data, size_t size, int length_size,
                         std::vector<NalUnit>* out) {
  if (!data || !out || length_size < 1 || length_size > 4) return false;
  const auto prefix = static_cast<size_t>(length_size);
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < prefix) return false;
    size_t len = 0;
    for (size_t k = 0; k < prefix; ++k) len = (len << 8) | data[pos + k];
    pos += prefix;
    if (len > size - pos) return false;
    if (len > 0) out->push_back(NalUnit{data + pos, len});
    pos += len;
  }
  return true;
}

int avcCNalLengthSize(const uint8_t* extradata, size_t size) {
  if (!extradata || size < 7 || extradata[0] != 1) return 0;
  int n = (extradata[4] & 3) + 1;
  return n == 3 ? 0 : n;
}

}  // namespace velk::h264
