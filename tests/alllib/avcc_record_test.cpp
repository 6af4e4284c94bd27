// Building the configuration record from extradata in its three layouts and converting packets,
// with NAL lengths that do not fit the data.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "alllib/avcc_record.h"
#include "platform/vt/avc_config.h"

namespace velk::vtb {
namespace {

using Bytes = std::vector<uint8_t>;

// Two different SPS units and two different PPS units, so a case can tell which ones the builder
// kept.
const Bytes kSpsA = {0x67, 0x64, 0x00, 0x1E, 0xAC, 0xD9};
const Bytes kSpsB = {0x67, 0x4D, 0x40, 0x20, 0x96, 0x54};
const Bytes kPpsA = {0x68, 0xEB, 0xE3, 0xCB};
const Bytes kPpsB = {0x68, 0xEE, 0x3C, 0x80};

Bytes startCodes(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// Writes each unit after its size in `size` big-endian bytes, high byte first. For example, the
// six-byte kSpsA with size 4 gives 00 00 00 06.
Bytes lengths(const std::vector<Bytes>& units, int size = 4) {
  Bytes out;
  for (const Bytes& u : units) {
    for (int k = size - 1; k >= 0; --k) out.push_back(uint8_t(u.size() >> (8 * k)));
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// The fixed bytes come first, then the SPS's bytes 1 to 3, then one-byte sizes after a zero byte,
// so this helper fits only units under 256 bytes. The PPS count byte is 0 when there is no PPS.
Bytes expectedRecord(const Bytes& sps, const Bytes* pps) {
  Bytes r;
  r.reserve(8 + sps.size() + 3 + (pps ? pps->size() : 0));
  r.assign({1, sps[1], sps[2], sps[3], 0xFF, 0xE1, 0, uint8_t(sps.size())});
  r.insert(r.end(), sps.begin(), sps.end());
  r.push_back(pps ? 1 : 0);
  if (pps) {
    r.insert(r.end(), {0, uint8_t(pps->size())});
    r.insert(r.end(), pps->begin(), pps->end());
  }
  return r;
}

TEST(AvcCRecordTest, BuiltFromStartCodesAndLengthPrefixedExtradata) {
  struct Case {
    Bytes extradata;
    ExtradataLayout layout;
    Bytes expected;
    const char* why;
  };
  const Case cases[] = {
      {startCodes({kSpsA, kPpsA}), ExtradataLayout::kStartCodes, expectedRecord(kSpsA, &kPpsA),
       "start codes"},
      {lengths({kSpsA, kPpsA}), ExtradataLayout::kLengthPrefixed, expectedRecord(kSpsA, &kPpsA),
       "four-byte lengths"},
      {startCodes({kSpsA, kPpsA, kSpsB, kPpsB}), ExtradataLayout::kStartCodes,
       expectedRecord(kSpsB, &kPpsB), "the last SPS and PPS win"},
      {startCodes({kSpsA}), ExtradataLayout::kStartCodes, expectedRecord(kSpsA, nullptr),
       "no PPS: a count of 0"},
      {startCodes({kPpsA}), ExtradataLayout::kStartCodes, {}, "no SPS"},
      {startCodes({{0x67, 0x64}, kPpsA}), ExtradataLayout::kStartCodes, {}, "SPS too short"},
  };
  // Each case also checks layout detection, and the cases that must fail expect an empty record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(extradataLayout(c.extradata.data(), c.extradata.size()), c.layout);
    Bytes got = buildAvcC(c.extradata.data(), c.extradata.size(), c.layout);
    EXPECT_EQ(got, c.expected);
    // An empty result has nothing to parse, so the platform parser check runs only on built
    // records.
    if (got.empty()) continue;
    // The record is whole: the platform's parser takes it, picture parameter set count included.
    platform::vt::AvcDecoderConfig config;
    EXPECT_TRUE(platform::vt::parseAvcDecoderConfig(got.data(), got.size(), &config));
  }
}

TEST(AvcCRecordTest, LengthRunningPastTheExtradataEndsTheWalk) {
  Bytes data = lengths({kSpsA, kPpsA});
  // The index is kSpsA.size() + 7, here 13, which is the low byte of the PPS's four-byte length at
  // bytes 10 to 13. At 0x7F (127) it overruns the data, so the walk stops with the SPS kept and no
  // PPS.
  data[3 + 1 + kSpsA.size() + 3] = 0x7F;  // the PPS length now runs far past the end
  EXPECT_EQ(buildAvcC(data.data(), data.size(), ExtradataLayout::kLengthPrefixed),
            expectedRecord(kSpsA, nullptr));
  // The first length is far beyond the data, so nothing after it is reached, no SPS is found and
  // the record is empty.
  Bytes huge = {0xFF, 0xFF, 0xFF, 0xF0};
  Bytes rest = lengths({kSpsA, kPpsA});
  huge.insert(huge.end(), rest.begin(), rest.end());
  EXPECT_TRUE(buildAvcC(huge.data(), huge.size(), ExtradataLayout::kLengthPrefixed).empty());
}

TEST(AvcCRecordTest, PacketConversions) {
  const Bytes slice1 = {0x65, 0x88, 0x84, 0x80}, slice2 = {0x41, 0x9A, 0x02};
  EXPECT_EQ(startCodesToLengthPrefixed(startCodes({slice1, slice2}).data(),
                                       startCodes({slice1, slice2}).size()),
            lengths({slice1, slice2}));
  Bytes wide;
  // Three-byte length prefixes, which should widen to the four-byte form that lengths() makes by
  // default.
  Bytes three = lengths({slice1, slice2}, 3);
  ASSERT_TRUE(widenNalLengths(three.data(), three.size(), &wide));
  EXPECT_EQ(wide, lengths({slice1, slice2}));
  // A length that runs past the packet, and a length prefix cut off: refused.
  Bytes past = three;
  // This is the low byte of slice1's three-byte length, now 0x40 (64), in a 13-byte packet.
  past[2] = 0x40;
  EXPECT_FALSE(widenNalLengths(past.data(), past.size(), &wide));
  Bytes cut = three;
  // Two trailing bytes are fewer than the three a length prefix needs.
  cut.insert(cut.end(), {0x00, 0x01});
  EXPECT_FALSE(widenNalLengths(cut.data(), cut.size(), &wide));
}

}  // namespace
}  // namespace velk::vtb
