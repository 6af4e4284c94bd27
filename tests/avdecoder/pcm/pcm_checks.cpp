/*
 * Implements the kernel-against-reference checks. Each check builds GuardedBuffers with the
 * requested lead and copies the output buffer, so the NEON kernel and its ref:: counterpart start
 * from identical bytes, guards included. It also keeps untouched copies of the inputs. After both
 * run, differenceFrom compares output to output and each input to its copy, so a write to a source
 * plane or buffer is caught too. The first difference is returned, prefixed by what was being
 * tested. checkNonPositiveCounts instead hands every kernel 0, -1 and INT_MIN and requires that no
 * byte changes.
 */
#include "avdecoder/pcm/pcm_checks.h"

#include <climits>
#include <random>

#include "avdecoder/pcm/guarded_buffer.h"
#include "avdecoder/pcm/pcm.h"
#include "avdecoder/pcm/pcm_reference.h"

namespace velk::test {
namespace {

// An empty difference stays empty, so the chained `if (diff.empty())` checks go on to the next
// buffer.
std::string tagged(const std::string& what, const std::string& difference) {
  return difference.empty() ? "" : what + ": " + difference;
}

}  // namespace

std::string checkYuvRgbTriples(int u_begin, int u_end, int u_step, size_t lead) {
  // 16,384 chroma samples: 256 V values times 64 groups. Each sample covers a 2 x 2 luma block
  // holding the four values 4g to 4g+3. Over the 64 groups, each V therefore meets every Y value
  // from 0 to 255.
  constexpr int kChroma = 256 * 64;  // 64 chroma samples per V value, 4 luma values each
  constexpr int kWidth = 2 * kChroma;
  GuardedBuffer y(2 * kWidth, lead), u(kChroma, lead), v(kChroma, lead);
  for (int c = 0; c < kChroma; ++c) {
    const int group = c % 64;
    v.data()[c] = static_cast<uint8_t>(c / 64);
    y.data()[2 * c] = static_cast<uint8_t>(4 * group);
    y.data()[2 * c + 1] = static_cast<uint8_t>(4 * group + 1);
    y.data()[kWidth + 2 * c] = static_cast<uint8_t>(4 * group + 2);
    y.data()[kWidth + 2 * c + 1] = static_cast<uint8_t>(4 * group + 3);
  }
  // Two rows of 32,768 pixels at 4 bytes each: 262,144 bytes.
  GuardedBuffer ours(static_cast<size_t>(kWidth) * 2 * 4, lead);
  // Copied from ours, so both outputs start with the same guard and fill bytes.
  GuardedBuffer expected(ours);
  const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  for (int uu = u_begin; uu < u_end; uu += u_step) {
    // Fills the whole U plane, so every pixel in this pass shares one U value.
    u.fill(static_cast<uint8_t>(uu));
    yuv_rgb888a_neon(planes, kWidth, ours.data(), kWidth, 2, 0);
    ref::yuv_rgb888a(planes, kWidth, expected.data(), kWidth, 2, 0);
    const std::string diff = ours.differenceFrom(expected);
    if (!diff.empty()) return "U " + std::to_string(uu) + ": " + diff;
  }
  return "";
}

// The planes are sized to end exactly after the last row's width, not a full stride. For example,
// width 24, height 4 and stride 31 give Y 3 * 31 + 24 = 117 bytes, and U and V (2 - 1) * 15 + 12 =
// 27 bytes each.
std::string checkYuvRgbPicture(int width, int height, int stride, int bias, uint32_t seed,
                               size_t lead) {
  std::mt19937 rng(seed);
  const int chroma_stride = stride / 2;
  GuardedBuffer y(static_cast<size_t>((height - 1) * stride + width), lead);
  GuardedBuffer u(static_cast<size_t>((height / 2 - 1) * chroma_stride + width / 2), lead);
  GuardedBuffer v(u.size(), lead);
  y.fillRandom(rng);
  u.fillRandom(rng);
  v.fillRandom(rng);
  GuardedBuffer ours(static_cast<size_t>(width) * height * 4, lead);
  // Random contents show whether either side writes pixels beyond whole 8 x 2 steps, which must
  // keep their old bytes.
  ours.fillRandom(rng);
  GuardedBuffer expected(ours);
  const GuardedBuffer y0(y), u0(u), v0(v);
  const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  // The kernel's return value is checked before the reference runs, and only 0 passes.
  if (yuv_rgb888a_neon(planes, stride, ours.data(), width, height, bias) != 0) return "result not 0";
  ref::yuv_rgb888a(planes, stride, expected.data(), width, height, bias);
  std::string diff = tagged("pixels", ours.differenceFrom(expected));
  if (diff.empty()) diff = tagged("Y plane", y.differenceFrom(y0));
  if (diff.empty()) diff = tagged("U plane", u.differenceFrom(u0));
  if (diff.empty()) diff = tagged("V plane", v.differenceFrom(v0));
  return diff;
}

std::string checkAmplify(int bits, int factor, size_t lead) {
  // 16-bit data needs 65,536 samples of 2 bytes, which is 2,048 blocks of 64. Other widths use 4
  // blocks, 256 bytes, which hold each 8-bit value once.
  const int blocks = bits == 16 ? 65536 * 2 / 64 : 4;
  GuardedBuffer src(static_cast<size_t>(blocks) * 64, lead);
  if (bits == 16) {
    for (int s = 0; s < 65536; ++s) {
      const uint16_t sample = static_cast<uint16_t>(s);
      // Copied in host byte order, the order in which both implementations read it.
      std::memcpy(src.data() + 2 * s, &sample, 2);
    }
  } else if (bits == 8) {
    for (int s = 0; s < 256; ++s) src.data()[s] = static_cast<uint8_t>(s);
  } else {
    // Seeded from the factor, so each factor gets its own reproducible random data.
    std::mt19937 rng(static_cast<uint32_t>(factor));
    src.fillRandom(rng);
  }
  const GuardedBuffer src0(src);
  GuardedBuffer ours(src.size(), lead);
  GuardedBuffer expected(ours);
  // Both implementations read the same src. The source comparison below then shows that neither
  // wrote to it.
  amplify_volume(src.data(), blocks, bits, factor, ours.data());
  ref::amplify_volume(src.data(), blocks, bits, factor, expected.data());
  const std::string what = std::to_string(bits) + "-bit factor " + std::to_string(factor);
  std::string diff = tagged(what, ours.differenceFrom(expected));
  if (diff.empty()) diff = tagged(what + " source", src.differenceFrom(src0));
  return diff;
}

std::string checkCopyChannel(int bits, int direction, int blocks64, uint32_t seed, size_t lead) {
  std::mt19937 rng(seed);
  GuardedBuffer ours(static_cast<size_t>(blocks64) * 64, lead);
  ours.fillRandom(rng);
  GuardedBuffer expected(ours);
  // This kernel works in place, so the random buffer and its copy are both input and output.
  copy_channel_lr(ours.data(), blocks64, bits, direction);
  ref::copy_channel_lr(expected.data(), blocks64, bits, direction);
  return tagged(std::to_string(bits) + "-bit direction " + std::to_string(direction),
                ours.differenceFrom(expected));
}

std::string checkYuvNeonCopy(int width_bytes, int rows, int pad, uint32_t seed, size_t lead) {
  std::mt19937 rng(seed);
  // The width is split as the kernel counts it. For example, 200 bytes gives 3 blocks of 64 and 1
  // block of 8, so row_bytes is 200. Any remainder below 8 is dropped.
  const int blocks64 = width_bytes / 64;
  const int blocks8 = width_bytes % 64 / 8;
  const int row_bytes = 64 * blocks64 + 8 * blocks8;
  // The pad follows every row except the last, so the allocation ends at the last byte read. For
  // example, width 200, rows 3 and pad 37 give 2 * 237 + 200 = 674 bytes.
  GuardedBuffer src(static_cast<size_t>((rows - 1) * (row_bytes + pad) + row_bytes), lead);
  src.fillRandom(rng);
  const GuardedBuffer src0(src);
  // Each row yields row_bytes / 2 U values and as many V values.
  GuardedBuffer u(static_cast<size_t>(rows * row_bytes / 2), lead);
  u.fillRandom(rng);
  GuardedBuffer v(u.size(), lead);
  v.fillRandom(rng);
  GuardedBuffer u_expected(u), v_expected(v);
  yuv_neon_copy(src.data(), u.data(), v.data(), rows, blocks64, blocks8, pad);
  ref::yuv_neon_copy(src.data(), u_expected.data(), v_expected.data(), rows, blocks64, blocks8, pad);
  const std::string what = "width " + std::to_string(width_bytes) + " pad " + std::to_string(pad);
  std::string diff = tagged(what + " U", u.differenceFrom(u_expected));
  if (diff.empty()) diff = tagged(what + " V", v.differenceFrom(v_expected));
  if (diff.empty()) diff = tagged(what + " source", src.differenceFrom(src0));
  return diff;
}

std::string checkNonPositiveCounts() {
  // One-byte buffers: any access beyond them is reported, any write shows as a changed byte.
  GuardedBuffer a(1, 0), b(1, 0), c(1, 0);
  const GuardedBuffer a0(a), b0(b), c0(c);
  const uint8_t* planes[3] = {a.data(), b.data(), c.data()};
  for (int count : {0, -1, INT_MIN}) {
    for (int bits : {8, 16, 32, 64}) {
      // Both directions and every width, each with a non-positive block count.
      copy_channel_lr(a.data(), count, bits, 0);
      copy_channel_lr(a.data(), count, bits, 1);
      amplify_volume(b.data(), count, bits, 4096, a.data());
    }
    // The count goes to rows first, then to both block counts.
    yuv_neon_copy(a.data(), b.data(), c.data(), count, 1, 1, 0);
    yuv_neon_copy(a.data(), b.data(), c.data(), 1, count, count, 0);
    // The count goes to the width first, then to the height.
    yuv_rgb888a_neon(planes, 8, a.data(), count, 2, 0);
    yuv_rgb888a_neon(planes, 8, a.data(), 8, count, 0);
    // Concatenated, so the result is non-empty if any of the three buffers changed.
    std::string diff = a.differenceFrom(a0) + b.differenceFrom(b0) + c.differenceFrom(c0);
    if (!diff.empty()) return "count " + std::to_string(count) + ": " + diff;
  }
  return "";
}

}  // namespace velk::test
