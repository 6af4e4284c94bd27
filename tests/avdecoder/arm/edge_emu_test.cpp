// Edge emulation against the clamp model and its scalar reference, and its documented cases.
#include <gtest/gtest.h>
#include <sys/mman.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "avdecoder/arm/arm_checks.h"
#include "avdecoder/arm/edge_emu.h"

namespace velk::test {
namespace {

TEST(EdgeEmu, RandomCallsMatchModel) { EXPECT_EQ(checkEdgeEmu(1, 20000), ""); }

// A 10 x 6 picture with linesize 32 whose sample (x, y) is 16 y + x, and a buffer of 24 rows
// filled with 0xEE.
struct EdgeFixture {
  static constexpr ptrdiff_t kLinesize = 32;
  static constexpr int kW = 10, kH = 6;
  std::vector<uint8_t> picture = std::vector<uint8_t>(kLinesize * kH);
  std::vector<uint8_t> buf = std::vector<uint8_t>(kLinesize * 24, 0xEE);
  EdgeFixture() {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) picture[y * kLinesize + x] = static_cast<uint8_t>(16 * y + x);
  }
  static uint8_t sample(int x, int y) { return static_cast<uint8_t>(16 * y + x); }
  void run(int block_w, int block_h, int src_x, int src_y) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(picture.data()) +
                                                          static_cast<uintptr_t>(src_y * kLinesize + src_x));
    ff_emulated_edge_mc_neon(buf.data(), src, kLinesize, block_w, block_h, src_x, src_y, kW, kH);
  }
  uint8_t at(int x, int y) const { return buf[y * kLinesize + x]; }
};

TEST(EdgeEmu, NamedCases) {
  {  // inside: copied unchanged; the row below the block keeps its contents
    EdgeFixture f;
    f.run(4, 3, 2, 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(f.at(x, y), f.sample(2 + x, 1 + y));
    for (int x = 0; x < EdgeFixture::kLinesize; ++x) EXPECT_EQ(f.at(x, 3), 0xEE);
  }
  {  // three rows above the picture repeat its first row
    EdgeFixture f;
    f.run(4, 5, 3, -3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(f.at(x, y), f.sample(3 + x, 0));
    EXPECT_EQ(f.at(0, 3), f.sample(3, 0));
    EXPECT_EQ(f.at(0, 4), f.sample(3, 1));
  }
  {  // wholly right of the picture: each row is its picture row's last sample
    EdgeFixture f;
    f.run(9, 4, 25, 1);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) EXPECT_EQ(f.at(x, y), f.sample(9, 1 + y));
  }
  {  // beyond the bottom-left corner: the corner sample everywhere
    EdgeFixture f;
    f.run(8, 8, -30, 40);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(f.at(x, y), f.sample(0, 5));
  }
  {  // 17 columns: bytes 17..23 of every row keep their values
    EdgeFixture f;
    f.run(17, 2, -4, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 17; ++x) EXPECT_EQ(f.at(x, y), f.sample(std::clamp(x - 4, 0, 9), 2 + y));
      for (int x = 17; x < 24; ++x) EXPECT_EQ(f.at(x, y), 0xEE);
    }
  }
}

TEST(EdgeEmu, NonPositiveSizesWriteNothing) {
  struct Case {
    int block_w, block_h, w, h;
  };
  for (const Case& c : {Case{0, 4, 10, 6}, Case{4, 0, 10, 6}, Case{4, 4, 0, 6}, Case{4, 4, 10, 0},
                        Case{-1, 4, 10, 6}, Case{4, -8, 10, 6}, Case{4, 4, -10, 6},
                        Case{4, 4, 10, INT_MIN}}) {
    EdgeFixture f;
    ff_emulated_edge_mc_neon(f.buf.data(), f.picture.data(), EdgeFixture::kLinesize, c.block_w,
                             c.block_h, 0, 0, c.w, c.h);
    for (uint8_t b : f.buf) ASSERT_EQ(b, 0xEE);
  }
}

TEST(EdgeEmu, OffsetsBeyondThirtyTwoBits) {
  // Rows 1 GiB apart: moving the source back from row 100 spans 97 GiB, which only a
  // pointer-sized offset holds. The mappings reserve address space; only touched pages cost.
  if (sizeof(void*) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  constexpr ptrdiff_t kLinesize = ptrdiff_t{1} << 30;
  constexpr int kW = 16, kH = 4, kBlock = 8;
  const size_t picture_bytes = static_cast<size_t>((kH - 1) * kLinesize + kW);
  const size_t buf_bytes = static_cast<size_t>((kBlock - 1) * kLinesize + kBlock);
  void* picture = mmap(nullptr, picture_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  void* buf = mmap(nullptr, buf_bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (picture == MAP_FAILED || buf == MAP_FAILED) GTEST_SKIP() << "cannot reserve address space";
  auto* pic = static_cast<uint8_t*>(picture);
  auto* out = static_cast<uint8_t*>(buf);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pic[y * kLinesize + x] = static_cast<uint8_t>(10 * y + x);
  const int src_x = 3, src_y = 100;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(pic) +
                                                        static_cast<uintptr_t>(src_y * kLinesize + src_x));
  ff_emulated_edge_mc_neon(out, src, kLinesize, kBlock, kBlock, src_x, src_y, kW, kH);
  for (int y = 0; y < kBlock; ++y)
    for (int x = 0; x < kBlock; ++x) EXPECT_EQ(out[y * kLinesize + x], 10 * (kH - 1) + src_x + x);
  munmap(picture, picture_bytes);
  munmap(buf, buf_bytes);
}

TEST(EdgeEmu, InstalledForEightBitStreamsOnly) {
  auto previous = [](uint8_t*, const uint8_t*, ptrdiff_t, int, int, int, int, int, int) {};
  AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
  ASSERT_NE(avctx, nullptr);
  struct Case {
    int bits;
    bool ours;
  };
  for (const Case& c : {Case{0, true}, Case{8, true}, Case{10, false}, Case{12, false}}) {
    EdgeEmuTable table;
    table.emulated_edge_mc = previous;
    avctx->bits_per_raw_sample = c.bits;
    ff_dsputil_init_neon(&table, avctx);
    if (c.ours)
      EXPECT_EQ(table.emulated_edge_mc, &ff_emulated_edge_mc_neon) << c.bits;
    else
      EXPECT_EQ(table.emulated_edge_mc, static_cast<EmulatedEdgeMcFn>(previous)) << c.bits;
  }
  avcodec_free_context(&avctx);
}

}  // namespace
}  // namespace velk::test
