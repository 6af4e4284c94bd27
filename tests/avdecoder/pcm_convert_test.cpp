/*
 * Tests the audio conversion in Pcm_InnerProcess against expected values worked out here.
 * swr_convert1 takes an AVFrame of 1 to 9 channels in packed or planar integer or floating-point
 * formats and writes interleaved output, reporting its byte count. Frames of 2 to 8 channels are
 * folded to stereo by the weights in kFoldTable: 16-bit output is checked with fold16, and 8-bit
 * output, which keeps U8, with fold8. Mono, unsupported channel counts, unknown formats, shared
 * frames, process_6_channel and the element conversion covert_to_int16 are covered after that.
 * Frames come from makeAudioFrame, with a function giving the value for each channel and sample.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "audio_frames.h"
#include "avdecoder/Pcm_InnerProcess.h"

namespace velk {
namespace {

using test::asInt16;
using test::makeAudioFrame;

// Fold-down weights: each side is a sum of groups, a group being (sum of channels) / divisor.
struct Group {
  int divisor;
  std::vector<int> channels;
};
struct FoldRow {
  int channels;
  std::vector<Group> left, right;
};
// One row per channel count. For example, the 6-channel row gives L = c0/2 + (c2 + c4)/4 and R =
// c1/2 + (c2 + c5)/4. Two and three channels pass c0 and c1 straight through.
const std::vector<FoldRow> kFoldTable = {
    {2, {{1, {0}}}, {{1, {1}}}},
    {3, {{1, {0}}}, {{1, {1}}}},
    {4, {{2, {0}}, {2, {2}}}, {{2, {1}}, {2, {2}}}},
    {5, {{2, {0}}, {4, {2, 4}}}, {{2, {1}}, {4, {2, 4}}}},
    {6, {{2, {0}}, {4, {2, 4}}}, {{2, {1}}, {4, {2, 5}}}},
    {7, {{2, {0}}, {4, {2}}, {8, {4, 5}}}, {{2, {1}}, {4, {2}}, {8, {4, 6}}}},
    {8, {{2, {0}}, {4, {2}}, {8, {4, 6}}}, {{2, {1}}, {4, {2}}, {8, {5, 7}}}},
};

// 16-bit domain: groups divide truncating toward zero.
int fold16(const std::vector<Group>& groups, const int* c) {
  int v = 0;
  for (const auto& g : groups) {
    int sum = 0;
    for (int ch : g.channels) sum += c[ch];
    // Integer division truncates toward zero. So -3 / 2 gives -1, where a shift would give -2.
    v += sum / g.divisor;
  }
  return v;
}

// 8-bit domain: unsigned shifts; planar 7-channel data shifts its eighth-terms one by one.
int fold8(const std::vector<Group>& groups, const int* c, bool split_eighths) {
  int v = 0;
  for (const auto& g : groups) {
    // Shifts of 3, 2, 1 and 0 stand for divisors 8, 4, 2 and 1.
    int shift = g.divisor == 8 ? 3 : g.divisor == 4 ? 2 : g.divisor == 2 ? 1 : 0;
    if (split_eighths && g.divisor == 8) {
      // Each eighth-term is shifted on its own. For two 7s, that gives 0 + 0 = 0, where (7 + 7) >>
      // 3 gives 1.
      for (int ch : g.channels) v += c[ch] >> shift;
      continue;
    }
    int sum = 0;
    for (int ch : g.channels) sum += c[ch];
    v += sum >> shift;
  }
  return v;
}

// Sample values that show truncation toward zero and the extremes.
int value16(int ch, int i) {
  static const int kValues[] = {-3, 7, -32768, 32767, -11, 1, -1, 12345, -23457, 0, 5, -9, 32766};
  // 3 and 13 are coprime, so for every channel, 13 consecutive samples run through all 13 values.
  return kValues[(ch * 5 + i * 3) % 13];
}
int value8(int ch, int i) { return (ch * 37 + i * 101 + (i % 3) * 255) % 256; }

TEST(FoldDownTest, EveryChannelCountAndLayoutIn16Bit) {
  constexpr int kSamples = 40;
  for (const auto& row : kFoldTable) {
    for (AVSampleFormat fmt : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P,
                               AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_DBLP}) {
      SCOPED_TRACE(testing::Message() << row.channels << " channels, " << av_get_sample_fmt_name(fmt));
      // The same 16-bit values in each format's own scale.
      auto scaled = [fmt](int ch, int i) -> double {
        double v = value16(ch, i);
        // Planar formats map to their packed forms, so one switch covers both layouts.
        switch (av_get_packed_sample_fmt(fmt)) {
          case AV_SAMPLE_FMT_S32: return v * 65536.0 + 12345;  // the low half is dropped
          // Dividing by 32768 lets the converter's factor of 32768 recover the same 16-bit value.
          case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_DBL: return v / 32768.0;
          default: return v;
        }
      };
      AVFrame* frame = makeAudioFrame(fmt, row.channels, kSamples, scaled);
      // The 16 extra bytes of 0xEE after the expected 160 show any write past the reported length.
      std::vector<uint8_t> out(kSamples * 4 + 16, 0xEE);
      int bytes = -1;
      EXPECT_EQ(swr_convert1(out.data(), &bytes, frame), 0);
      // Stereo 16-bit output is 4 bytes per sample frame, so 40 * 4 = 160.
      ASSERT_EQ(bytes, kSamples * 4);
      EXPECT_EQ(out[kSamples * 4], 0xEE);
      auto pcm = asInt16(out, bytes);
      for (int i = 0; i < kSamples; ++i) {
        int c[8];
        // Channels beyond the frame's count are set to 0. The row's groups never name them.
        for (int ch = 0; ch < 8; ++ch) c[ch] = ch < row.channels ? value16(ch, i) : 0;
        ASSERT_EQ(pcm[2 * i], fold16(row.left, c)) << "L at " << i;
        ASSERT_EQ(pcm[2 * i + 1], fold16(row.right, c)) << "R at " << i;
      }
      av_frame_free(&frame);
    }
  }
}

TEST(FoldDownTest, EveryChannelCountAndLayoutIn8Bit) {
  constexpr int kSamples = 40;
  for (const auto& row : kFoldTable) {
    for (AVSampleFormat fmt : {AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_U8P}) {
      const bool planar = fmt == AV_SAMPLE_FMT_U8P;
      SCOPED_TRACE(testing::Message() << row.channels << " channels, " << av_get_sample_fmt_name(fmt));
      AVFrame* frame = makeAudioFrame(fmt, row.channels, kSamples, value8);
      std::vector<uint8_t> out(kSamples * 2);
      int bytes = -1;
      swr_convert1(out.data(), &bytes, frame);
      ASSERT_EQ(bytes, kSamples * 2);
      for (int i = 0; i < kSamples; ++i) {
        int c[8];
        for (int ch = 0; ch < 8; ++ch) c[ch] = ch < row.channels ? value8(ch, i) : 0;
        // Only planar 7-channel input shifts its eighth-terms one by one.
        bool split = planar && row.channels == 7;
        ASSERT_EQ(out[2 * i], fold8(row.left, c, split)) << "L at " << i;
        ASSERT_EQ(out[2 * i + 1], fold8(row.right, c, split)) << "R at " << i;
      }
      av_frame_free(&frame);
    }
  }
}

TEST(FoldDownTest, SilenceStaysSilentIn8Bit) {
  for (int channels = 4; channels <= 8; ++channels) {
    // 128 is the silent level of unsigned 8-bit audio. For 7 planar channels, 64 + 32 + 16 + 16
    // gives 128 again.
    AVFrame* frame = makeAudioFrame(AV_SAMPLE_FMT_U8P, channels, 8, [](int, int) { return 128; });
    std::vector<uint8_t> out(16);
    int bytes = 0;
    swr_convert1(out.data(), &bytes, frame);
    ASSERT_EQ(bytes, 16);
    // 128/2 + 128/2, 64 + (256 >> 2), ... each fold of silence is silence.
    for (uint8_t b : out) EXPECT_EQ(b, 128) << channels;
    av_frame_free(&frame);
  }
}

TEST(ConvertFrameTest, SixChannelPlanarFloatFrame) {
  AVFrame* frame = makeAudioFrame(AV_SAMPLE_FMT_FLTP, 6, 1024,
                                  [](int ch, int) { return (ch + 1) * 0.1; });
  std::vector<uint8_t> out(4096);
  int bytes = 0;
  swr_convert1(out.data(), &bytes, frame);
  // 1024 stereo 16-bit frames: 4096 bytes.
  ASSERT_EQ(bytes, 4096);
  auto pcm = asInt16(out, bytes);
  auto s = [](double v) { return static_cast<int>(std::nearbyint(v * 32768)); };
  // The expected values follow the 6-channel row, with each channel's constant scaled by 32768 and
  // rounded to nearest.
  EXPECT_EQ(pcm[0], s(0.1) / 2 + (s(0.3) + s(0.5)) / 4);
  EXPECT_EQ(pcm[1], s(0.2) / 2 + (s(0.3) + s(0.6)) / 4);
  // Index 2046 is the left sample of the last frame. It equals the first because every channel is
  // constant.
  EXPECT_EQ(pcm[2046], pcm[0]);
  av_frame_free(&frame);
}

TEST(ConvertFrameTest, MonoAndUnsupportedChannelCounts) {
  struct Case {
    AVSampleFormat fmt;
    int channels;
    int expected_bytes;
  };
  // Mono stays at one channel: U8 keeps 1 byte per sample and the others become 2. Nine channels
  // and S64 give 0 bytes and leave the output untouched.
  const Case cases[] = {
      {AV_SAMPLE_FMT_U8, 1, 100},    // stays 8-bit; widened by the decoder call
      {AV_SAMPLE_FMT_S16P, 1, 200},
      {AV_SAMPLE_FMT_FLT, 1, 200},
      {AV_SAMPLE_FMT_DBLP, 1, 200},
      {AV_SAMPLE_FMT_S16, 9, 0},
      {AV_SAMPLE_FMT_FLTP, 9, 0},
      {AV_SAMPLE_FMT_S64, 2, 0},     // a format the converter does not know
  };
  for (const auto& c : cases) {
    AVFrame* frame = makeAudioFrame(c.fmt, c.channels, 100, [](int, int i) { return i % 50; });
    ASSERT_NE(frame, nullptr);
    std::vector<uint8_t> out(1024, 0xEE);
    int bytes = -1;
    EXPECT_EQ(swr_convert1(out.data(), &bytes, frame), 0);
    EXPECT_EQ(bytes, c.expected_bytes) << av_get_sample_fmt_name(c.fmt) << " x" << c.channels;
    // swr_output_bytes must predict the same count that the conversion reports.
    EXPECT_EQ(swr_output_bytes(frame), c.expected_bytes);
    if (c.expected_bytes == 0) {
      EXPECT_EQ(out[0], 0xEE);
    }
    av_frame_free(&frame);
  }
}

TEST(ConvertFrameTest, WrongChannelCountForTheFoldGivesNothing) {
  AVFrame* frame = makeAudioFrame(AV_SAMPLE_FMT_S16P, 2, 16, [](int, int) { return 1; });
  std::vector<uint8_t> out(256);
  int bytes = -1;
  process_6_channel(frame, out.data(), &bytes);  // would read planes the frame does not have
  EXPECT_EQ(bytes, 0);
  av_frame_free(&frame);
}

TEST(ConvertFrameTest, SharedFrameIsLeftUnchanged) {
  AVFrame* frame = makeAudioFrame(AV_SAMPLE_FMT_FLTP, 6, 256, [](int ch, int i) {
    return std::sin(i * 0.05 + ch) * 0.8;
  });
  // The clone shares the frame's buffers, so av_frame_is_writable returns false until the clone is
  // freed.
  AVFrame* other_ref = av_frame_clone(frame);
  ASSERT_FALSE(av_frame_is_writable(frame));
  std::vector<std::vector<uint8_t>> before;
  // Each plane holds 256 floats, 1024 bytes, copied to prove the shared conversion leaves the
  // input as it was.
  for (int ch = 0; ch < 6; ++ch) before.emplace_back(frame->extended_data[ch], frame->extended_data[ch] + 256 * 4);

  std::vector<uint8_t> shared_out(1024), own_out(1024);
  int shared_bytes = 0, own_bytes = 0;
  swr_convert1(shared_out.data(), &shared_bytes, frame);
  for (int ch = 0; ch < 6; ++ch) {
    EXPECT_EQ(std::memcmp(before[ch].data(), frame->extended_data[ch], before[ch].size()), 0) << ch;
  }
  av_frame_free(&other_ref);
  // With the only reference left, the frame is writable. The output must not depend on which case
  // ran.
  ASSERT_TRUE(av_frame_is_writable(frame));
  swr_convert1(own_out.data(), &own_bytes, frame);
  EXPECT_EQ(shared_bytes, own_bytes);
  EXPECT_EQ(shared_out, own_out);
  av_frame_free(&frame);
}

// Lays the values out as raw bytes in host order, the form covert_to_int16 reads.
template <typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
  std::vector<uint8_t> b(values.size() * sizeof(T));
  std::memcpy(b.data(), std::data(values), b.size());
  return b;
}

TEST(CovertToInt16Test, ElementConversionPerFormat) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int fmt;
    std::vector<uint8_t> input;
    int expected_elements;
    int expected_bytes;
    std::vector<int16_t> expected;  // empty: the bytes stay as they were
  };
  // Floats are multiplied by 32768, rounded half to even and saturated. So 1.5/32768 gives 2,
  // 2.5/32768 gives 2, 1.0 saturates to 32767, and NaN gives 0. 32-bit values keep their upper
  // half through an arithmetic shift: 131071 gives 1, -1 gives -1 and 65535 gives 0.
  const Case cases[] = {
      {"float rounding and saturation", AV_SAMPLE_FMT_FLTP,
       bytesOf<float>({1.0f, -1.0f, 0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -0.5f / 32768,
                       -1.5f / 32768, 2.0f, -3.0f, float(nan), float(inf), float(-inf)}),
       12, 24, {32767, -32768, 0, 2, 2, 0, -2, 32767, -32768, 0, 32767, -32768}},
      {"double", AV_SAMPLE_FMT_DBL, bytesOf<double>({0.25, -0.25, 3.5 / 32768, 1e300, nan}),
       5, 10, {8192, -8192, 4, 32767, 0}},
      {"32-bit upper half", AV_SAMPLE_FMT_S32,
       bytesOf<int32_t>({131071, -65536, -1, INT32_MAX, INT32_MIN, 65535}),
       6, 12, {1, -1, -1, 32767, -32768, 0}},
      {"16-bit unchanged", AV_SAMPLE_FMT_S16P, bytesOf<int16_t>({-3, 5, 32767}), 3, 6, {-3, 5, 32767}},
      {"8-bit unchanged", AV_SAMPLE_FMT_U8, {0, 128, 255}, 3, 3, {}},
  };
  for (const auto& c : cases) {
    // Each case runs both in place and into a separate buffer, and the results must agree.
    for (bool in_place : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (in_place ? " in place" : " copied"));
      std::vector<uint8_t> src = c.input;
      std::vector<uint8_t> separate(src.size(), 0);
      uint8_t* dst = in_place ? src.data() : separate.data();
      int bytes = -1;
      // The return value is the number of elements. The bytes written are 2 per element, or 1 each
      // for 8-bit samples, which stay as they are.
      EXPECT_EQ(covert_to_int16(dst, src.data(), int(src.size()), &bytes, c.fmt), c.expected_elements);
      EXPECT_EQ(bytes, c.expected_bytes);
      if (c.expected.empty()) {
        EXPECT_EQ(std::memcmp(dst, c.input.data(), c.input.size()), 0);
      } else {
        std::vector<int16_t> got(c.expected.size());
        std::memcpy(got.data(), dst, got.size() * 2);
        EXPECT_EQ(got, c.expected);
      }
    }
  }
  int untouched = 77;
  uint8_t buf[8] = {};
  // An unhandled format value must return 0 and leave the byte count untouched.
  EXPECT_EQ(covert_to_int16(buf, buf, 8, &untouched, 42), 0);
  EXPECT_EQ(untouched, 77);
}

}  // namespace
}  // namespace velk
