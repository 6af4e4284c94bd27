// Times every vector kernel against its scalar reference on the same data and prints
// "ratio NAME VALUE" (our time over the reference's; lower is better).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "avdecoder/arm/edge_emu.h"
#include "avdecoder/arm/vc1_reference.h"
#include "avdecoder/arm/vc1dsp.h"
#include "avdecoder/pcm/pcm.h"
#include "avdecoder/pcm/pcm_reference.h"

namespace {

using Clock = std::chrono::steady_clock;
using Batch = std::function<void(int iteration)>;

// Wall time of running the batch the given number of times, each call getting its iteration index;
// the steady clock keeps the figure monotonic.
double secondsFor(const Batch& batch, int iterations) {
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) batch(i);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several rounds, the two sides alternating so that both see the same machine state.
void compare(const std::string& name, const Batch& ours, const Batch& reference) {
  // Calibrated on the reference side only, so both sides then run the same count. Example: a
  // reference batch of 3 µs stops doubling at 8192 iterations (about 24.6 ms), since 4096 take
  // about 12.3 ms, under 0.02 s.
  int iterations = 1;
  while (secondsFor(reference, iterations) < 0.02) iterations *= 2;
  // Starting at 1e30 lets the first round always replace the value. Keeping the minimum of seven
  // rounds drops the rounds slowed by other load.
  double best_ours = 1e30, best_reference = 1e30;
  for (int round = 0; round < 7; ++round) {
    best_ours = std::min(best_ours, secondsFor(ours, iterations));
    best_reference = std::min(best_reference, secondsFor(reference, iterations));
  }
  // Per-batch time in nanoseconds. For the VC-1 and edge batches this covers all 256 blocks of one
  // batch, not one block.
  std::printf("time %s ours_ns %.1f reference_ns %.1f\n", name.c_str(), best_ours / iterations * 1e9,
              best_reference / iterations * 1e9);
  // Both bests cover the same iteration count, so their quotient is the per-call ratio. For
  // example, 0.250 means the kernel took a quarter of the reference's time.
  std::printf("ratio %s %.3f\n", name.c_str(), best_ours / best_reference);
  std::fflush(stdout);
}

// Each byte keeps the low 8 bits of one generator output.
std::vector<uint8_t> randomBytes(size_t size, std::mt19937& rng) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

void benchPictureAndAudio(std::mt19937& rng) {
  {  // still image of a 1280 x 720 frame
    // A 4:2:0 frame: 921600 luma bytes, 230400 in each chroma plane, and 4 output bytes per pixel.
    const int w = 1280, h = 720;
    const std::vector<uint8_t> y = randomBytes(w * h, rng), u = randomBytes(w * h / 4, rng),
                               v = randomBytes(w * h / 4, rng);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    compare("yuv_rgb888a_neon",
            [&](int) { velk::yuv_rgb888a_neon(planes, w, out.data(), w, h, 0); },
            [&](int) { velk::ref::yuv_rgb888a(planes, w, out.data(), w, h, 0); });
  }
  {  // chroma split of a 1918 x 1080 picture: widthmod8 1912, stride 1920
    // 540 rows is half of 1080. Each row is split as 29 blocks of 64 bytes (1912 / 64) and 7
    // groups of 8 bytes ((1912 - 1856) / 8), with 8 bytes of padding after it. u and v each
    // receive half of the row's bytes.
    const int width = 1912, rows = 540, pad = 8;
    const std::vector<uint8_t> src = randomBytes(static_cast<size_t>(rows) * (width + pad), rng);
    std::vector<uint8_t> u(static_cast<size_t>(rows) * width / 2), v(u.size());
    compare("yuv_neon_copy",
            [&](int) { velk::yuv_neon_copy(src.data(), u.data(), v.data(), rows, width / 64, width % 64 / 8, pad); },
            [&](int) { velk::ref::yuv_neon_copy(src.data(), u.data(), v.data(), rows, width / 64, width % 64 / 8, pad); });
  }
  {  // one 8192-byte audio buffer of 16-bit stereo
    std::vector<uint8_t> pcm = randomBytes(8192, rng);
    std::vector<uint8_t> out(8192);
    // The last argument alternates between 0 and 1 from one iteration to the next, so both values
    // are timed equally. The call works on pcm in place, so later iterations see earlier results.
    compare("copy_channel_lr",
            [&](int i) { velk::copy_channel_lr(pcm.data(), 128, 16, i & 1); },
            [&](int i) { velk::ref::copy_channel_lr(pcm.data(), 128, 16, i & 1); });
    compare("amplify_volume",
            [&](int) { velk::amplify_volume(pcm.data(), 128, 16, 4096, out.data()); },
            [&](int) { velk::ref::amplify_volume(pcm.data(), 128, 16, 4096, out.data()); });
  }
}

// 256 blocks per batch, spread over a picture so that each call sees other data.
constexpr int kBlocks = 256;
// With this stride, the block grid spans columns 8 to 263 and rows 8 to 79. That leaves at least 8
// bytes around every 8x8 block for the neighbours the filters read.
constexpr ptrdiff_t kStride = 272;

void benchVc1(std::mt19937& rng) {
  velk::Vc1DspTable dsp;
  velk::ff_vc1dsp_init_arm(&dsp);
  const std::vector<uint8_t> picture = randomBytes(kStride * 160, rng);
  std::vector<uint8_t> dst = randomBytes(kStride * 160, rng);
  std::vector<ptrdiff_t> offsets;
  // Example: k = 33 gives row 8 + 9 = 17 and column 8 + 8 = 16, so the offset is 17 × 272 + 16 =
  // 4640.
  for (int k = 0; k < kBlocks; ++k) offsets.push_back((8 + 9 * (k / 32)) * kStride + 8 + 8 * (k % 32));
  for (bool avg : {false, true}) {
    for (int index = 0; index < 16; ++index) {
      // The table index encodes the two filter positions, which the reference takes explicitly.
      // Example: index 6 gives h = 2 and v = 1, so the kernel is named put_vc1_mspel_mc21_neon.
      const int h = index % 4, v = index / 4;
      const velk::Vc1MspelFn fn = (avg ? dsp.avg_vc1_mspel_pixels_tab : dsp.put_vc1_mspel_pixels_tab)[index];
      const std::string name = std::string(avg ? "avg" : "put") + "_vc1_mspel_mc" + std::to_string(h) +
                               std::to_string(v) + "_neon";
      compare(name,
              [&](int) {
                // The last argument alternates between neighbouring blocks. dst is never restored,
                // so the averaging forms read what earlier iterations wrote.
                for (int k = 0; k < kBlocks; ++k) fn(dst.data() + offsets[k], picture.data() + offsets[k], kStride, k & 1);
              },
              [&](int) {
                for (int k = 0; k < kBlocks; ++k)
                  velk::ref::vc1_mspel_mc(dst.data() + offsets[k], picture.data() + offsets[k], kStride, h, v, k & 1, avg);
              });
    }
  }

  std::vector<int16_t> blocks(64 * kBlocks);
  // Coefficients in [-512, 511]: rng() % 1024 gives 0 to 1023, minus 512.
  for (int16_t& c : blocks) c = static_cast<int16_t>(static_cast<int>(rng() % 1024) - 512);
  // This transform takes only the coefficients and works on them in place, so each iteration
  // transforms the previous one's output.
  compare("vc1_inv_trans_8x8_neon",
          [&](int) { for (int k = 0; k < kBlocks; ++k) dsp.vc1_inv_trans_8x8(&blocks[64 * k]); },
          [&](int) { for (int k = 0; k < kBlocks; ++k) velk::ref::vc1_inv_trans_8x8(&blocks[64 * k]); });
  // Refilled so that the adding transforms start from fresh coefficients rather than the 8x8
  // pass's leftovers.
  for (int16_t& c : blocks) c = static_cast<int16_t>(static_cast<int>(rng() % 1024) - 512);
  // Pairs each kernel with its reference under one signature (destination, stride, coefficients),
  // so one loop times all seven.
  struct Adding {
    const char* name;
    velk::Vc1InvTransFn ours, reference;
  };
  const Adding adding[] = {
      {"vc1_inv_trans_8x4_neon", dsp.vc1_inv_trans_8x4, velk::ref::vc1_inv_trans_8x4},
      {"vc1_inv_trans_4x8_neon", dsp.vc1_inv_trans_4x8, velk::ref::vc1_inv_trans_4x8},
      {"vc1_inv_trans_4x4_neon", dsp.vc1_inv_trans_4x4, velk::ref::vc1_inv_trans_4x4},
      {"vc1_inv_trans_8x8_dc_neon", dsp.vc1_inv_trans_8x8_dc, velk::ref::vc1_inv_trans_8x8_dc},
      {"vc1_inv_trans_8x4_dc_neon", dsp.vc1_inv_trans_8x4_dc, velk::ref::vc1_inv_trans_8x4_dc},
      {"vc1_inv_trans_4x8_dc_neon", dsp.vc1_inv_trans_4x8_dc, velk::ref::vc1_inv_trans_4x8_dc},
      {"vc1_inv_trans_4x4_dc_neon", dsp.vc1_inv_trans_4x4_dc, velk::ref::vc1_inv_trans_4x4_dc},
  };
  for (const Adding& a : adding) {
    compare(a.name,
            [&](int) { for (int k = 0; k < kBlocks; ++k) a.ours(dst.data() + offsets[k], kStride, &blocks[64 * k]); },
            [&](int) { for (int k = 0; k < kBlocks; ++k) a.reference(dst.data() + offsets[k], kStride, &blocks[64 * k]); });
  }
}

void benchEdgeEmulation(std::mt19937& rng) {
  // Blocks of the sizes the decoders ask for (8x8 + 1 or + 3, 16x16 + 1 or + 3), straddling the
  // edges of a 64 x 48 picture.
  constexpr int kW = 64, kH = 48;
  constexpr ptrdiff_t kLinesize = 96;
  const std::vector<uint8_t> picture = randomBytes(kLinesize * kH, rng);
  std::vector<uint8_t> buf(kLinesize * 24);
  struct Call {
    int block_w, block_h, src_x, src_y;
    const uint8_t* src;
  };
  std::vector<Call> calls;
  const int sizes[] = {9, 11, 17, 19};
  for (int k = 0; k < kBlocks; ++k) {
    const int bw = sizes[rng() % 4], bh = sizes[rng() % 4];
    // The block starts near the left or the right edge with equal odds, then moves back by half
    // its width. Example: bw = 17 with a draw of 3 gives x = 3 - 8 = -5, covering columns -5 to
    // 11.
    const int x = static_cast<int>(rng() % 2 ? rng() % 12 : kW - 12 + rng() % 12) - bw / 2;
    const int y = static_cast<int>(rng() % 2 ? rng() % 12 : kH - 12 + rng() % 12) - bh / 2;
    // The address is formed in integer arithmetic because negative x or y put it before the
    // picture buffer. The emulation uses src_x, src_y and the picture size to tell which pixels
    // exist.
    calls.push_back({bw, bh, x, y,
                     reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(picture.data()) +
                                                      static_cast<uintptr_t>(y * kLinesize + x))});
  }
  // Both sides replay the same 256 prepared calls into the same scratch buffer.
  compare("ff_emulated_edge_mc_neon",
          [&](int) {
            for (const Call& c : calls)
              velk::ff_emulated_edge_mc_neon(buf.data(), c.src, kLinesize, c.block_w, c.block_h, c.src_x, c.src_y, kW, kH);
          },
          [&](int) {
            for (const Call& c : calls)
              velk::ref::emulated_edge_mc(buf.data(), c.src, kLinesize, c.block_w, c.block_h, c.src_x, c.src_y, kW, kH);
          });
}

}  // namespace

int main() {
  // Every header line starts with '#', so readers of the "time" and "ratio" lines can skip it.
  std::printf("# kernels and scalar references: the same sources as the library and the tests, each "
              "compiled here with %s\n", VELK_BENCH_FLAGS);
  std::printf("# the references are plain C++, compiled as they are (GCC's -O2 auto-vectoriser, its "
              "very-cheap model, stays on for both sides)\n");
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
  std::printf("# NEON intrinsics, native\n");
#else
  std::printf("# NEON intrinsics through SIMDe on %s\n",
#if defined(__AVX2__)
              "x86 with AVX2"
#elif defined(__SSE4_1__)
              "x86 with SSE4.1"
#else
              "x86 with the SSE2 baseline"
#endif
  );
#endif
  std::printf("# compiler %s\n", __VERSION__);
  // A fixed seed gives the same data on every run. The three groups share the generator, so each
  // group's data also depends on the order of the calls below.
  std::mt19937 rng(2024);
  benchPictureAndAudio(rng);
  benchVc1(rng);
  benchEdgeEmulation(rng);
  return 0;
}
