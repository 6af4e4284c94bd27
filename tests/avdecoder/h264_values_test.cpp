/*
 * Builds H.264 sequence parameter sets bit by bit, wraps them in NAL units and avcC records, and
 * checks the parsing and reference-frame rules of h264_values against them. makeSps writes SPS
 * fields in order through a BitWriter. BitWriter::nal then closes the RBSP and inserts emulation
 * prevention bytes. avcC packs one or more finished units with a fixed PPS into a decoder
 * configuration record. The tests cover the reference count rules, rejected sets, escaped bytes,
 * cut-off units and both extradata forms.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/h264_values.h"

namespace velk::h264 {
namespace {

// Writes an RBSP bit by bit, then escapes it into a NAL unit.
class BitWriter {
 public:
  // Writes the low n bits of v, most significant first.
  void bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }
  void bit(int b) {
    // A fresh zero byte is appended whenever pos_ reaches a byte boundary, so a zero bit only
    // advances pos_ and a one bit is ORed in at its MSB-first position.
    if (pos_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= uint8_t(0x80 >> (pos_ % 8));
    ++pos_;
  }
  void ue(uint32_t v) {
    // x is v + 1 in 64 bits, so v = UINT32_MAX does not wrap to 0. len is the index of x's top set
    // bit. The code is len zeros followed by all len + 1 bits of x; for v = 3, x = 4 gives 00 100.
    uint64_t x = uint64_t{v} + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    bits(0, len);
    for (int i = len; i >= 0; --i) bit(int((x >> i) & 1));
  }
  // Positive v maps to 2v - 1 and the rest to -2v, computed in 64 bits so INT32_MAX (4294967293)
  // fits: 3 becomes 5, -3 becomes 6, 0 stays 0.
  void se(int32_t v) { ue(v > 0 ? uint32_t(2 * int64_t{v} - 1) : uint32_t(-2 * int64_t{v})); }
  // The NAL unit: header byte, then the RBSP with stop bit and emulation prevention.
  std::vector<uint8_t> nal(uint8_t header) {
    // Stop bit, then zero padding up to the byte boundary.
    bit(1);
    while (pos_ % 8) bit(0);
    std::vector<uint8_t> out{header};
    int zeros = 0;
    for (uint8_t b : bytes_) {
      // After two zero bytes, any byte 0 to 3 gets a 0x03 written before it, and the count
      // restarts because the 0x03 breaks the run; 00 00 01 becomes 00 00 03 01. The header byte is
      // not counted.
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  int pos_ = 0;
};

// The cases below fill these members in declaration order, so {77, 32, 5} means Main profile,
// level 3.2, five reference frames.
struct SpsSpec {
  int profile = 77;
  int level = 32;
  uint32_t refs = 1;
  bool scaling_matrix = false;  // high profiles: 4:4:4 with every scaling list present
  bool poc_cycle = false;       // picture order count type 1 with large offsets
  int32_t scaling_delta = 3;    // the scaling lists' deltas: -d, d, -d, ...
};

std::vector<uint8_t> makeSps(const SpsSpec& s) {
  BitWriter w;
  w.bits(uint32_t(s.profile), 8);
  w.bits(0, 8);
  w.bits(uint32_t(s.level), 8);
  w.ue(0);  // seq_parameter_set_id
  // Only profiles 100 and 244 write chroma_format_idc, the separate colour plane flag for 4:4:4,
  // both bit depths, the bypass flag and the scaling matrix flag.
  if (s.profile == 100 || s.profile == 244) {
    uint32_t chroma = s.scaling_matrix ? 3 : 1;
    w.ue(chroma);
    if (chroma == 3) w.bit(0);
    w.ue(0);
    w.ue(0);
    w.bit(0);
    w.bit(s.scaling_matrix);
    if (s.scaling_matrix) {
      // 4:4:4 has twelve lists: six of 16 entries, then six of 64, each flagged present. The cases
      // expect a delta of 127 accepted and 128 rejected.
      for (int i = 0; i < 12; ++i) {
        w.bit(1);
        for (int j = 0; j < (i < 6 ? 16 : 64); ++j)
          w.se(j % 2 ? s.scaling_delta : -s.scaling_delta);
      }
    }
  }
  w.ue(0);  // log2_max_frame_num_minus4
  // Picture order count type 1 with large offsets: se(1 << 22) becomes ue(2^23 - 1), 23 zero bits
  // then 1 and 23 more zeros, so zero bytes are followed by small values and get escaped.
  if (s.poc_cycle) {
    w.ue(1);
    w.bit(0);
    w.se(1 << 22);  // long runs of zero bits: emulation prevention bytes appear
    w.se(-(1 << 22));
    w.ue(2);
    w.se(1 << 21);
    w.se(0);
  } else {
    // Type 0, then log2_max_pic_order_cnt_lsb_minus4.
    w.ue(0);
    w.ue(0);
  }
  // max_num_ref_frames, the frame-gap flag 0, then 20 macroblocks wide and 15 map units high;
  // nothing after the height is written.
  w.ue(s.refs);
  w.bit(0);
  w.ue(19);  // pic_width_in_mbs_minus1
  w.ue(14);
  return w.nal(0x67);
}

std::vector<uint8_t> avcC(const std::vector<std::vector<uint8_t>>& sps_list) {
  // Version 1, profile 77, compatibility 0, level 32. 0xFF sets a length size of four bytes, and
  // the low five bits of the sixth byte hold the SPS count. Each SPS follows with a 16-bit
  // big-endian length.
  std::vector<uint8_t> out{1, 77, 0, 32, 0xFF, uint8_t(0xE0 | sps_list.size())};
  for (const auto& sps : sps_list) {
    out.push_back(uint8_t(sps.size() >> 8));
    out.push_back(uint8_t(sps.size()));
    out.insert(out.end(), sps.begin(), sps.end());
  }
  out.push_back(1);  // one PPS
  std::vector<uint8_t> pps{0x68, 0xEE, 0x3C, 0x80};
  out.push_back(0);
  out.push_back(uint8_t(pps.size()));
  out.insert(out.end(), pps.begin(), pps.end());
  return out;
}

TEST(SpsTest, ReferenceFrameCountAndExclusion) {
  struct Case {
    const char* name;
    SpsSpec sps;
    int expected;  // value after the SPS, starting from -1; -2 means rejected
  };
  const Case cases[] = {
      {"Main 3.2 with 5 is excluded", {77, 32, 5}, -1},
      {"Main 3.2 with 16 is excluded", {77, 32, 16}, -1},
      {"Main 3.2 with 4", {77, 32, 4}, 4},
      {"High 3.2 with 5", {100, 32, 5}, 5},
      {"Main 3.1 with 5", {77, 31, 5}, 5},
      {"Baseline with 0", {66, 30, 0}, 0},
      {"Baseline with 16", {66, 30, 16}, 16},
      {"17 is rejected", {66, 30, 17}, -2},
      {"Main 3.2 with 17 is rejected", {77, 32, 17}, -2},
      {"High 4:4:4 with scaling lists", {244, 40, 3, true}, 3},
      {"scaling deltas of -127 and 127", {244, 40, 3, true, false, 127}, 3},
      {"scaling delta 128 is rejected", {244, 40, 3, true, false, 128}, -2},
      {"scaling delta near the int limit is rejected", {244, 40, 3, true, false, INT32_MAX}, -2},
      {"escaped picture order cycle", {77, 32, 2, false, true}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto nal = makeSps(c.sps);
    auto parsed = parseSps(nal.data(), nal.size());
    // A valid Baseline set with 7 sits before the rejected one; getting 7 shows the bad set does
    // not overwrite it.
    if (c.expected == -2) {
      EXPECT_FALSE(parsed.has_value());
      // A rejected set leaves the previous value.
      auto extradata = avcC({makeSps({66, 30, 7}), nal});
      EXPECT_EQ(refFramesFromExtradata(extradata.data(), extradata.size(), -1), 7);
      continue;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(refFramesAfter(*parsed), c.expected);
    auto extradata = avcC({nal});
    // The starting value 9 must always be replaced, including by -1 for the excluded Main 3.2
    // counts.
    EXPECT_EQ(refFramesFromExtradata(extradata.data(), extradata.size(), 9), c.expected);
  }
}

TEST(SpsTest, EmulationPreventionBytesAreRemoved) {
  SpsSpec spec{77, 32, 3, false, true};
  auto nal = makeSps(spec);
  bool escaped = false;
  // Looks for 00 00 03 so the test fails loudly if the fixture stops producing an escape.
  for (size_t i = 2; i + 1 < nal.size(); ++i) escaped |= nal[i - 2] == 0 && nal[i - 1] == 0 && nal[i] == 3;
  ASSERT_TRUE(escaped) << "the fixture must contain an emulation prevention byte";
  auto parsed = parseSps(nal.data(), nal.size());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->max_num_ref_frames, 3);
}

TEST(SpsTest, MalformedUnitsAreRejected) {
  auto nal = makeSps({77, 32, 4});
  // No bytes, the header alone, and cuts inside the fields are all rejected.
  for (size_t len : {size_t{0}, size_t{1}, size_t{4}, size_t{5}}) {
    EXPECT_FALSE(parseSps(nal.data(), len).has_value()) << len;
  }
  std::vector<uint8_t> pps{0x68, 0xEE, 0x3C, 0x80};
  EXPECT_FALSE(parseSps(pps.data(), pps.size()).has_value());
  std::vector<uint8_t> zeros(40, 0);
  zeros[0] = 0x67;
  // After the 0x67 header, all-zero bytes hold an exp-Golomb code that never ends.
  EXPECT_FALSE(parseSps(zeros.data(), zeros.size()).has_value());
}

TEST(ExtradataTest, AnnexBAndAvcCForms) {
  auto first = makeSps({66, 30, 2});
  auto second = makeSps({77, 32, 6});
  std::vector<uint8_t> annexb{0, 0, 0, 1};
  annexb.insert(annexb.end(), first.begin(), first.end());
  for (uint8_t b : {0, 0, 1, 0x68, 0xEE, 0x3C, 0x80, 0, 0, 1}) annexb.push_back(b);
  annexb.insert(annexb.end(), second.begin(), second.end());
  // The second set, Main 3.2 with 6, is excluded and gives -1 even though the first would give 2.
  EXPECT_EQ(refFramesFromExtradata(annexb.data(), annexb.size(), 9), -1) << "the last SPS wins";
  EXPECT_FALSE(isAvcC(annexb.data(), annexb.size()));

  auto record = avcC({second, first});
  EXPECT_TRUE(isAvcC(record.data(), record.size()));
  // The record lists second, then first, so the Baseline set with 2 is the last one read.
  EXPECT_EQ(refFramesFromExtradata(record.data(), record.size(), 9), 2);

  // A record whose SPS length runs past its end is ignored.
  record[7] = 0xFF;
  // Setting the first length's low byte to 0xFF makes it overrun the record, so the default comes
  // back unchanged.
  EXPECT_EQ(refFramesFromExtradata(record.data(), record.size(), 9), 9);
  EXPECT_EQ(refFramesFromExtradata(nullptr, 0, 5), 5);
}

}  // namespace
}  // namespace velk::h264
