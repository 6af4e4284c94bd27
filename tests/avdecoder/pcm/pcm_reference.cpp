/*
 * Scalar versions of the four kernels, written one sample at a time. Each loop is bounded by
 * counts clamped at zero or by products with the count, so a non-positive count runs no
 * iterations. yuv_rgb888a converts each pixel through yuvPixel, which adds the chroma terms with
 * 16-bit saturation and scales by 1/64 into a byte.
 */
#include "avdecoder/pcm/pcm_reference.h"

#include <cstddef>
#include <cstring>

namespace velk::ref {
namespace {

// Clamps the int sum to the int16 range, mimicking a saturating 16-bit lane add.
int16_t saturatingAdd16(int a, int b) {
  const int sum = a + b;
  return static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}

// Divides by 64, rounding to nearest through the +32, then clamps to a byte. For example, 1206
// gives 1238 >> 6 = 19, and a negative value gives 0.
uint8_t scaleToByte(int value) {
  const int scaled = (value + 32) >> 6;
  return static_cast<uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

}  // namespace

void yuv_neon_copy(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int rows, int blocks64,
                   int blocks8, int src_pad) {
  // 32 pairs per 64-byte block and 4 per 8-byte block, with negative counts taken as 0. For
  // example, 3 and 1 give 100 pairs, 200 source bytes per row.
  const ptrdiff_t pairs =
      32 * static_cast<ptrdiff_t>(blocks64 > 0 ? blocks64 : 0) + 4 * (blocks8 > 0 ? blocks8 : 0);
  for (int row = 0; row < rows; ++row) {
    for (ptrdiff_t i = 0; i < pairs; ++i) {
      *dst_u++ = src[2 * i];
      *dst_v++ = src[2 * i + 1];
    }
    // Skips this row's bytes and the pad to reach the next row.
    src += 2 * pairs + src_pad;
  }
}

void copy_channel_lr(uint8_t* buf, int blocks64, int bits, int direction) {
  // 8-, 16- and 32-bit samples take 1, 2 and 4 bytes. Any other width, 24 or 0 included, is
  // handled as 8 bytes.
  const size_t sample = bits == 8 ? 1 : bits == 16 ? 2 : bits == 32 ? 4 : 8;
  // Walks stereo frames of two samples through blocks64 * 64 bytes. A non-positive count gives no
  // frames.
  for (ptrdiff_t frame = 0; frame < static_cast<ptrdiff_t>(blocks64) * 64; frame += 2 * sample) {
    uint8_t* left = buf + frame;
    uint8_t* right = left + sample;
    if (direction == 0)
      std::memcpy(right, left, sample);
    else
      std::memcpy(left, right, sample);
  }
}

void amplify_volume(const uint8_t* src, int blocks64, int bits, int factor, uint8_t* dst) {
  const ptrdiff_t bytes = static_cast<ptrdiff_t>(blocks64) * 64;
  if (bits == 16) {
    // Only the low 16 bits of the factor count, read as signed. 2048 is unity because of the shift
    // by 11: 1000 * 4096 >> 11 = 2000.
    const int f = static_cast<int16_t>(static_cast<uint16_t>(factor));
    for (ptrdiff_t i = 0; i < bytes; i += 2) {
      int16_t s;
      std::memcpy(&s, src + i, 2);
      // The product always fits in an int: at most 32768 * 32768, which is 2^30. The right shift
      // of a negative value rounds toward minus infinity.
      int r = (s * f) >> 11;
      r = r > 32767 ? 32767 : r < -32768 ? -32768 : r;
      const int16_t out = static_cast<int16_t>(r);
      std::memcpy(dst + i, &out, 2);
    }
  } else if (bits == 8) {
    // The 8-bit gain is the low byte, with unity 16 because of the shift by 4. For example, 200 *
    // 32 >> 4 = 400, which clamps to 255. Results are never negative, so there is no lower clamp.
    const int f = factor & 0xFF;
    for (ptrdiff_t i = 0; i < bytes; ++i) {
      const int r = (src[i] * f) >> 4;
      dst[i] = static_cast<uint8_t>(r > 255 ? 255 : r);
    }
  } else {
    for (ptrdiff_t i = 0; i < bytes; ++i) dst[i] = src[i];
  }
}

void yuvPixel(int y, int u, int v, int bias, uint8_t out[4]) {
  // The luma term wraps to 16 bits before use. For example, bias 30000 with Y 255 gives 48,870,
  // which wraps to -16,666.
  const int luma = static_cast<int16_t>(static_cast<uint16_t>(bias + 74 * y));
  const int r = saturatingAdd16(luma, 102 * v - 13034);
  // Green takes both chroma terms through two separate saturating adds, so an intermediate clamp
  // can change the result.
  const int g = saturatingAdd16(saturatingAdd16(luma, 6676 - 52 * v), 3219 - 25 * u);
  const int b = saturatingAdd16(luma, 129 * u - 16483);
  out[0] = scaleToByte(r);
  out[1] = scaleToByte(g);
  out[2] = scaleToByte(b);
  out[3] = 0;
}

int yuv_rgb888a(const uint8_t* const* planes, int stride, uint8_t* dst, int width, int height,
                int bias) {
  // Only whole 8 x 2 steps are converted. Width 13 and height 5 give 8 columns and 4 rows, and the
  // rest of dst stays unwritten.
  const int cols = width / 8 * 8;
  const int rows = height / 2 * 2;
  // The chroma stride is half the luma stride, and each chroma sample serves a 2 x 2 pixel block.
  const ptrdiff_t chroma_stride = stride / 2;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* luma = planes[0] + static_cast<ptrdiff_t>(y) * stride;
    const uint8_t* u = planes[1] + (y / 2) * chroma_stride;
    const uint8_t* v = planes[2] + (y / 2) * chroma_stride;
    // Output rows are packed at width * 4 bytes, with no stride of their own.
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * width * 4;
    for (int x = 0; x < cols; ++x) yuvPixel(luma[x], u[x / 2], v[x / 2], bias, out + 4 * x);
  }
  return 0;
}

}  // namespace velk::ref
