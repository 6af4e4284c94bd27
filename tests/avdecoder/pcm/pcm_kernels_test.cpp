// The picture and audio kernels against their scalar references, and their documented values.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "avdecoder/pcm/pcm.h"
#include "avdecoder/pcm/pcm_checks.h"

namespace velk::test {
namespace {

// Every check that takes a lead runs at each of these offsets.
constexpr size_t kLeads[] = {0, 1, 3};

// The pixel (R, G, B, 0) that the kernel gives for one Y, U, V, on an 8 x 2 picture.
std::vector<uint8_t> convertFlat(int y, int u, int v, int bias) {
  // An 8 x 2 picture needs 16 luma bytes and 4 of each chroma plane at chroma stride 4. The output
  // starts as 0xEE, so unwritten bytes stand out.
  std::vector<uint8_t> luma(16, static_cast<uint8_t>(y)), cb(4, static_cast<uint8_t>(u)),
      cr(4, static_cast<uint8_t>(v)), out(8 * 2 * 4, 0xEE);
  const uint8_t* planes[3] = {luma.data(), cb.data(), cr.data()};
  EXPECT_EQ(yuv_rgb888a_neon(planes, 8, out.data(), 8, 2, bias), 0);
  // Every pixel must repeat the first one, which also catches any byte left at 0xEE.
  for (size_t i = 4; i < out.size(); ++i) EXPECT_EQ(out[i], out[i % 4]) << "pixel byte " << i;
  return {out.begin(), out.begin() + 4};
}

TEST(YuvRgb888a, NamedPixels) {
  struct Case {
    int y, u, v;
    std::vector<uint8_t> rgb0;
  };
  // Traced through the reference with bias 0. For Y 16, luma is 74 * 16 = 1184, and R = 1184 +
  // 13,056 - 13,034 = 1206, so (1206 + 32) >> 6 = 19. For Y 0, G = 20 + 19 = 39, so (39 + 32) >> 6
  // = 1, hence the 1 in green.
  const Case cases[] = {
      {16, 128, 128, {19, 19, 19, 0}},    {235, 128, 128, {255, 255, 255, 0}},
      {0, 128, 128, {0, 1, 0, 0}},        {128, 128, 128, {148, 149, 148, 0}},
      {255, 255, 255, {255, 143, 255, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convertFlat(c.y, c.u, c.v, 0), c.rgb0) << "Y " << c.y << " U " << c.u << " V " << c.v;
  }
}

TEST(YuvRgb888a, EveryTripleMatchesReference) {
  // Every U value from 0 to 255, one per pass, at lead 1.
  EXPECT_EQ(checkYuvRgbTriples(0, 256, 1, 1), "");
}

TEST(YuvRgb888a, PicturesWithStridesAndBiasesMatchReference) {
  struct Case {
    int width, height, stride, bias;
  };
  // Odd and padded strides, the 16-bit wrap of the bias, widths and heights that are not whole
  // steps (the remainder stays unwritten).
  const Case cases[] = {{8, 2, 8, 0},       {64, 6, 64, 0},      {24, 4, 31, 0},
                        {40, 8, 57, -200},  {16, 2, 16, 30000},  {32, 4, 33, -70000},
                        {13, 5, 13, 0},     {8, 3, 9, 5},        {1920 / 8, 2, 1920 / 8 + 3, 7}};
  // The seed advances for each case and lead, so no two runs share data.
  uint32_t seed = 1;
  for (const Case& c : cases) {
    for (size_t lead : kLeads) {
      EXPECT_EQ(checkYuvRgbPicture(c.width, c.height, c.stride, c.bias, seed++, lead), "")
          << c.width << "x" << c.height << " stride " << c.stride << " bias " << c.bias;
    }
  }
}

// One 64-byte block holds 32 samples. Only the first is set, and only the first is read back.
int16_t amplify16(int16_t sample, int factor) {
  uint8_t src[64] = {}, dst[64] = {};
  std::memcpy(src, &sample, 2);
  amplify_volume(src, 1, 16, factor, dst);
  int16_t out;
  std::memcpy(&out, dst, 2);
  return out;
}

// 2048 is unity, because the product is shifted right by 11. So 4096 doubles the sample, and
// 20480, ten times, saturates at both ends.
TEST(AmplifyVolume, NamedGains) {
  EXPECT_EQ(amplify16(32767, 20480), 32767);
  EXPECT_EQ(amplify16(-32768, 20480), -32768);
  EXPECT_EQ(amplify16(1000, 4096), 2000);
  EXPECT_EQ(amplify16(-3, 4096), -6);
  EXPECT_EQ(amplify16(-1, 3000), -2);  // the shift rounds toward minus infinity
  EXPECT_EQ(amplify16(12345, 2048), 12345);
}

TEST(AmplifyVolume, EverySixteenBitSampleOverGainSweep) {
  // Only the low 16 bits, read as signed, form the gain. So 32768 acts as -32768, 65535 and
  // INT_MAX as -1, 65536 + 4096 as 4096, and INT_MIN as 0. Odd factors run at lead 1, even ones at
  // lead 0.
  std::vector<int> factors = {0, 1, 2047, 20479, 32767, 32768, 40000, 65535, 65536 + 4096, -1,
                              -2048, INT_MIN, INT_MAX};
  for (int f = 2048; f <= 20480; f += 91) factors.push_back(f);
  for (int factor : factors) EXPECT_EQ(checkAmplify(16, factor, factor & 1), "");
}

TEST(AmplifyVolume, EveryEightBitSampleAndFactor) {
  for (int factor = 0; factor < 256; ++factor) EXPECT_EQ(checkAmplify(8, factor, 3), "");
  // 0x12345620 keeps 0x20, which is 32.
  EXPECT_EQ(checkAmplify(8, 0x12345620, 0), "");  // only the low 8 bits count
}

TEST(AmplifyVolume, OtherWidthsCopyUnchanged) {
  // 24 bits is not a handled width, so it falls into the plain copy along with 32 and 64.
  for (int bits : {32, 64, 24}) EXPECT_EQ(checkAmplify(bits, 4096, 1), "");
}

TEST(CopyChannelLr, NamedFrames) {
  const int16_t frames[4] = {100, -5, 7, 9};
  struct Case {
    int direction;
    int16_t expected[4];
  };
  // Direction 0 copies each left sample over the right one, and direction 1 the reverse. The other
  // 28 samples in the block are zero.
  for (const Case& c : {Case{0, {100, 100, 7, 7}}, Case{1, {-5, -5, 9, 9}}}) {
    uint8_t buf[64] = {};
    std::memcpy(buf, frames, sizeof frames);
    copy_channel_lr(buf, 1, 16, c.direction);
    int16_t out[4];
    std::memcpy(out, buf, sizeof out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << "direction " << c.direction;
  }
}

TEST(CopyChannelLr, EveryWidthAndDirectionMatchesReference) {
  uint32_t seed = 7;
  // A width of 24 or 0 is treated by the reference as 8-byte samples, and direction -3 acts like
  // any non-zero direction.
  for (int bits : {8, 16, 32, 64, 24, 0}) {
    for (int direction : {0, 1, -3}) {
      for (int blocks : {1, 5}) {
        for (size_t lead : kLeads) {
          EXPECT_EQ(checkCopyChannel(bits, direction, blocks, seed++, lead), "");
        }
      }
    }
  }
}

TEST(YuvNeonCopy, WidthsAndPadsMatchReference) {
  // Widths below 64 run 8-byte blocks only, multiples of 64 run 64-byte blocks only.
  uint32_t seed = 11;
  for (int width = 8; width <= 200; width += 8) {
    for (int pad : {0, 1, 8, 37, 64}) {
      for (int rows : {1, 3}) {
        // The lead cycles through 0, 1 and 2 with the seed.
        EXPECT_EQ(checkYuvNeonCopy(width, rows, pad, seed, seed % 3), "") << "rows " << rows;
        ++seed;
      }
    }
  }
}

TEST(YuvNeonCopy, SplitsPairsInOrder) {
  // 1280-pixel picture: 20 blocks of 64 and none of 8 per row.
  std::vector<uint8_t> src(1280 * 2), u(1280), v(1280);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + i / 256);
  // Two rows of 20 blocks of 64 bytes with no pad, so 1,280 pairs in all. Without a pad, the U and
  // V outputs continue straight across the row boundary.
  yuv_neon_copy(src.data(), u.data(), v.data(), 2, 20, 0, 0);
  for (size_t i = 0; i < u.size(); ++i) {
    ASSERT_EQ(u[i], src[2 * i]) << i;
    ASSERT_EQ(v[i], src[2 * i + 1]) << i;
  }
}

TEST(PcmKernels, NonPositiveCountsWriteNothing) {
  EXPECT_EQ(checkNonPositiveCounts(), "");
}

}  // namespace
}  // namespace velk::test
