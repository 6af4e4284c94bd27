// The VC-1 table set-up and the rounding dispatch of the two-direction members.
#include "avdecoder/arm/vc1dsp.h"

namespace velk {

// Each member filtered in both directions becomes a dispatcher: a nonzero rnd goes to its _rnd
// form, zero to its _nornd form, and rnd is passed on unchanged either way. The copy and
// one-direction members get no dispatcher here.
#define VELK_VC1_DISPATCH(op, hv)                                                                \
  void op##_vc1_mspel_mc##hv##_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int rnd) { \
    if (rnd)                                                                                     \
      op##_vc1_mspel_mc##hv##_neon_rnd(dst, src, stride, rnd);                                   \
    else                                                                                         \
      op##_vc1_mspel_mc##hv##_neon_nornd(dst, src, stride, rnd);                                 \
  }
// Only the positions with both digits nonzero, the same nine that VELK_VC1_MSPEL_DECLARE_2D
// declares.
#define VELK_VC1_DISPATCH_ALL(op) \
  VELK_VC1_DISPATCH(op, 11)       \
  VELK_VC1_DISPATCH(op, 12)       \
  VELK_VC1_DISPATCH(op, 13)       \
  VELK_VC1_DISPATCH(op, 21)       \
  VELK_VC1_DISPATCH(op, 22)       \
  VELK_VC1_DISPATCH(op, 23)       \
  VELK_VC1_DISPATCH(op, 31)       \
  VELK_VC1_DISPATCH(op, 32)       \
  VELK_VC1_DISPATCH(op, 33)

// Defines eighteen dispatchers, nine for put and nine for avg.
VELK_VC1_DISPATCH_ALL(put)
VELK_VC1_DISPATCH_ALL(avg)

#undef VELK_VC1_DISPATCH_ALL
#undef VELK_VC1_DISPATCH

void ff_vc1dsp_init_arm(Vc1DspTable* dsp) {
  // A null table leaves the call with nothing to do.
  if (!dsp) return;
  dsp->vc1_inv_trans_8x8 = vc1_inv_trans_8x8_neon;
  dsp->vc1_inv_trans_8x4 = vc1_inv_trans_8x4_neon;
  dsp->vc1_inv_trans_4x8 = vc1_inv_trans_4x8_neon;
  dsp->vc1_inv_trans_4x4 = vc1_inv_trans_4x4_neon;
  dsp->vc1_inv_trans_8x8_dc = vc1_inv_trans_8x8_dc_neon;
  dsp->vc1_inv_trans_8x4_dc = vc1_inv_trans_8x4_dc_neon;
  dsp->vc1_inv_trans_4x8_dc = vc1_inv_trans_4x8_dc_neon;
  dsp->vc1_inv_trans_4x4_dc = vc1_inv_trans_4x4_dc_neon;

  // Index h + 4 * v.
  static constexpr Vc1MspelFn put[16] = {
      put_vc1_mspel_mc00_neon, put_vc1_mspel_mc10_neon, put_vc1_mspel_mc20_neon,
      put_vc1_mspel_mc30_neon, put_vc1_mspel_mc01_neon, put_vc1_mspel_mc11_neon,
      put_vc1_mspel_mc21_neon, put_vc1_mspel_mc31_neon, put_vc1_mspel_mc02_neon,
      put_vc1_mspel_mc12_neon, put_vc1_mspel_mc22_neon, put_vc1_mspel_mc32_neon,
      put_vc1_mspel_mc03_neon, put_vc1_mspel_mc13_neon, put_vc1_mspel_mc23_neon,
      put_vc1_mspel_mc33_neon,
  };
  // Same order as put: slot i holds mc with h = i % 4 and v = i / 4, so slot 6 = 2 + 4 * 1 holds
  // mc21, horizontal position 2 and vertical position 1.
  static constexpr Vc1MspelFn avg[16] = {
      avg_vc1_mspel_mc00_neon, avg_vc1_mspel_mc10_neon, avg_vc1_mspel_mc20_neon,
      avg_vc1_mspel_mc30_neon, avg_vc1_mspel_mc01_neon, avg_vc1_mspel_mc11_neon,
      avg_vc1_mspel_mc21_neon, avg_vc1_mspel_mc31_neon, avg_vc1_mspel_mc02_neon,
      avg_vc1_mspel_mc12_neon, avg_vc1_mspel_mc22_neon, avg_vc1_mspel_mc32_neon,
      avg_vc1_mspel_mc03_neon, avg_vc1_mspel_mc13_neon, avg_vc1_mspel_mc23_neon,
      avg_vc1_mspel_mc33_neon,
  };
  // Copies the two 16-entry arrays slot by slot; with the eight transforms above, this fills all
  // 40 slots.
  for (int i = 0; i < 16; ++i) {
    dsp->put_vc1_mspel_pixels_tab[i] = put[i];
    dsp->avg_vc1_mspel_pixels_tab[i] = avg[i];
  }
}

}  // namespace velk
