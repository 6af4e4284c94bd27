/*
 * Splits interleaved chroma into two packed planes, row by row: whole 64-byte blocks first, then
 * 8-byte blocks, then the row padding.
 */
#include "avdecoder/pcm/neon_intrinsics.h"
#include "avdecoder/pcm/pcm.h"

namespace velk {

void yuv_neon_copy(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int rows, int blocks64,
                   int blocks8, int src_pad) {
  if (rows <= 0) return;
  const int n64 = blocks64 > 0 ? blocks64 : 0;
  const int n8 = blocks8 > 0 ? blocks8 : 0;
  for (int row = 0; row < rows; ++row) {
    for (int b = 0; b < n64; ++b) {
      // The de-interleaving load puts even bytes (U) in val[0] and odd bytes (V) in val[1]; two
      // loads cover one 64-byte block.
      const uint8x16x2_t lo = vld2q_u8(src);
      const uint8x16x2_t hi = vld2q_u8(src + 32);
      vst1q_u8(dst_u, lo.val[0]);
      vst1q_u8(dst_u + 16, hi.val[0]);
      vst1q_u8(dst_v, lo.val[1]);
      vst1q_u8(dst_v + 16, hi.val[1]);
      src += 64;
      dst_u += 32;
      dst_v += 32;
    }
    // 8 source bytes give 4 bytes to each plane; nothing beyond those 4 is written.
    for (int b = 0; b < n8; ++b) {
      const uint8x8_t pairs = vld1_u8(src);
      // Unzipping the vector with itself gathers the four U bytes in lanes 0..3 of val[0] and the
      // four V bytes in lanes 0..3 of val[1].
      const uint8x8x2_t split = vuzp_u8(pairs, pairs);
      neon::store4_u8(dst_u, split.val[0]);
      neon::store4_u8(dst_v, split.val[1]);
      src += 8;
      dst_u += 4;
      dst_v += 4;
    }
    // Padding is skipped only between rows, so src stops at the end of the last row's data.
    if (row + 1 < rows) src += src_pad;
  }
}

}  // namespace velk
