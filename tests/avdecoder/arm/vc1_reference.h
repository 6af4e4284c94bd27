#pragma once
// Scalar references for the VC-1 transforms and motion compensation and for edge emulation, one
// sample at a time, straight from the arithmetic the vector members must reproduce.

#include <cstddef>
#include <cstdint>

namespace velk::ref {

void vc1_inv_trans_8x8(int16_t* block);
void vc1_inv_trans_8x4(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x8(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x4(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_8x8_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_8x4_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x8_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block);
void vc1_inv_trans_4x4_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block);

// One 8x8 block at horizontal position h and vertical position v (0..3); avg averages the
// prediction into dst. For two-direction positions any non-zero rnd counts as 1.
void vc1_mspel_mc(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int h, int v, int rnd,
                  bool avg);

// Edge emulation, in the steps of the vector version (clamp the position, copy the inside, then
// the rows above and below, then the columns left and right).
void emulated_edge_mc(uint8_t* buf, const uint8_t* src, ptrdiff_t linesize, int block_w,
                      int block_h, int src_x, int src_y, int w, int h);

}  // namespace velk::ref
