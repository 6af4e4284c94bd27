#pragma once
// Block filters shared by the put and avg motion-compensation members (internal).

#include "avdecoder/pcm/neon_intrinsics.h"

namespace velk::vc1 {

// The 4-tap filters over p(-1), p(0), p(1), p(2): F = -a p(-1) + b p(0) + c p(1) - d p(2).
// shift is the final shift of a one-direction filter; pass_shift is S(mode) of the two-pass one.
template <int Mode>
struct Taps;
template <>
struct Taps<1> {
  static constexpr int a = 4, b = 53, c = 18, d = 3, shift = 6, pass_shift = 5;
};
template <>
struct Taps<2> {
  static constexpr int a = 1, b = 9, c = 9, d = 1, shift = 4, pass_shift = 1;
};
template <>
struct Taps<3> {
  static constexpr int a = 3, b = 18, c = 53, d = 4, shift = 6, pass_shift = 5;
};

// The filter over 8 lanes of samples. Every sum lies in -1785..18105, so the wrap-around of the
// unsigned 16-bit arithmetic leaves the exact signed value.
template <int Mode>
inline int16x8_t filterBytes(uint8x8_t pm1, uint8x8_t p0, uint8x8_t p1, uint8x8_t p2) {
  using T = Taps<Mode>;
  uint16x8_t acc;
  if constexpr (Mode == 2) {
    acc = vsubq_u16(vmulq_n_u16(vaddl_u8(p0, p1), 9), vaddl_u8(pm1, p2));
  } else {
    acc = vmull_u8(p0, vdup_n_u8(T::b));
    acc = vmlal_u8(acc, p1, vdup_n_u8(T::c));
    acc = vmlsl_u8(acc, pm1, vdup_n_u8(T::a));
    acc = vmlsl_u8(acc, p2, vdup_n_u8(T::d));
  }
  return vreinterpretq_s16_u16(acc);
}

struct Put {
  static constexpr bool kAverage = false;
};
struct Avg {
  static constexpr bool kAverage = true;
};

// Stores the predictions of two rows; avg first takes (dst + prediction + 1) >> 1 of both rows in
// one 16-byte vector.
template <typename Op>
inline void storeRows(uint8_t* row0, uint8_t* row1, uint8x8_t q0, uint8x8_t q1) {
  if constexpr (Op::kAverage) {
    const uint8x16_t old = vcombine_u8(vld1_u8(row0), vld1_u8(row1));
    const uint8x16_t avg = vrhaddq_u8(old, vcombine_u8(q0, q1));
    vst1_u8(row0, vget_low_u8(avg));
    vst1_u8(row1, vget_high_u8(avg));
  } else {
    vst1_u8(row0, q0);
    vst1_u8(row1, q1);
  }
}

// Full-pel position: the source block itself.
template <typename Op>
inline void copyBlock(uint8_t* dst, const uint8_t* src, ptrdiff_t stride) {
  for (int y = 0; y < 8; y += 2, src += 2 * stride, dst += 2 * stride)
    storeRows<Op>(dst, dst + stride, vld1_u8(src), vld1_u8(src + stride));
}

// Horizontal filter only: clip((F + 2^(shift-1) - r) >> shift). Columns -1..9 of rows 0..7.
template <int Mode>
inline uint8x8_t filterRow(const uint8_t* src, int16x8_t bias) {
  const int16x8_t f =
      filterBytes<Mode>(vld1_u8(src - 1), vld1_u8(src), vld1_u8(src + 1), vld1_u8(src + 2));
  return vqmovun_s16(vshrq_n_s16(vaddq_s16(f, bias), Taps<Mode>::shift));
}

template <typename Op, int Mode>
inline void filterRows(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int rnd) {
  const int16x8_t bias = vdupq_n_s16(static_cast<int16_t>((1 << (Taps<Mode>::shift - 1)) - rnd));
  for (int y = 0; y < 8; y += 2, src += 2 * stride, dst += 2 * stride)
    storeRows<Op>(dst, dst + stride, filterRow<Mode>(src, bias), filterRow<Mode>(src + stride, bias));
}

// Vertical filter only, with the opposite rounding: clip((F + 2^(shift-1) - 1 + r) >> shift).
// Rows -1..9 of columns 0..7.
template <typename Op, int Mode>
inline void filterColumns(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int rnd) {
  constexpr int shift = Taps<Mode>::shift;
  const int16x8_t bias = vdupq_n_s16(static_cast<int16_t>((1 << (shift - 1)) - 1 + rnd));
  auto narrow = [&bias](int16x8_t f) { return vqmovun_s16(vshrq_n_s16(vaddq_s16(f, bias), shift)); };
  uint8x8_t r0 = vld1_u8(src - stride);
  uint8x8_t r1 = vld1_u8(src);
  uint8x8_t r2 = vld1_u8(src + stride);
  const uint8_t* next = src + 2 * stride;
  for (int y = 0; y < 8; y += 2, dst += 2 * stride) {
    const uint8x8_t r3 = vld1_u8(next);
    const uint8x8_t r4 = vld1_u8(next + stride);
    next += 2 * stride;
    storeRows<Op>(dst, dst + stride, narrow(filterBytes<Mode>(r0, r1, r2, r3)),
                  narrow(filterBytes<Mode>(r1, r2, r3, r4)));
    r0 = r2;
    r1 = r3;
    r2 = r4;
  }
}

// Both directions, rounding control R fixed.
// First pass, vertical: T = (F_v + 2^(s-1) - 1 + R) >> s for columns -1..9 of rows 0..7, stored
// as int16. Each source row is read as two overlapping 8-byte pieces, columns -1..6 and 2..9, so
// nothing beyond column 9 is touched.
// Second pass, horizontal: clip((F_h + 64 - R) >> 7). Over every possible T, F_h lies within
// -9180..41820 (the extremes at h = v = 2), a span below 2^16: so F_h + 16384 is formed exactly in
// wrap-around unsigned 16-bit arithmetic, and a saturating subtraction of 16384 - 64 + R clamps
// the negative sums to 0 before the shift.
template <typename Op, int H, int V, int R>
inline void filterBoth(uint8_t* dst, const uint8_t* src, ptrdiff_t stride) {
  constexpr int s = (Taps<H>::pass_shift + Taps<V>::pass_shift) >> 1;
  using T = Taps<H>;
  const int16x8_t pass_bias = vdupq_n_s16((1 << (s - 1)) - 1 + R);
  int16_t pass[8][16];  // columns -1..9 at 0..10
  const uint8_t* row = src - stride - 1;
  uint8x8_t a0 = vld1_u8(row), b0 = vld1_u8(row + 3);
  row += stride;
  uint8x8_t a1 = vld1_u8(row), b1 = vld1_u8(row + 3);
  row += stride;
  uint8x8_t a2 = vld1_u8(row), b2 = vld1_u8(row + 3);
  for (int y = 0; y < 8; ++y) {
    row += stride;
    const uint8x8_t a3 = vld1_u8(row), b3 = vld1_u8(row + 3);
    vst1q_s16(&pass[y][0], vshrq_n_s16(vaddq_s16(filterBytes<V>(a0, a1, a2, a3), pass_bias), s));
    vst1q_s16(&pass[y][3], vshrq_n_s16(vaddq_s16(filterBytes<V>(b0, b1, b2, b3), pass_bias), s));
    a0 = a1, a1 = a2, a2 = a3;
    b0 = b1, b1 = b2, b2 = b3;
  }
  const uint16x8_t offset = vdupq_n_u16(16384);
  const uint16x8_t lowest = vdupq_n_u16(16384 - 64 + R);
  auto horizontal = [&](const int16_t* t) {
    uint16x8_t acc = vmlaq_n_u16(offset, vreinterpretq_u16_s16(vld1q_s16(t + 1)), T::b);
    acc = vmlaq_n_u16(acc, vreinterpretq_u16_s16(vld1q_s16(t + 2)), T::c);
    acc = vmlsq_n_u16(acc, vreinterpretq_u16_s16(vld1q_s16(t)), T::a);
    acc = vmlsq_n_u16(acc, vreinterpretq_u16_s16(vld1q_s16(t + 3)), T::d);
    return vqmovn_u16(vshrq_n_u16(vqsubq_u16(acc, lowest), 7));
  };
  for (int y = 0; y < 8; y += 2, dst += 2 * stride)
    storeRows<Op>(dst, dst + stride, horizontal(pass[y]), horizontal(pass[y + 1]));
}

}  // namespace velk::vc1

// Definitions of the members, for put (Op Put) or avg (Op Avg). The one-direction members take
// the rounding control themselves; the two-direction ones come as _rnd and _nornd forms.
#define VELK_VC1_FILTERED(op, Op, hv, filter, mode)                                          \
  void op##_vc1_mspel_mc##hv##_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t stride,     \
                                    int rnd) {                                              \
    vc1::filter<vc1::Op, mode>(dst, src, stride, rnd);                                      \
  }
#define VELK_VC1_ONE_DIRECTION(op, Op)                                                       \
  void op##_vc1_mspel_mc00_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int) {  \
    vc1::copyBlock<vc1::Op>(dst, src, stride);                                              \
  }                                                                                         \
  VELK_VC1_FILTERED(op, Op, 10, filterRows, 1)                                              \
  VELK_VC1_FILTERED(op, Op, 20, filterRows, 2)                                              \
  VELK_VC1_FILTERED(op, Op, 30, filterRows, 3)                                              \
  VELK_VC1_FILTERED(op, Op, 01, filterColumns, 1)                                           \
  VELK_VC1_FILTERED(op, Op, 02, filterColumns, 2)                                           \
  VELK_VC1_FILTERED(op, Op, 03, filterColumns, 3)

#define VELK_VC1_TWO_DIRECTIONS(op, Op, h, v)                                                  \
  void op##_vc1_mspel_mc##h##v##_neon_rnd(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, \
                                          int) {                                              \
    vc1::filterBoth<vc1::Op, h, v, 1>(dst, src, stride);                                      \
  }                                                                                           \
  void op##_vc1_mspel_mc##h##v##_neon_nornd(uint8_t* dst, const uint8_t* src,                 \
                                            ptrdiff_t stride, int) {                          \
    vc1::filterBoth<vc1::Op, h, v, 0>(dst, src, stride);                                      \
  }
#define VELK_VC1_TWO_DIRECTION_PAIRS(op, Op) \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 1, 1)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 1, 2)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 1, 3)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 2, 1)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 2, 2)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 2, 3)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 3, 1)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 3, 2)      \
  VELK_VC1_TWO_DIRECTIONS(op, Op, 3, 3)
