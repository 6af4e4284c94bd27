// Reading the start of H.264 slice headers out of packets in both NAL layouts, with lengths
// that do not fit the packet.
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/h264_nal.h"
#include "avdecoder/h264_slice.h"

namespace velk::h264 {
namespace {

using Bytes = std::vector<uint8_t>;

// Slice payloads: first_mb_in_slice 0 ('1'), slice_type, pic_parameter_set_id 0 ('1'), stop bit.
const Bytes kTypeP = {0xE0};        // 1 1 1 1
const Bytes kTypeB = {0xAC};        // 1 010 1 1
const Bytes kTypeI = {0xBC};        // 1 011 1 1
const Bytes kTypeBAll = {0x9E};     // 1 00111 1 1: slice_type 6 (all slices B)
const Bytes kTypeTooBig = {0x8B, 0x60};  // 1 0001011 1 1: slice_type 10

Bytes nal(uint8_t header, const Bytes& payload) {
  Bytes out;
  out.reserve(1 + payload.size());
  out.push_back(header);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes lengthPrefixed(const std::vector<Bytes>& units, int length_size) {
  Bytes out;
  for (const Bytes& u : units) {
    for (int k = length_size - 1; k >= 0; --k) out.push_back(uint8_t(u.size() >> (8 * k)));
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

TEST(H264SliceTest, SliceStartByHeader) {
  struct Case {
    Bytes unit;
    std::optional<SliceStart> expected;
  };
  const Case cases[] = {
      {nal(0x01, kTypeB), SliceStart{0, 1}},     // non-reference B
      {nal(0x21, kTypeB), SliceStart{1, 1}},     // reference B
      {nal(0x41, kTypeBAll), SliceStart{2, 1}},  // type 6 is B as well
      {nal(0x01, kTypeP), SliceStart{0, 0}},
      {nal(0x65, kTypeI), SliceStart{3, 2}},     // IDR
      {nal(0x67, kTypeB), std::nullopt},         // not a slice (SPS)
      {nal(0x06, kTypeB), std::nullopt},         // SEI
      {nal(0x01, {}), std::nullopt},             // header byte only
      {nal(0x01, {0x00, 0x00}), std::nullopt},   // runs out inside the exp-Golomb code
      {nal(0x01, kTypeTooBig), std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parseSliceStart(c.unit.data(), c.unit.size());
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << int(c.unit[0]);
    if (!got) continue;
    EXPECT_EQ(got->nal_ref_idc, c.expected->nal_ref_idc);
    EXPECT_EQ(got->slice_type, c.expected->slice_type);
  }
}

TEST(H264SliceTest, FirstSliceOfPacketInBothLayouts) {
  const Bytes sei = nal(0x06, {0x05, 0x01, 0x00, 0x80});
  const Bytes b = nal(0x01, kTypeB), p = nal(0x41, kTypeP);
  for (int length_size : {1, 2, 4}) {
    Bytes pkt = lengthPrefixed({sei, b, p}, length_size);
    EXPECT_TRUE(packetIsNonReferenceB(pkt.data(), pkt.size(), length_size)) << length_size;
    pkt = lengthPrefixed({sei, p, b}, length_size);
    EXPECT_FALSE(packetIsNonReferenceB(pkt.data(), pkt.size(), length_size)) << length_size;
  }
  Bytes annexb = {0, 0, 0, 1};
  annexb.insert(annexb.end(), sei.begin(), sei.end());
  annexb.insert(annexb.end(), {0, 0, 1});
  annexb.insert(annexb.end(), b.begin(), b.end());
  EXPECT_TRUE(packetIsNonReferenceB(annexb.data(), annexb.size(), 0));
}

TEST(H264SliceTest, LengthsBeyondThePacketStopTheSearch) {
  const Bytes b = nal(0x01, kTypeB);
  Bytes pkt = lengthPrefixed({b}, 4);
  pkt[3] = uint8_t(pkt[3] + 1);  // one byte more than there is
  EXPECT_FALSE(firstSliceOfPacket(pkt.data(), pkt.size(), 4));
  // A huge length before a good unit: nothing after it is read.
  Bytes huge = {0xFF, 0xFF, 0xFF, 0xF0};
  Bytes rest = lengthPrefixed({b}, 4);
  huge.insert(huge.end(), rest.begin(), rest.end());
  EXPECT_FALSE(firstSliceOfPacket(huge.data(), huge.size(), 4));
  // A prefix cut off at the end of the packet, after a good slice: the slice still counts.
  Bytes cut = lengthPrefixed({b}, 4);
  cut.insert(cut.end(), {0x00, 0x00});
  EXPECT_TRUE(packetIsNonReferenceB(cut.data(), cut.size(), 4));
}

TEST(H264NalTest, LengthPrefixedSplitReportsFaults) {
  std::vector<NalUnit> units;
  Bytes ok = lengthPrefixed({{0x67, 1}, {}, {0x68, 2, 3}}, 2);
  EXPECT_TRUE(splitLengthPrefixed(ok.data(), ok.size(), 2, &units));
  ASSERT_EQ(units.size(), 2u);  // the empty unit is left out
  EXPECT_EQ(units[1].size, 3u);
  EXPECT_EQ(units[1].type(), kNalPps);

  units.clear();
  Bytes past = ok;
  past.push_back(0x00);  // a one-byte remainder cannot hold a two-byte length
  EXPECT_FALSE(splitLengthPrefixed(past.data(), past.size(), 2, &units));
  EXPECT_EQ(units.size(), 2u);
  units.clear();
  EXPECT_FALSE(splitLengthPrefixed(ok.data(), ok.size(), 3 + 2, &units));
}

TEST(H264NalTest, AnnexBSplitAndAvcCLengthSize) {
  const Bytes data = {0xAA, 0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 5, 0, 0, 0, 1, 0x65, 9, 0};
  std::vector<NalUnit> units = splitAnnexB(data.data(), data.size());
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].size, 3u);  // 67 01 02
  EXPECT_EQ(units[1].size, 2u);  // 68 05, the zero of the four-byte code not included
  EXPECT_EQ(units[2].size, 2u);  // 65 09, the trailing zero not included
  EXPECT_TRUE(startsWithStartCode(data.data() + 1, data.size() - 1));
  EXPECT_FALSE(startsWithStartCode(data.data(), data.size()));

  const Bytes avcc = {1, 100, 0, 30, 0xFF, 0xE1, 0};
  EXPECT_EQ(avcCNalLengthSize(avcc.data(), avcc.size()), 4);
  Bytes three = avcc;
  three[4] = 0xFE;
  EXPECT_EQ(avcCNalLengthSize(three.data(), three.size()), 0);
  EXPECT_EQ(avcCNalLengthSize(avcc.data(), 6), 0);
  EXPECT_EQ(avcCNalLengthSize(data.data(), data.size()), 0);
}

}  // namespace
}  // namespace velk::h264
