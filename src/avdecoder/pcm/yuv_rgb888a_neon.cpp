#include "avdecoder/pcm/neon_intrinsics.h"
#include "avdecoder/pcm/pcm.h"

namespace velk {
namespace {

// Chroma offsets of the conversion, signed 16-bit.
struct Coefficients {
  static constexpr int16_t kGreenV = 6676;
  static constexpr int16_t kBlueU = -16483;
  static constexpr int16_t kRedV = -13034;
  static constexpr int16_t kGreenU = 3219;
};

// The chroma terms shared by the 16 pixels of one step (8 columns of two rows).
struct ChromaTerms {
  int16x8_t red;      // 102 V - 13034
  int16x8_t green_v;  // 6676 - 52 V
  int16x8_t green_u;  // 3219 - 25 U
  int16x8_t blue;     // 129 U - 16483
};

inline ChromaTerms chromaTerms(uint8x8_t u, uint8x8_t v) {
  // Products are formed in unsigned 16 bits; every final term fits int16, so the wrap-around of
  // the unsigned arithmetic gives the exact signed value (129 * 255 alone does not fit int16).
  ChromaTerms t;
  t.red = vreinterpretq_s16_u16(
      vsubq_u16(vmull_u8(v, vdup_n_u8(102)), vdupq_n_u16(static_cast<uint16_t>(-Coefficients::kRedV))));
  t.green_v = vsubq_s16(vdupq_n_s16(Coefficients::kGreenV),
                        vreinterpretq_s16_u16(vmull_u8(v, vdup_n_u8(52))));
  t.green_u = vsubq_s16(vdupq_n_s16(Coefficients::kGreenU),
                        vreinterpretq_s16_u16(vmull_u8(u, vdup_n_u8(25))));
  t.blue = vreinterpretq_s16_u16(
      vsubq_u16(vmull_u8(u, vdup_n_u8(129)), vdupq_n_u16(static_cast<uint16_t>(-Coefficients::kBlueU))));
  return t;
}

// 8 pixels of one row: 32 bytes R, G, B, 0.
inline void convertRow(const uint8_t* y, const ChromaTerms& c, int16x8_t bias, uint8_t* out) {
  const int16x8_t luma =
      vaddq_s16(bias, vreinterpretq_s16_u16(vmull_u8(vld1_u8(y), vdup_n_u8(74))));
  const int16x8_t r = vqaddq_s16(luma, c.red);
  const int16x8_t g = vqaddq_s16(vqaddq_s16(luma, c.green_v), c.green_u);
  const int16x8_t b = vqaddq_s16(luma, c.blue);
  // (x + 32) >> 6 clamped to 0..255, the rounding added without 16-bit overflow.
  const uint8x8_t r8 = vqrshrun_n_s16(r, 6);
  const uint8x8_t g8 = vqrshrun_n_s16(g, 6);
  const uint8x8_t b8 = vqrshrun_n_s16(b, 6);
  const uint8x8x2_t rb = vzip_u8(r8, b8);
  const uint8x8x2_t g0 = vzip_u8(g8, vdup_n_u8(0));
  const uint8x16x2_t px = vzipq_u8(vcombine_u8(rb.val[0], rb.val[1]), vcombine_u8(g0.val[0], g0.val[1]));
  vst1q_u8(out, px.val[0]);
  vst1q_u8(out + 16, px.val[1]);
}

}  // namespace

int yuv_rgb888a_neon(const uint8_t* const* planes, int stride, uint8_t* dst, int width, int height,
                     int bias) {
  const int steps = width / 8;
  const int row_pairs = height / 2;
  if (steps <= 0 || row_pairs <= 0) return 0;
  const ptrdiff_t luma_stride = stride;
  const ptrdiff_t chroma_stride = stride / 2;
  const ptrdiff_t out_stride = static_cast<ptrdiff_t>(width) * 4;
  const int16x8_t bias16 = vdupq_n_s16(static_cast<int16_t>(static_cast<uint16_t>(bias)));
  const uint8_t* y_row = planes[0];
  const uint8_t* u_row = planes[1];
  const uint8_t* v_row = planes[2];
  for (int pair = 0; pair < row_pairs; ++pair) {
    const uint8_t* y0 = y_row;
    const uint8_t* y1 = y_row + luma_stride;
    uint8_t* out0 = dst;
    uint8_t* out1 = dst + out_stride;
    for (int step = 0; step < steps; ++step) {
      // Exactly 4 chroma samples per plane, each serving two columns.
      const uint8x8_t u4 = neon::load4_u8(u_row + 4 * step);
      const uint8x8_t v4 = neon::load4_u8(v_row + 4 * step);
      const ChromaTerms terms = chromaTerms(vzip_u8(u4, u4).val[0], vzip_u8(v4, v4).val[0]);
      convertRow(y0, terms, bias16, out0);
      convertRow(y1, terms, bias16, out1);
      y0 += 8;
      y1 += 8;
      out0 += 32;
      out1 += 32;
    }
    dst += 2 * out_stride;
    if (pair + 1 < row_pairs) {
      y_row += 2 * luma_stride;
      u_row += chroma_stride;
      v_row += chroma_stride;
    }
  }
  return 0;
}

}  // namespace velk
