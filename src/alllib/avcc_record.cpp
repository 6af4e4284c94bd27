/*
 * Turns H.264 codec extradata into a configuration record, and rewrites packets as NAL units with
 * four-byte big-endian lengths. extradataLayout picks a layout from the first bytes. buildAvcC
 * then splits the extradata by that layout through the h264 helpers and keeps the last usable SPS
 * and PPS. The two packet functions write each unit again behind a four-byte length.
 */
#include "alllib/avcc_record.h"

#include "avdecoder/h264_nal.h"

namespace velk::vtb {

namespace {

// Appends the low `bytes` bytes of value, most significant first: value 0x0123 with bytes 2
// appends 01 23.
void putBe(std::vector<uint8_t>& out, size_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.push_back(uint8_t(value >> (8 * k)));
}

constexpr size_t kMaxParameterSetBytes = 0xFFFF;  // a 16-bit length in the record

}  // namespace

ExtradataLayout extradataLayout(const uint8_t* data, size_t size) {
  if (size >= 1 && data[0] == 1) return ExtradataLayout::kAvcC;
  if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
    return ExtradataLayout::kStartCodes;
  }
  // Anything that is neither a record nor starts with a four-byte start code, empty data included,
  // is treated as length-prefixed.
  return ExtradataLayout::kLengthPrefixed;
}

std::vector<uint8_t> buildAvcC(const uint8_t* data, size_t size, ExtradataLayout layout) {
  std::vector<h264::NalUnit> units;
  if (layout == ExtradataLayout::kStartCodes) {
    units = h264::splitAnnexB(data, size);
  } else if (layout == ExtradataLayout::kLengthPrefixed) {
    h264::splitLengthPrefixed(data, size, 4, &units);  // the units before a bad length count
  }
  const h264::NalUnit* sps = nullptr;
  const h264::NalUnit* pps = nullptr;
  for (const h264::NalUnit& u : units) {
    // The SPS needs at least 4 bytes so that data[1] to data[3] exist: they are copied into the
    // record as the profile, compatibility and level bytes. A later unit of either kind replaces
    // an earlier one.
    if (u.type() == h264::kNalSps && u.size >= 4 && u.size <= kMaxParameterSetBytes) sps = &u;
    if (u.type() == h264::kNalPps && u.size <= kMaxParameterSetBytes) pps = &u;
  }
  std::vector<uint8_t> record;
  if (!sps) return record;
  record = {1, sps->data[1], sps->data[2], sps->data[3], 0xFF, 0xE1};
  putBe(record, sps->size, 2);
  record.insert(record.end(), sps->data, sps->data + sps->size);
  record.push_back(pps ? 1 : 0);
  if (pps) {
    putBe(record, pps->size, 2);
    record.insert(record.end(), pps->data, pps->data + pps->size);
  }
  return record;
}

std::vector<uint8_t> startCodesToLengthPrefixed(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + 16);
  for (const h264::NalUnit& u : h264::splitAnnexB(data, size)) {
    putBe(out, u.size, 4);
    out.insert(out.end(), u.data, u.data + u.size);
  }
  return out;
}

bool widenNalLengths(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  std::vector<h264::NalUnit> units;
  if (!h264::splitLengthPrefixed(data, size, 3, &units)) return false;
  out->clear();
  out->reserve(size + units.size());
  for (const h264::NalUnit& u : units) {
    putBe(*out, u.size, 4);
    out->insert(out->end(), u.data, u.data + u.size);
  }
  return true;
}

}  // namespace velk::vtb
