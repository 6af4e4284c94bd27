/*
 * Compares the ARM table members for VC-1 motion compensation, inverse transforms and DC-only
 * transforms, and the NEON edge emulation, against scalar references on GuardedBuffer data. Each
 * check returns "" or a text naming the first mismatch. Every check that draws random data seeds
 * its own std::mt19937, so a seed reproduces a case exactly. Both implementations start from
 * byte-identical output buffers, and inputs are kept as copies and compared afterwards, so writes
 * to the source count as failures too. The DSP table is built once and shared by every check.
 */
#include "avdecoder/arm/arm_checks.h"

#include <algorithm>
#include <memory>
#include <random>

#include "avdecoder/arm/edge_emu.h"
#include "avdecoder/arm/vc1_reference.h"
#include "avdecoder/arm/vc1dsp.h"
#include "avdecoder/pcm/guarded_buffer.h"

namespace velk::test {
namespace {

// An empty difference stays empty, so callers can chain checks on diff.empty(); otherwise the
// difference gets a label saying which call produced it.
std::string tagged(const std::string& what, const std::string& difference) {
  return difference.empty() ? "" : what + ": " + difference;
}

// Row and column come from the flat index and the stride: with stride 11, i 25 is row 2, column 3,
// so Checker gives (2 + 3) % 2 = 1, which is 255.
void fillPattern(GuardedBuffer& buf, Pattern pattern, ptrdiff_t stride, std::mt19937& rng) {
  for (size_t i = 0; i < buf.size(); ++i) {
    const size_t row = i / static_cast<size_t>(stride), col = i % static_cast<size_t>(stride);
    uint8_t value = 0;
    switch (pattern) {
      case Pattern::Random: value = static_cast<uint8_t>(rng()); break;
      case Pattern::Zero: value = 0; break;
      case Pattern::Full: value = 255; break;
      case Pattern::Checker: value = (row + col) % 2 ? 255 : 0; break;
      case Pattern::RandomExtremes: value = rng() % 2 ? 255 : 0; break;
      case Pattern::Rows: value = row % 2 ? 255 : 0; break;
      case Pattern::Columns: value = col % 2 ? 255 : 0; break;
    }
    buf.data()[i] = value;
  }
}

// The function-local static is initialised once, on first use, and every check reads the same
// table afterwards.
const Vc1DspTable& table() {
  static const Vc1DspTable dsp = [] {
    Vc1DspTable t;
    ff_vc1dsp_init_arm(&t);
    return t;
  }();
  return dsp;
}

struct TransformShape {
  int cols, rows;
  Vc1InvTransFn ours_dc, ref_dc;
};

// T4x4 falls through to the final return, so every enum value gets a shape and no path ends
// without a return.
TransformShape shapeOf(Transform kind) {
  const Vc1DspTable& dsp = table();
  switch (kind) {
    case Transform::T8x8: return {8, 8, dsp.vc1_inv_trans_8x8_dc, ref::vc1_inv_trans_8x8_dc};
    case Transform::T8x4: return {8, 4, dsp.vc1_inv_trans_8x4_dc, ref::vc1_inv_trans_8x4_dc};
    case Transform::T4x8: return {4, 8, dsp.vc1_inv_trans_4x8_dc, ref::vc1_inv_trans_4x8_dc};
    case Transform::T4x4: break;
  }
  return {4, 4, dsp.vc1_inv_trans_4x4_dc, ref::vc1_inv_trans_4x4_dc};
}

// Exactly 64 coefficients in their own allocation.
std::unique_ptr<int16_t[]> coefficientBlock(Coefficients kind, std::mt19937& rng) {
  std::unique_ptr<int16_t[]> block(new int16_t[64]);
  for (int i = 0; i < 64; ++i) {
    int value = 0;
    switch (kind) {
      case Coefficients::FullRange: value = static_cast<int16_t>(rng()); break;
      // The result lies in -2048..2047.
      case Coefficients::Limited: value = static_cast<int>(rng() % 4096) - 2048; break;
      case Coefficients::AllMax: value = 32767; break;
      case Coefficients::AllMin: value = -32768; break;
      // Adding i / 8 flips the start of each row: i 0 gives -32768, i 1 gives 32767, and i 8 gives
      // 8 + 1 = 9, which is odd, so 32767. The result is a checkerboard of the extremes.
      case Coefficients::Alternating: value = (i + i / 8) % 2 ? 32767 : -32768; break;
      // About one in eight coefficients is nonzero, in -512..511; a nonzero one draws from rng a
      // second time.
      case Coefficients::Sparse: value = rng() % 8 ? 0 : static_cast<int>(rng() % 1024) - 512; break;
    }
    block[i] = static_cast<int16_t>(value);
  }
  return block;
}

// The last row counts only its used columns, so nothing follows the final sample: 8 × 8 at stride
// 11 is 7 × 11 + 8 = 85 bytes.
size_t footprint(int cols, int rows, ptrdiff_t stride) {
  return static_cast<size_t>((rows - 1) * stride + cols);
}

}  // namespace

std::string checkVc1Mc(int h, int v, bool avg, int rnd, ptrdiff_t stride, Pattern pattern,
                       uint32_t seed, size_t lead) {
  std::mt19937 rng(seed);
  // This is 10 × stride + 11 bytes; the block pointer below, one row and one column in, is block
  // pixel (0, 0).
  GuardedBuffer src(footprint(11, 11, stride), lead);  // rows -1..9, columns -1..9
  fillPattern(src, pattern, stride, rng);
  // Kept so that any write to the source shows up below.
  const GuardedBuffer src0(src);
  GuardedBuffer ours(footprint(8, 8, stride), lead);
  // Random starting pixels, copied into expected, give the avg forms the same prior values and
  // force the put forms to overwrite identically.
  ours.fillRandom(rng);
  GuardedBuffer expected(ours);
  const uint8_t* block = src.data() + stride + 1;
  // The table index is h + 4 v: h 1, v 2 gives slot 9.
  const Vc1MspelFn fn = (avg ? table().avg_vc1_mspel_pixels_tab : table().put_vc1_mspel_pixels_tab)[h + 4 * v];
  fn(ours.data(), block, stride, rnd);
  ref::vc1_mspel_mc(expected.data(), block, stride, h, v, rnd, avg);
  const std::string what = std::string(avg ? "avg" : "put") + " mc" + std::to_string(h) +
                           std::to_string(v) + " rnd " + std::to_string(rnd) + " stride " +
                           std::to_string(stride);
  std::string diff = tagged(what, ours.differenceFrom(expected));
  // The source is checked only when the output matched, so just one difference is reported.
  if (diff.empty()) diff = tagged(what + " source", src.differenceFrom(src0));
  return diff;
}

std::string checkVc1Transform(Transform kind, Coefficients coefficients, uint32_t seed,
                              ptrdiff_t stride, size_t lead) {
  std::mt19937 rng(seed);
  const std::unique_ptr<int16_t[]> ours_block = coefficientBlock(coefficients, rng);
  int16_t expected_block[64];
  std::copy(ours_block.get(), ours_block.get() + 64, expected_block);
  const std::string what = "transform " + std::to_string(static_cast<int>(kind)) + " set " +
                           std::to_string(static_cast<int>(coefficients));
  // The 8x8 form transforms the coefficients in place; the other forms add into pixels.
  if (kind == Transform::T8x8) {
    table().vc1_inv_trans_8x8(ours_block.get());
    ref::vc1_inv_trans_8x8(expected_block);
  } else {
    // The adding forms change the pixels and leave the coefficients as they were.
    const TransformShape shape = shapeOf(kind);
    GuardedBuffer ours(footprint(shape.cols, shape.rows, stride), lead);
    ours.fillRandom(rng);
    GuardedBuffer expected(ours);
    const Vc1DspTable& dsp = table();
    const Vc1InvTransFn fn = kind == Transform::T8x4   ? dsp.vc1_inv_trans_8x4
                             : kind == Transform::T4x8 ? dsp.vc1_inv_trans_4x8
                                                       : dsp.vc1_inv_trans_4x4;
    const Vc1InvTransFn ref_fn = kind == Transform::T8x4   ? ref::vc1_inv_trans_8x4
                                 : kind == Transform::T4x8 ? ref::vc1_inv_trans_4x8
                                                           : ref::vc1_inv_trans_4x4;
    fn(ours.data(), stride, ours_block.get());
    ref_fn(expected.data(), stride, expected_block);
    const std::string diff = ours.differenceFrom(expected);
    if (!diff.empty()) return what + " pixels: " + diff;
  }
  // The coefficients are compared for every kind.
  for (int i = 0; i < 64; ++i) {
    if (ours_block[i] != expected_block[i]) {
      return what + " coefficient " + std::to_string(i) + " is " + std::to_string(ours_block[i]) +
             ", expected " + std::to_string(expected_block[i]);
    }
  }
  return "";
}

std::string checkVc1Dc(Transform kind, int d_begin, int d_end, int d_step, ptrdiff_t stride,
                       size_t lead) {
  const TransformShape shape = shapeOf(kind);
  GuardedBuffer pixels(footprint(shape.cols, shape.rows, stride), lead);
  // Values across 0..255, both ends included.
  for (size_t i = 0; i < pixels.size(); ++i) pixels.data()[i] = static_cast<uint8_t>(i * 37 % 256);
  pixels.data()[0] = 0;
  pixels.data()[pixels.size() - 1] = 255;
  std::unique_ptr<int16_t[]> block(new int16_t[64]);
  // Only block[0] changes between iterations; the others keep fixed nonzero values.
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(i * 1237);
  for (int d = d_begin; d < d_end; d += d_step) {
    block[0] = static_cast<int16_t>(d);
    // Fresh copies for each d keep the results from accumulating.
    GuardedBuffer ours(pixels), expected(pixels);
    shape.ours_dc(ours.data(), stride, block.get());
    shape.ref_dc(expected.data(), stride, block.get());
    const std::string diff = ours.differenceFrom(expected);
    if (!diff.empty()) {
      return "dc form " + std::to_string(static_cast<int>(kind)) + " d " + std::to_string(d) +
             ": " + diff;
    }
  }
  return "";
}

std::string checkEdgeEmu(uint32_t seed, int cases) {
  std::mt19937 rng(seed);
  // The pick is inclusive of both lo and hi.
  auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  for (int n = 0; n < cases; ++n) {
    const int w = pick(1, 40), h = pick(1, 40);
    const int block_w = pick(1, 24), block_h = pick(1, 24);
    // The line size is at least as wide as both the picture and the block, plus up to 9 bytes of
    // padding.
    const ptrdiff_t linesize = std::max(w, block_w) + pick(0, 9);
    // The range runs from a block lying 40 samples wholly left of (or above) the picture to one
    // starting 40 beyond its right (or bottom) edge.
    const int src_x = pick(-block_w - 40, w + 40), src_y = pick(-block_h - 40, h + 40);
    GuardedBuffer picture(footprint(w, h, linesize), n % 2);
    picture.fillRandom(rng);
    const GuardedBuffer picture0(picture);
    GuardedBuffer ours(footprint(block_w, block_h, linesize), n % 3);
    ours.fillRandom(rng);
    GuardedBuffer expected(ours), model(ours);
    // The position may lie outside the picture, so its address is formed as an integer.
    const uint8_t* src = reinterpret_cast<const uint8_t*>(
        reinterpret_cast<uintptr_t>(picture.data()) + static_cast<uintptr_t>(src_y * linesize + src_x));
    ff_emulated_edge_mc_neon(ours.data(), src, linesize, block_w, block_h, src_x, src_y, w, h);
    ref::emulated_edge_mc(expected.data(), src, linesize, block_w, block_h, src_x, src_y, w, h);
    for (int y = 0; y < block_h; ++y) {
      for (int x = 0; x < block_w; ++x) {
        // This is the clamp model: each output sample copies the nearest picture sample, row and
        // column clamped separately.
        const int py = std::clamp(src_y + y, 0, h - 1), px = std::clamp(src_x + x, 0, w - 1);
        model.data()[y * linesize + x] = picture.data()[py * linesize + px];
      }
    }
    const std::string what = "picture " + std::to_string(w) + "x" + std::to_string(h) +
                             " block " + std::to_string(block_w) + "x" + std::to_string(block_h) +
                             " at (" + std::to_string(src_x) + ", " + std::to_string(src_y) +
                             ") linesize " + std::to_string(linesize);
    // Ours is checked against the model first, then the reference against the model, then the
    // picture for being left unchanged.
    std::string diff = tagged(what + " model", ours.differenceFrom(model));
    if (diff.empty()) diff = tagged(what + " reference", expected.differenceFrom(model));
    if (diff.empty()) diff = tagged(what + " picture", picture.differenceFrom(picture0));
    if (!diff.empty()) return diff;
  }
  return "";
}

}  // namespace velk::test
