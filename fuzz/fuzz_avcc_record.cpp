// Extradata and packets from files, through the hardware decoder path's conversions: the avcC
// record built from each extradata layout, start codes to four-byte lengths, and three-byte NAL
// lengths widened to four. Whatever the input, a record must parse back to the SPS and PPS it
// names and a converted packet must hold exactly the units of the original.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "alllib/avcc_record.h"
#include "avdecoder/h264_nal.h"
#include "avdecoder/h264_values.h"
#include "fuzz_check.h"

namespace {

using velk::h264::NalUnit;


bool sameUnits(const std::vector<NalUnit>& a, const std::vector<NalUnit>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size != b[i].size || std::memcmp(a[i].data, b[i].data, a[i].size) != 0) return false;
  }
  return true;
}

size_t be16(const uint8_t* p) { return size_t(p[0]) << 8 | p[1]; }

void checkRecord(const std::vector<uint8_t>& record) {
  if (record.empty()) return;
  check(record.size() >= 9 && record[0] == 1 && record[4] == 0xFF && record[5] == 0xE1);
  check(velk::vtb::extradataLayout(record.data(), record.size()) ==
        velk::vtb::ExtradataLayout::kAvcC);
  check(velk::h264::avcCNalLengthSize(record.data(), record.size()) == 4);
  const size_t sps_size = be16(&record[6]);
  check(sps_size >= 4 && 8 + sps_size + 1 <= record.size());
  const uint8_t* sps = &record[8];
  check((sps[0] & 0x1f) == velk::h264::kNalSps);
  check(std::memcmp(&record[1], sps + 1, 3) == 0);
  size_t pos = 8 + sps_size;
  const uint8_t pps_count = record[pos++];
  check(pps_count <= 1);
  if (pps_count == 1) {
    check(record.size() - pos >= 2);
    const size_t pps_size = be16(&record[pos]);
    pos += 2;
    check(pps_size == record.size() - pos);
    check(pps_size > 0 && (record[pos] & 0x1f) == velk::h264::kNalPps);
  } else {
    check(pos == record.size());
  }
  // The reference-frame count read through the record is the SPS's own.
  auto parsed = velk::h264::parseSps(sps, sps_size);
  const int expected = parsed ? velk::h264::refFramesAfter(*parsed) : 99;
  check(velk::h264::refFramesFromExtradata(record.data(), record.size(), 99) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto layout = velk::vtb::extradataLayout(data, size);
  if (size >= 1 && data[0] == 1) check(layout == velk::vtb::ExtradataLayout::kAvcC);
  if (layout == velk::vtb::ExtradataLayout::kStartCodes)
    check(velk::h264::startsWithStartCode(data, size));

  for (auto as : {velk::vtb::ExtradataLayout::kAvcC, velk::vtb::ExtradataLayout::kStartCodes,
                  velk::vtb::ExtradataLayout::kLengthPrefixed}) {
    std::vector<uint8_t> record = velk::vtb::buildAvcC(data, size, as);
    if (as == velk::vtb::ExtradataLayout::kAvcC) check(record.empty());
    checkRecord(record);
  }

  const std::vector<uint8_t> converted = velk::vtb::startCodesToLengthPrefixed(data, size);
  std::vector<NalUnit> from_start_codes;
  if (!converted.empty()) {
    check(velk::h264::splitLengthPrefixed(converted.data(), converted.size(), 4,
                                          &from_start_codes));
  }
  check(sameUnits(from_start_codes, velk::h264::splitAnnexB(data, size)));

  std::vector<uint8_t> widened;
  std::vector<NalUnit> three_byte;
  const bool fits = velk::h264::splitLengthPrefixed(data, size, 3, &three_byte);
  check(velk::vtb::widenNalLengths(data, size, &widened) == fits);
  if (fits) {
    std::vector<NalUnit> four_byte;
    if (!widened.empty())
      check(velk::h264::splitLengthPrefixed(widened.data(), widened.size(), 4, &four_byte));
    check(sameUnits(four_byte, three_byte));
  }
  return 0;
}
