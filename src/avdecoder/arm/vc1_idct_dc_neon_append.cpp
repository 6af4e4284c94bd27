// DC-only VC-1 inverse transforms: one value, computed in 32 bits from block[0] (a 16-bit
// product would overflow for large coefficients), added to every pixel with clamping.
#include <algorithm>

#include "avdecoder/arm/vc1dsp.h"
#include "avdecoder/pcm/neon_intrinsics.h"

namespace velk {
namespace {

// clip(p + dc) as a saturating byte add of max(dc, 0) and a saturating byte subtract of
// max(-dc, 0), each at most 255: one of the two is 0.
struct DcTerms {
  uint8x16_t add, sub;
  explicit DcTerms(int dc)
      : add(vdupq_n_u8(static_cast<uint8_t>(std::clamp(dc, 0, 255)))),
        sub(vdupq_n_u8(static_cast<uint8_t>(std::clamp(-dc, 0, 255)))) {}
  uint8x16_t apply(uint8x16_t pixels) const { return vqsubq_u8(vqaddq_u8(pixels, add), sub); }
};

// 8 pixels per row, two rows per vector.
inline void addDc8Wide(uint8_t* dest, ptrdiff_t stride, int rows, int dc) {
  const DcTerms terms(dc);
  for (int r = 0; r < rows; r += 2, dest += 2 * stride) {
    const uint8x16_t out = terms.apply(vcombine_u8(vld1_u8(dest), vld1_u8(dest + stride)));
    vst1_u8(dest, vget_low_u8(out));
    vst1_u8(dest + stride, vget_high_u8(out));
  }
}

// 4 pixels per row, four rows per vector; no byte beyond the 4 columns is read or written.
inline void addDc4Wide(uint8_t* dest, ptrdiff_t stride, int rows, int dc) {
  const DcTerms terms(dc);
  for (int r = 0; r < rows; r += 4, dest += 4 * stride) {
    uint8_t* row1 = dest + stride;
    uint8_t* row2 = dest + 2 * stride;
    uint8_t* row3 = dest + 3 * stride;
    const uint8x16_t out =
        terms.apply(vcombine_u8(neon::load4x2_u8(dest, row1), neon::load4x2_u8(row2, row3)));
    neon::store4x2_u8(dest, row1, vget_low_u8(out));
    neon::store4x2_u8(row2, row3, vget_high_u8(out));
  }
}

}  // namespace

void vc1_inv_trans_8x8_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  int dc = block[0];
  dc = (3 * dc + 1) >> 1;
  dc = (3 * dc + 16) >> 5;
  addDc8Wide(dest, stride, 8, dc);
}

void vc1_inv_trans_8x4_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  int dc = block[0];
  dc = (3 * dc + 1) >> 1;
  dc = (17 * dc + 64) >> 7;
  addDc8Wide(dest, stride, 4, dc);
}

void vc1_inv_trans_4x8_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  int dc = block[0];
  dc = (17 * dc + 4) >> 3;
  dc = (12 * dc + 64) >> 7;
  addDc4Wide(dest, stride, 8, dc);
}

void vc1_inv_trans_4x4_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  int dc = block[0];
  dc = (17 * dc + 4) >> 3;
  dc = (17 * dc + 64) >> 7;
  addDc4Wide(dest, stride, 4, dc);
}

}  // namespace velk
