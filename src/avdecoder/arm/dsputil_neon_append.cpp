// Edge emulation: the control function and its three row routines.
#include <algorithm>

#include "avdecoder/arm/edge_emu.h"
#include "avdecoder/pcm/neon_intrinsics.h"

namespace velk {
namespace {

// Copies width bytes (width < 8) in 4-, 2- and 1-byte pieces.
inline void copyShort(uint8_t* dst, const uint8_t* src, int width) {
  if (width & 4) {
    std::memcpy(dst, src, 4);
    dst += 4;
    src += 4;
  }
  if (width & 2) {
    std::memcpy(dst, src, 2);
    dst += 2;
    src += 2;
  }
  if (width & 1) *dst = *src;
}

// Writes width bytes of src's pieces to dst: 8-byte pieces, the last one ending exactly at
// width (so it overlaps its predecessor instead of being masked past the end of the row).
inline void copyRow(uint8_t* dst, const uint8_t* src, int width) {
  if (width < 8) {
    copyShort(dst, src, width);
    return;
  }
  int x = 0;
  for (; x + 8 <= width; x += 8) vst1_u8(dst + x, vld1_u8(src + x));
  if (x < width) vst1_u8(dst + width - 8, vld1_u8(src + width - 8));
}

inline void fillRow(uint8_t* dst, uint8_t value, int width) {
  if (width < 8) {
    const uint8_t bytes[8] = {value, value, value, value, value, value, value, value};
    copyShort(dst, bytes, width);
    return;
  }
  const uint8x8_t v = vdup_n_u8(value);
  int x = 0;
  for (; x + 8 <= width; x += 8) vst1_u8(dst + x, v);
  if (x < width) vst1_u8(dst + width - 8, v);
}

}  // namespace

void emulated_edge_block_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t linesize, int width,
                              int rows) {
  if (width <= 0) return;
  for (int r = 0; r < rows; ++r, dst += linesize, src += linesize) copyRow(dst, src, width);
}

void emulated_edge_line_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t linesize, int width,
                             int rows) {
  if (width <= 0) return;
  for (int r = 0; r < rows; ++r, dst += linesize) copyRow(dst, src, width);
}

void emulated_edge_pixel_neon(uint8_t* dst, const uint8_t* src, ptrdiff_t linesize, int width,
                              int rows) {
  if (width <= 0) return;
  for (int r = 0; r < rows; ++r, dst += linesize, src += linesize) fillRow(dst, *src, width);
}

void ff_emulated_edge_mc_neon(uint8_t* buf, const uint8_t* src, ptrdiff_t linesize, int block_w,
                              int block_h, int src_x, int src_y, int w, int h) {
  if (w <= 0 || h <= 0 || block_w <= 0 || block_h <= 0) return;
  // Positions in 64 bits so that no sum overflows; offsets in ptrdiff_t.
  int64_t x = src_x;
  int64_t y = src_y;
  // Bring the block within reach of the picture: at least one row and one column overlap it.
  if (y >= h) {
    src += static_cast<ptrdiff_t>(h - 1 - y) * linesize;
    y = h - 1;
  } else if (y <= -block_h) {
    src += static_cast<ptrdiff_t>(1 - block_h - y) * linesize;
    y = 1 - block_h;
  }
  if (x >= w) {
    src += static_cast<ptrdiff_t>(w - 1 - x);
    x = w - 1;
  } else if (x <= -block_w) {
    src += static_cast<ptrdiff_t>(1 - block_w - x);
    x = 1 - block_w;
  }
  const int start_y = static_cast<int>(std::max<int64_t>(0, -y));
  const int end_y = static_cast<int>(std::min<int64_t>(block_h, h - y));
  const int start_x = static_cast<int>(std::max<int64_t>(0, -x));
  const int end_x = static_cast<int>(std::min<int64_t>(block_w, w - x));
  const int width = end_x - start_x;

  // Inside part, then the rows above and below it, then the columns left and right of it.
  uint8_t* inner = buf + static_cast<ptrdiff_t>(start_y) * linesize + start_x;
  emulated_edge_block_neon(inner, src + static_cast<ptrdiff_t>(start_y) * linesize + start_x,
                           linesize, width, end_y - start_y);
  emulated_edge_line_neon(buf + start_x, inner, linesize, width, start_y);
  emulated_edge_line_neon(buf + static_cast<ptrdiff_t>(end_y) * linesize + start_x,
                          buf + static_cast<ptrdiff_t>(end_y - 1) * linesize + start_x, linesize,
                          width, block_h - end_y);
  emulated_edge_pixel_neon(buf, buf + start_x, linesize, start_x, block_h);
  emulated_edge_pixel_neon(buf + end_x, buf + end_x - 1, linesize, block_w - end_x, block_h);
}

}  // namespace velk
