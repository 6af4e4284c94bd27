// VC-1 inverse transforms. Each one-dimensional pass runs on four or eight lines at once, one
// line per lane, in 32-bit lanes; between the passes the values are narrowed to 16 bits with
// wrap-around, as a 16-bit intermediate block stores them, and transposed.
#include "avdecoder/arm/vc1dsp.h"
#include "avdecoder/pcm/neon_intrinsics.h"

namespace velk {
namespace {

// 8-point transform of s0..s7 with bias B, shift K and C added to outputs 4..7.
template <int B, int K, int C>
inline void idct8(const int16x4_t s[8], int16x4_t out[8]) {
  const int32x4_t bias = vdupq_n_s32(B);
  const int32x4_t t1 = vmlaq_n_s32(bias, vaddl_s16(s[0], s[4]), 12);
  const int32x4_t t2 = vmlaq_n_s32(bias, vsubl_s16(s[0], s[4]), 12);
  const int32x4_t t3 = vmlal_n_s16(vmull_n_s16(s[2], 16), s[6], 6);
  const int32x4_t t4 = vmlsl_n_s16(vmull_n_s16(s[2], 6), s[6], 16);
  const int32x4_t t5 = vaddq_s32(t1, t3);
  const int32x4_t t6 = vaddq_s32(t2, t4);
  const int32x4_t t7 = vsubq_s32(t2, t4);
  const int32x4_t t8 = vsubq_s32(t1, t3);
  int32x4_t u1 = vmull_n_s16(s[1], 16);
  u1 = vmlal_n_s16(u1, s[3], 15);
  u1 = vmlal_n_s16(u1, s[5], 9);
  u1 = vmlal_n_s16(u1, s[7], 4);
  int32x4_t u2 = vmull_n_s16(s[1], 15);
  u2 = vmlsl_n_s16(u2, s[3], 4);
  u2 = vmlsl_n_s16(u2, s[5], 16);
  u2 = vmlsl_n_s16(u2, s[7], 9);
  int32x4_t u3 = vmull_n_s16(s[1], 9);
  u3 = vmlsl_n_s16(u3, s[3], 16);
  u3 = vmlal_n_s16(u3, s[5], 4);
  u3 = vmlal_n_s16(u3, s[7], 15);
  int32x4_t u4 = vmull_n_s16(s[1], 4);
  u4 = vmlsl_n_s16(u4, s[3], 9);
  u4 = vmlal_n_s16(u4, s[5], 15);
  u4 = vmlsl_n_s16(u4, s[7], 16);
  out[0] = vshrn_n_s32(vaddq_s32(t5, u1), K);
  out[1] = vshrn_n_s32(vaddq_s32(t6, u2), K);
  out[2] = vshrn_n_s32(vaddq_s32(t7, u3), K);
  out[3] = vshrn_n_s32(vaddq_s32(t8, u4), K);
  const int32x4_t c = vdupq_n_s32(C);
  out[4] = vshrn_n_s32(vaddq_s32(vsubq_s32(t8, u4), c), K);
  out[5] = vshrn_n_s32(vaddq_s32(vsubq_s32(t7, u3), c), K);
  out[6] = vshrn_n_s32(vaddq_s32(vsubq_s32(t6, u2), c), K);
  out[7] = vshrn_n_s32(vaddq_s32(vsubq_s32(t5, u1), c), K);
}

// 4-point transform of s0..s3 with bias B and shift K.
template <int B, int K>
inline void idct4(const int16x4_t s[4], int16x4_t out[4]) {
  const int32x4_t bias = vdupq_n_s32(B);
  const int32x4_t t1 = vmlaq_n_s32(bias, vaddl_s16(s[0], s[2]), 17);
  const int32x4_t t2 = vmlaq_n_s32(bias, vsubl_s16(s[0], s[2]), 17);
  const int32x4_t t3 = vmlal_n_s16(vmull_n_s16(s[1], 22), s[3], 10);
  const int32x4_t t4 = vmlsl_n_s16(vmull_n_s16(s[3], 22), s[1], 10);
  out[0] = vshrn_n_s32(vaddq_s32(t1, t3), K);
  out[1] = vshrn_n_s32(vsubq_s32(t2, t4), K);
  out[2] = vshrn_n_s32(vaddq_s32(t2, t4), K);
  out[3] = vshrn_n_s32(vsubq_s32(t1, t3), K);
}

// Transposes of 16-bit matrices: out[k] lane r = in[r] lane k.
inline void transpose4x4(const int16x4_t in[4], int16x4_t out[4]) {
  const int16x4x2_t t01 = vtrn_s16(in[0], in[1]);
  const int16x4x2_t t23 = vtrn_s16(in[2], in[3]);
  const int32x2x2_t even = vtrn_s32(vreinterpret_s32_s16(t01.val[0]), vreinterpret_s32_s16(t23.val[0]));
  const int32x2x2_t odd = vtrn_s32(vreinterpret_s32_s16(t01.val[1]), vreinterpret_s32_s16(t23.val[1]));
  out[0] = vreinterpret_s16_s32(even.val[0]);
  out[1] = vreinterpret_s16_s32(odd.val[0]);
  out[2] = vreinterpret_s16_s32(even.val[1]);
  out[3] = vreinterpret_s16_s32(odd.val[1]);
}

// Four rows of 8 to eight rows of 4.
inline void transpose4x8(const int16x8_t in[4], int16x4_t out[8]) {
  const int16x8x2_t z01 = vzipq_s16(in[0], in[1]);
  const int16x8x2_t z23 = vzipq_s16(in[2], in[3]);
  const int32x4x2_t lo = vzipq_s32(vreinterpretq_s32_s16(z01.val[0]), vreinterpretq_s32_s16(z23.val[0]));
  const int32x4x2_t hi = vzipq_s32(vreinterpretq_s32_s16(z01.val[1]), vreinterpretq_s32_s16(z23.val[1]));
  const int32x4_t pairs[4] = {lo.val[0], lo.val[1], hi.val[0], hi.val[1]};
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = vget_low_s16(vreinterpretq_s16_s32(pairs[i]));
    out[2 * i + 1] = vget_high_s16(vreinterpretq_s16_s32(pairs[i]));
  }
}

// Eight rows of 4 to four rows of 8: rows 0..3 fill the low halves, rows 4..7 the high halves.
inline void transpose8x4(const int16x4_t in[8], int16x8_t out[4]) {
  const int16x8x2_t t01 = vtrnq_s16(vcombine_s16(in[0], in[4]), vcombine_s16(in[1], in[5]));
  const int16x8x2_t t23 = vtrnq_s16(vcombine_s16(in[2], in[6]), vcombine_s16(in[3], in[7]));
  const int32x4x2_t even = vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
  const int32x4x2_t odd = vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
  out[0] = vreinterpretq_s16_s32(even.val[0]);
  out[1] = vreinterpretq_s16_s32(odd.val[0]);
  out[2] = vreinterpretq_s16_s32(even.val[1]);
  out[3] = vreinterpretq_s16_s32(odd.val[1]);
}

inline void transpose8x8(int16x8_t m[8]) {
  const int16x8x2_t t01 = vtrnq_s16(m[0], m[1]);
  const int16x8x2_t t23 = vtrnq_s16(m[2], m[3]);
  const int16x8x2_t t45 = vtrnq_s16(m[4], m[5]);
  const int16x8x2_t t67 = vtrnq_s16(m[6], m[7]);
  const int32x4x2_t a0 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
  const int32x4x2_t a1 = vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
  const int32x4x2_t b0 = vtrnq_s32(vreinterpretq_s32_s16(t45.val[0]), vreinterpretq_s32_s16(t67.val[0]));
  const int32x4x2_t b1 = vtrnq_s32(vreinterpretq_s32_s16(t45.val[1]), vreinterpretq_s32_s16(t67.val[1]));
  // a*: rows 0..3, b*: rows 4..7; low halves hold columns 0..3, high halves columns 4..7.
  auto join_low = [](int32x4_t top, int32x4_t bottom) {
    return vcombine_s16(vget_low_s16(vreinterpretq_s16_s32(top)), vget_low_s16(vreinterpretq_s16_s32(bottom)));
  };
  auto join_high = [](int32x4_t top, int32x4_t bottom) {
    return vcombine_s16(vget_high_s16(vreinterpretq_s16_s32(top)), vget_high_s16(vreinterpretq_s16_s32(bottom)));
  };
  m[0] = join_low(a0.val[0], b0.val[0]);
  m[1] = join_low(a1.val[0], b1.val[0]);
  m[2] = join_low(a0.val[1], b0.val[1]);
  m[3] = join_low(a1.val[1], b1.val[1]);
  m[4] = join_high(a0.val[0], b0.val[0]);
  m[5] = join_high(a1.val[0], b1.val[0]);
  m[6] = join_high(a0.val[1], b0.val[1]);
  m[7] = join_high(a1.val[1], b1.val[1]);
}

// Adds 8 residuals to the 8 pixels at dest, clamping to 0..255. The sum fits int16.
inline void addRow8(uint8_t* dest, int16x8_t residual) {
  const uint16x8_t sum = vaddw_u8(vreinterpretq_u16_s16(residual), vld1_u8(dest));
  vst1_u8(dest, vqmovun_s16(vreinterpretq_s16_u16(sum)));
}

// Adds two rows of 4 residuals to the 4 pixels at each of a and b, touching no other byte.
inline void addRows4(uint8_t* a, uint8_t* b, int16x4_t res_a, int16x4_t res_b) {
  const uint16x8_t sum =
      vaddw_u8(vreinterpretq_u16_s16(vcombine_s16(res_a, res_b)), neon::load4x2_u8(a, b));
  neon::store4x2_u8(a, b, vqmovun_s16(vreinterpretq_s16_u16(sum)));
}

// One pass over 8 lanes held as two halves of 4.
template <int B, int K, int C>
inline void idct8Wide(const int16x8_t in[8], int16x8_t out[8]) {
  int16x4_t lo[8], hi[8], out_lo[8], out_hi[8];
  for (int i = 0; i < 8; ++i) {
    lo[i] = vget_low_s16(in[i]);
    hi[i] = vget_high_s16(in[i]);
  }
  idct8<B, K, C>(lo, out_lo);
  idct8<B, K, C>(hi, out_hi);
  for (int i = 0; i < 8; ++i) out[i] = vcombine_s16(out_lo[i], out_hi[i]);
}

template <int B, int K>
inline void idct4Wide(const int16x8_t in[4], int16x8_t out[4]) {
  int16x4_t lo[4], hi[4], out_lo[4], out_hi[4];
  for (int i = 0; i < 4; ++i) {
    lo[i] = vget_low_s16(in[i]);
    hi[i] = vget_high_s16(in[i]);
  }
  idct4<B, K>(lo, out_lo);
  idct4<B, K>(hi, out_hi);
  for (int i = 0; i < 4; ++i) out[i] = vcombine_s16(out_lo[i], out_hi[i]);
}

}  // namespace

void vc1_inv_trans_8x8_neon(int16_t* block) {
  // Stored row k holds coefficient k of every line, so the first pass runs on all 8 lines at once.
  int16x8_t m[8], pass[8];
  for (int k = 0; k < 8; ++k) m[k] = vld1q_s16(block + 8 * k);
  idct8Wide<4, 3, 0>(m, pass);
  transpose8x8(pass);
  idct8Wide<64, 7, 1>(pass, m);
  for (int k = 0; k < 8; ++k) vst1q_s16(block + 8 * k, m[k]);
}

void vc1_inv_trans_8x4_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  int16x8_t rows[4], cols[4], res[4];
  int16x4_t coef[8], pass[8];
  for (int r = 0; r < 4; ++r) rows[r] = vld1q_s16(block + 8 * r);
  transpose4x8(rows, coef);  // coef[k] lane r: coefficient k of row r
  idct8<4, 3, 0>(coef, pass);
  transpose8x4(pass, cols);  // cols[k] lane c: first-pass value of row k, column c
  idct4Wide<64, 7>(cols, res);
  for (int r = 0; r < 4; ++r) addRow8(dest + r * stride, res[r]);
}

void vc1_inv_trans_4x8_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  int16x4_t rows[8], res[8];
  int16x8_t coef[4], pass[4];
  for (int r = 0; r < 8; ++r) rows[r] = vld1_s16(block + 8 * r);
  transpose8x4(rows, coef);  // coef[k] lane r: coefficient k of row r
  idct4Wide<4, 3>(coef, pass);
  int16x4_t cols[8];
  transpose4x8(pass, cols);  // cols[k] lane c: first-pass value of row k, column c
  idct8<64, 7, 1>(cols, res);
  for (int r = 0; r < 8; r += 2) addRows4(dest + r * stride, dest + (r + 1) * stride, res[r], res[r + 1]);
}

void vc1_inv_trans_4x4_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  int16x4_t rows[4], coef[4], pass[4], cols[4], res[4];
  for (int r = 0; r < 4; ++r) rows[r] = vld1_s16(block + 8 * r);
  transpose4x4(rows, coef);
  idct4<4, 3>(coef, pass);
  transpose4x4(pass, cols);
  idct4<64, 7>(cols, res);
  addRows4(dest, dest + stride, res[0], res[1]);
  addRows4(dest + 2 * stride, dest + 3 * stride, res[2], res[3]);
}

}  // namespace velk
