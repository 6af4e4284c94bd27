#include "avdecoder/pcm/neon_intrinsics.h"
#include "avdecoder/pcm/pcm.h"

namespace velk {
namespace {

// 16-bit samples, Q11 gain: (s * f) >> 11 saturated to int16.
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
// NEON: a widening multiply, then a saturating narrowing shift.
inline int16x8_t amplify8(int16x8_t s, int16_t f) {
  const int32x4_t lo = vmull_n_s16(vget_low_s16(s), f);
  const int32x4_t hi = vmull_n_s16(vget_high_s16(s), f);
  return vcombine_s16(vqshrn_n_s32(lo, 11), vqshrn_n_s32(hi, 11));
}
#else
// Elsewhere the vector unit may lack a 32-bit multiply (SSE2), so the product is formed from
// byte halves in 16-bit lanes: with s = 256 sh + sl and f = 256 fh + fl (sh, fh signed, sl, fl
// unsigned bytes), s * f = 65536 A + 256 (P + Q) + C where A = sh fh, P = sh fl, Q = sl fh and
// C = sl fl all fit 16 bits, and
//   (s * f) >> 11 = 32 A + ((P + Q + (C >> 8)) >> 3),
// the last shift taken as (P >> 3) + (Q >> 3) + (((P & 7) + (Q & 7) + (C >> 8)) >> 3) so that
// no sum overflows. 32 A + D then saturates through two saturating additions of 16 A, with A
// first clamped to -2048..2047 (beyond which the result saturates anyway).
inline int16x8_t amplify8(int16x8_t s, int16_t f) {
  const int16_t fh = static_cast<int16_t>(f >> 8);
  const int16_t fl = static_cast<int16_t>(f & 0xFF);
  const int16x8_t sh = vshrq_n_s16(s, 8);
  const int16x8_t sl = vandq_s16(s, vdupq_n_s16(0xFF));
  const int16x8_t a = vmulq_n_s16(sh, fh);
  const int16x8_t p = vmulq_n_s16(sh, fl);
  const int16x8_t q = vmulq_n_s16(sl, fh);
  const int16x8_t c = vreinterpretq_s16_u16(
      vshrq_n_u16(vmulq_n_u16(vreinterpretq_u16_s16(sl), static_cast<uint16_t>(fl)), 8));
  const int16x8_t seven = vdupq_n_s16(7);
  const int16x8_t low = vaddq_s16(vaddq_s16(vandq_s16(p, seven), vandq_s16(q, seven)), c);
  const int16x8_t d =
      vaddq_s16(vaddq_s16(vshrq_n_s16(p, 3), vshrq_n_s16(q, 3)), vshrq_n_s16(low, 3));
  const int16x8_t a16 =
      vshlq_n_s16(vmaxq_s16(vminq_s16(a, vdupq_n_s16(2047)), vdupq_n_s16(-2048)), 4);
  return vqaddq_s16(vqaddq_s16(a16, d), a16);
}
#endif

}  // namespace

void amplify_volume(const uint8_t* src, int blocks64, int bits, int factor, uint8_t* dst) {
  if (blocks64 <= 0) return;
  if (bits == 16) {
    const int16_t gain = static_cast<int16_t>(static_cast<uint16_t>(factor));
    for (int b = 0; b < blocks64; ++b, src += 64, dst += 64) {
      for (int q = 0; q < 64; q += 16) {
        const int16x8_t s = vreinterpretq_s16_u8(vld1q_u8(src + q));
        vst1q_u8(dst + q, vreinterpretq_u8_s16(amplify8(s, gain)));
      }
    }
  } else if (bits == 8) {
    // Q4 gain on unsigned samples: the product fits 16 bits; the narrowing shift saturates.
    const uint8x8_t gain = vdup_n_u8(static_cast<uint8_t>(factor));
    for (int b = 0; b < blocks64; ++b, src += 64, dst += 64) {
      for (int q = 0; q < 64; q += 16) {
        const uint8x16_t s = vld1q_u8(src + q);
        const uint16x8_t lo = vmull_u8(vget_low_u8(s), gain);
        const uint16x8_t hi = vmull_u8(vget_high_u8(s), gain);
        vst1q_u8(dst + q, vcombine_u8(vqshrn_n_u16(lo, 4), vqshrn_n_u16(hi, 4)));
      }
    }
  } else {
    for (int b = 0; b < blocks64; ++b, src += 64, dst += 64) {
      for (int q = 0; q < 64; q += 16) vst1q_u8(dst + q, vld1q_u8(src + q));
    }
  }
}

}  // namespace velk
