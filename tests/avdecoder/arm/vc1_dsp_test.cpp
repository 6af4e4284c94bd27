// The VC-1 members against their scalar references, and their documented values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "avdecoder/arm/arm_checks.h"
#include "avdecoder/arm/vc1dsp.h"

namespace velk::test {
namespace {

constexpr ptrdiff_t kStrides[] = {11, 16, 23, 37};

Vc1DspTable initTable() {
  Vc1DspTable dsp;
  ff_vc1dsp_init_arm(&dsp);
  return dsp;
}

TEST(Vc1Dsp, InitFillsEverySlot) {
  const Vc1DspTable dsp = initTable();
  EXPECT_EQ(dsp.vc1_inv_trans_8x8, &vc1_inv_trans_8x8_neon);
  EXPECT_EQ(dsp.vc1_inv_trans_4x4_dc, &vc1_inv_trans_4x4_dc_neon);
  EXPECT_EQ(dsp.put_vc1_mspel_pixels_tab[0], &put_vc1_mspel_mc00_neon);
  EXPECT_EQ(dsp.put_vc1_mspel_pixels_tab[1 + 4 * 2], &put_vc1_mspel_mc12_neon);
  EXPECT_EQ(dsp.avg_vc1_mspel_pixels_tab[3 + 4 * 1], &avg_vc1_mspel_mc31_neon);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NE(dsp.put_vc1_mspel_pixels_tab[i], nullptr) << i;
    EXPECT_NE(dsp.avg_vc1_mspel_pixels_tab[i], nullptr) << i;
  }
}

TEST(Vc1Mc, EveryMemberMatchesReference) {
  // 16 positions x put/avg x both rounding controls, on random and extreme sources with odd
  // line sizes; the source buffer holds exactly the block's footprint.
  uint32_t seed = 1;
  for (int v = 0; v < 4; ++v) {
    for (int h = 0; h < 4; ++h) {
      for (bool avg : {false, true}) {
        for (int rnd : {0, 1}) {
          for (Pattern pattern : kAllPatterns) {
            for (ptrdiff_t stride : kStrides) {
              const int trials = pattern == Pattern::Random ? 6 : 1;
              for (int t = 0; t < trials; ++t, ++seed) {
                ASSERT_EQ(checkVc1Mc(h, v, avg, rnd, stride, pattern, seed, seed % 2 ? 1 : 0), "");
              }
            }
          }
        }
      }
    }
  }
}

// One put member on an 11 x 11 source (rows and columns -1..9) whose sample at row y, column x
// (both from -1) is at(x, y); returns the block's first pixel.
template <typename At>
int firstPixel(int index, int rnd, At at) {
  uint8_t src[11 * 11], dst[8 * 11] = {};
  for (int y = -1; y <= 9; ++y)
    for (int x = -1; x <= 9; ++x) src[(y + 1) * 11 + x + 1] = static_cast<uint8_t>(at(x, y));
  initTable().put_vc1_mspel_pixels_tab[index](dst, src + 12, 11, rnd);
  return dst[0];
}

TEST(Vc1Mc, NamedPositions) {
  const int row[4] = {1, 0, 2, 0};  // p(-1), p(0), p(1), p(2): quarter-pel filter sum 32
  auto along_row = [&](int x, int y) { return y == 0 && x <= 2 ? row[x + 1] : 0; };
  auto down_column = [&](int x, int y) { return x == 0 && y <= 2 ? row[y + 1] : 0; };
  EXPECT_EQ(firstPixel(1, 0, along_row), 1);      // mc10
  EXPECT_EQ(firstPixel(1, 1, along_row), 0);
  EXPECT_EQ(firstPixel(4, 0, down_column), 0);    // mc01
  EXPECT_EQ(firstPixel(4, 1, down_column), 1);

  const int corner[4][4] = {{255, 0, 0, 255}, {0, 255, 255, 0}, {0, 255, 255, 0}, {255, 0, 0, 255}};
  auto neighbourhood = [&](int x, int y) { return x <= 2 && y <= 2 ? corner[y + 1][x + 1] : 0; };
  EXPECT_EQ(firstPixel(1 + 4 * 1, 1, neighbourhood), 255);  // mc11, rounding

  // Full-pel ignores the rounding control.
  auto ramp = [](int x, int y) { return (x * 29 + y * 71 + 300) % 256; };
  for (int rnd : {0, 1}) EXPECT_EQ(firstPixel(0, rnd, ramp), ramp(0, 0));
}

TEST(Vc1Transform, EveryFormMatchesReference) {
  uint32_t seed = 100;
  for (Transform kind : kAllTransforms) {
    for (Coefficients set : kAllCoefficients) {
      const int trials = set == Coefficients::FullRange || set == Coefficients::Limited ||
                                 set == Coefficients::Sparse
                             ? 400
                             : 1;
      for (int t = 0; t < trials; ++t, ++seed) {
        ASSERT_EQ(checkVc1Transform(kind, set, seed, kStrides[seed % 4], seed % 2), "");
      }
    }
  }
}

TEST(Vc1Transform, EveryDcValueMatchesReference) {
  for (Transform kind : kAllTransforms) {
    EXPECT_EQ(checkVc1Dc(kind, -32768, 32768, 1, 13, 1), "");
  }
}

TEST(Vc1Transform, NamedValues) {
  const Vc1DspTable dsp = initTable();
  int16_t block[64] = {};
  block[0] = 64;
  dsp.vc1_inv_trans_8x8(block);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 9) << i;

  struct DcCase {
    int d, pixel, expected;
  };
  // d 1 adds 0, d 100 adds 14, d 64 adds 9; the sum clamps at both ends.
  for (const DcCase& c : {DcCase{1, 100, 100}, DcCase{100, 100, 114}, DcCase{64, 0, 9},
                          DcCase{100, 250, 255}, DcCase{-100, 5, 0}, DcCase{32767, 0, 255},
                          DcCase{-32768, 255, 0}}) {
    uint8_t pixels[8 * 8];
    std::memset(pixels, c.pixel, sizeof pixels);
    int16_t dc[64] = {};
    dc[0] = static_cast<int16_t>(c.d);
    dsp.vc1_inv_trans_8x8_dc(pixels, 8, dc);
    for (uint8_t p : pixels) ASSERT_EQ(p, c.expected) << "d " << c.d << " on " << c.pixel;
  }
}

}  // namespace
}  // namespace velk::test
