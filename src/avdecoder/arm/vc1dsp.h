#pragma once
// VC-1 (SMPTE 421M) inverse transforms and 8x8 bicubic quarter-pel luma motion compensation,
// written with NEON intrinsics, and a table of our own that holds them.
//
// FFmpeg 5.1's shared libraries export none of their DSP tables (nor ff_vc1dsp_init), so these
// functions cannot be installed into FFmpeg's VC-1, WMV3 and MSS2 decoders: FFmpeg's own functions
// keep serving those decoders, and their output is the same bytes. The table below is ours; each
// member gives the bytes of the FFmpeg C function whose slot it names.

#include <cstddef>
#include <cstdint>

namespace velk {

using Vc1InvTrans8x8Fn = void (*)(int16_t* block);
using Vc1InvTransFn = void (*)(uint8_t* dest, ptrdiff_t stride, int16_t* block);
using Vc1MspelFn = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int rnd);

struct Vc1DspTable {
  Vc1InvTrans8x8Fn vc1_inv_trans_8x8 = nullptr;
  Vc1InvTransFn vc1_inv_trans_8x4 = nullptr;
  Vc1InvTransFn vc1_inv_trans_4x8 = nullptr;
  Vc1InvTransFn vc1_inv_trans_4x4 = nullptr;
  Vc1InvTransFn vc1_inv_trans_8x8_dc = nullptr;
  Vc1InvTransFn vc1_inv_trans_8x4_dc = nullptr;
  Vc1InvTransFn vc1_inv_trans_4x8_dc = nullptr;
  Vc1InvTransFn vc1_inv_trans_4x4_dc = nullptr;
  // Index h + 4 * v, with h and v the horizontal and vertical quarter-pel positions (0..3).
  Vc1MspelFn put_vc1_mspel_pixels_tab[16] = {};
  Vc1MspelFn avg_vc1_mspel_pixels_tab[16] = {};
};

// Fills all 40 slots of the table with the functions below.
void ff_vc1dsp_init_arm(Vc1DspTable* dsp);

// Inverse transforms. The 8x8 form works in place on a block that holds the coefficient matrix
// transposed (as the VC-1 decoder stores it) and leaves 16-bit residuals in natural row order.
// The others add their residual to dest (columns x rows: 8x4 is 8 columns by 4 rows), clamping to
// 0..255, and leave the block as it was. Blocks are 64 coefficients, rows 8 apart.
void vc1_inv_trans_8x8_neon(int16_t* block);
void vc1_inv_trans_8x4_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x8_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x4_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block);
// DC-only forms: one value from block[0], computed in 32 bits, added to every pixel.
void vc1_inv_trans_8x8_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_8x4_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x8_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x4_dc_neon(uint8_t* dest, ptrdiff_t stride, int16_t* block);

// Motion compensation of one 8x8 block: mcHV serves horizontal position H and vertical position
// V. src points at the sample of the block's top-left pixel; a filtered direction also reads one
// sample before and two after the block along it (rows -1..9, columns -1..9), nothing more.
// put writes the prediction; avg stores (dst + prediction + 1) >> 1. rnd is the picture's
// rounding control (0 or 1). The members filtered in both directions dispatch on rnd to their
// _rnd (rnd != 0) and _nornd (rnd == 0) forms.
#define VELK_VC1_MSPEL_DECLARE(op, hv) \
  void op##_vc1_mspel_mc##hv##_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int rnd);
#define VELK_VC1_MSPEL_DECLARE_2D(op, hv)                                                          \
  VELK_VC1_MSPEL_DECLARE(op, hv)                                                                   \
  void op##_vc1_mspel_mc##hv##_neon_rnd(uint8_t* dst, const uint8_t* src, ptrdiff_t stride,        \
                                        int rnd);                                                  \
  void op##_vc1_mspel_mc##hv##_neon_nornd(uint8_t* dst, const uint8_t* src, ptrdiff_t stride,      \
                                          int rnd);
#define VELK_VC1_MSPEL_DECLARE_ALL(op)                                                             \
  VELK_VC1_MSPEL_DECLARE(op, 00)                                                                   \
  VELK_VC1_MSPEL_DECLARE(op, 10)                                                                   \
  VELK_VC1_MSPEL_DECLARE(op, 20)                                                                   \
  VELK_VC1_MSPEL_DECLARE(op, 30)                                                                   \
  VELK_VC1_MSPEL_DECLARE(op, 01)                                                                   \
  VELK_VC1_MSPEL_DECLARE(op, 02)                                                                   \
  VELK_VC1_MSPEL_DECLARE(op, 03)                                                                   \
  VELK_VC1_MSPEL_DECLARE_2D(op, 11)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 12)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 13)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 21)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 22)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 23)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 31)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 32)                                                                \
  VELK_VC1_MSPEL_DECLARE_2D(op, 33)

VELK_VC1_MSPEL_DECLARE_ALL(put)
VELK_VC1_MSPEL_DECLARE_ALL(avg)

#undef VELK_VC1_MSPEL_DECLARE_ALL
#undef VELK_VC1_MSPEL_DECLARE_2D
#undef VELK_VC1_MSPEL_DECLARE

}  // namespace velk
