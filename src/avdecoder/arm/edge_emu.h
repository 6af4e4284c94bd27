#pragma once
// Edge emulation for motion compensation from blocks that reach outside the reference picture:
// the block is copied into a scratch buffer with the picture's border samples repeated for every
// position outside it. NEON intrinsics, 8-bit samples.
//
// FFmpeg 5.1's shared libraries export none of their DSP tables, so this function cannot be
// installed into FFmpeg's decoders: FFmpeg's own edge emulation keeps serving them, with the same
// output. EdgeEmuTable is a table of our own with the one slot.

#include <cstddef>
#include <cstdint>

struct AVCodecContext;

namespace velk {

using EmulatedEdgeMcFn = void (*)(uint8_t* buf, const uint8_t* src, ptrdiff_t linesize, int block_w,
                                  int block_h, int src_x, int src_y, int w, int h);

struct EdgeEmuTable {
  EmulatedEdgeMcFn emulated_edge_mc = nullptr;
};

// Stores ff_emulated_edge_mc_neon in the slot when the stream's samples are 8 bits or fewer
// (bits_per_raw_sample <= 8); deeper samples keep whatever function the slot holds.
void ff_dsputil_init_neon(EdgeEmuTable* table, const AVCodecContext* avctx);

// Fills buf (block_w x block_h, rows linesize bytes apart) with
// buf[y][x] = picture[clamp(src_y + y, 0, h - 1)][clamp(src_x + x, 0, w - 1)], where the picture
// is w x h samples with the same linesize and src points at its sample (src_x, src_y), which may
// lie outside it. Reads only picture samples and buf's own block; bytes of buf outside the block
// keep their values. Writes nothing when w, h, block_w or block_h is 0 or less.
void ff_emulated_edge_mc_neon(uint8_t* buf, const uint8_t* src, ptrdiff_t linesize, int block_w,
                              int block_h, int src_x, int src_y, int w, int h);

// Row routines: exactly width bytes of each of rows rows change, in 8-byte pieces with the last
// piece overlapping the one before it (or, below 8 bytes, in 4-, 2- and 1-byte pieces).
// block: copies each source row to the destination row; both advance by linesize.
void emulated_edge_block_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t linesize, int width,
                              int rows);
// line: copies the one source row into every destination row.
void emulated_edge_line_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t linesize, int width,
                             int rows);
// pixel: fills each destination row with the byte at its source row's pointer; both advance.
void emulated_edge_pixel_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t linesize, int width,
                              int rows);

}  // namespace velk
