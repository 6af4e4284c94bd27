/*
 * Scalar reference versions of the VC-1 inverse transforms, quarter-position motion compensation
 * and edge emulation, worked out one sample at a time. The transforms run a row pass and then a
 * column pass. The full 8x8 transform keeps its result in the block. The smaller sizes and the
 * DC-only forms add their result to the destination pixels, clamped to 0..255. Motion compensation
 * picks one of 16 filter combinations from a table built at compile time. Edge emulation copies
 * the part of a window that lies inside the picture and fills the rest by repeating the nearest
 * edge pixels.
 */
#include "avdecoder/arm/vc1_reference.h"

#include <array>
#include <utility>

namespace velk::ref {
namespace {

// Saturates to the 8-bit pixel range: -5 gives 0 and 300 gives 255.
uint8_t clip(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// 8-point inverse transform with bias b, shift k and c added to outputs 4..7.
void idct8(const int s[8], int b, int k, int c, int out[8]) {
  // Even half: with only s[0] = 8 and b = 4, t1 = t2 = 100, so t5..t8 are all 100 and, with k = 3,
  // every output is 12.
  const int t1 = 12 * (s[0] + s[4]) + b;
  const int t2 = 12 * (s[0] - s[4]) + b;
  const int t3 = 16 * s[2] + 6 * s[6];
  const int t4 = 6 * s[2] - 16 * s[6];
  const int t5 = t1 + t3, t6 = t2 + t4, t7 = t2 - t4, t8 = t1 - t3;
  // Odd half: each u pairs with a t, added for outputs 0..3 and subtracted for the mirrored
  // outputs 7..4.
  const int u1 = 16 * s[1] + 15 * s[3] + 9 * s[5] + 4 * s[7];
  const int u2 = 15 * s[1] - 4 * s[3] - 16 * s[5] - 9 * s[7];
  const int u3 = 9 * s[1] - 16 * s[3] + 4 * s[5] + 15 * s[7];
  const int u4 = 4 * s[1] - 9 * s[3] + 15 * s[5] - 16 * s[7];
  out[0] = (t5 + u1) >> k;
  out[1] = (t6 + u2) >> k;
  out[2] = (t7 + u3) >> k;
  out[3] = (t8 + u4) >> k;
  // c is added before the shift, so with c = 1 it can round outputs 4..7 up by one step where
  // outputs 0..3 are not.
  out[4] = (t8 - u4 + c) >> k;
  out[5] = (t7 - u3 + c) >> k;
  out[6] = (t6 - u2 + c) >> k;
  out[7] = (t5 - u1 + c) >> k;
}

void idct4(const int s[4], int b, int k, int out[4]) {
  // With only s[0] = 8 and b = 4: t1 = t2 = 140, and 140 >> 3 gives 17 for all four outputs.
  const int t1 = 17 * (s[0] + s[2]) + b;
  const int t2 = 17 * (s[0] - s[2]) + b;
  const int t3 = 22 * s[1] + 10 * s[3];
  const int t4 = 22 * s[3] - 10 * s[1];
  out[0] = (t1 + t3) >> k;
  out[1] = (t2 - t4) >> k;
  out[2] = (t2 + t4) >> k;
  out[3] = (t1 - t3) >> k;
}

// One line of N coefficients (4 or 8) read with a step, through the transform of that size.
template <int N, bool First>
void transformLine(const int16_t* in, ptrdiff_t step, int out[8]) {
  int s[8];
  // Only the first N slots are filled, and the 4-point transform reads only those.
  for (int i = 0; i < N; ++i) s[i] = in[i * step];
  if constexpr (N == 8)
    idct8(s, First ? 4 : 64, First ? 3 : 7, First ? 0 : 1, out);
  else
    idct4(s, First ? 4 : 64, First ? 3 : 7, out);
}

// Cols x Rows transform: first pass along each row, second down each column, added to dest.
template <int Cols, int Rows>
void transformAdd(uint8_t* dest, ptrdiff_t stride, const int16_t* block) {
  // The intermediate keeps the 8-wide row layout of the coefficients, so the column pass can step
  // by 8 whatever Cols is.
  int16_t inter[64];
  int out[8];
  for (int r = 0; r < Rows; ++r) {
    transformLine<Cols, true>(block + 8 * r, 1, out);
    for (int j = 0; j < Cols; ++j) inter[8 * r + j] = static_cast<int16_t>(out[j]);
  }
  for (int c = 0; c < Cols; ++c) {
    transformLine<Rows, false>(inter + c, 8, out);
    // Each output is added to the existing pixel and clamped, so the prediction already in dest is
    // kept.
    for (int r = 0; r < Rows; ++r) dest[r * stride + c] = clip(dest[r * stride + c] + out[r]);
  }
}

void addDc(uint8_t* dest, ptrdiff_t stride, int cols, int rows, int dc) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) dest[r * stride + c] = clip(dest[r * stride + c] + dc);
}

struct Filter {
  int a, b, c, d;
};
// The index is the quarter position. Mode 0 has no taps, modes 1 and 3 mirror each other with gain
// 64, and mode 2 has gain 16.
constexpr Filter kFilters[4] = {{0, 0, 0, 0}, {4, 53, 18, 3}, {1, 9, 9, 1}, {3, 18, 53, 4}};

template <typename Sample>
inline int filter(const Sample* p, ptrdiff_t step, int mode) {
  const Filter& f = kFilters[mode];
  // Taps sit at -1, 0, +1 and +2 steps, so each output reads one sample before it and two after
  // it.
  return -f.a * p[-step] + f.b * p[0] + f.c * p[step] - f.d * p[2 * step];
}

// In the two-direction case the shifts of the two modes are summed and halved. The intermediate
// shift plus the final 7 then equals the log2 of the combined filter gain, for example 1024 =
// 2^(3+7) for modes 1 and 2.
constexpr int passShift(int mode) { return mode == 2 ? 1 : 5; }

}  // namespace

// Both passes read down columns with step 8. The first pass writes stored column i as row i of
// temp, which transposes it, and the second pass writes the block back in its original layout
// without clamping.
void vc1_inv_trans_8x8(int16_t* block) {
  int16_t temp[64];
  int out[8];
  for (int i = 0; i < 8; ++i) {  // down stored column i
    transformLine<8, true>(block + i, 8, out);
    for (int j = 0; j < 8; ++j) temp[8 * i + j] = static_cast<int16_t>(out[j]);
  }
  for (int i = 0; i < 8; ++i) {
    transformLine<8, false>(temp + i, 8, out);
    for (int j = 0; j < 8; ++j) block[8 * j + i] = static_cast<int16_t>(out[j]);
  }
}

void vc1_inv_trans_8x4(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  transformAdd<8, 4>(dest, stride, block);
}
void vc1_inv_trans_4x8(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  transformAdd<4, 8>(dest, stride, block);
}
void vc1_inv_trans_4x4(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  transformAdd<4, 4>(dest, stride, block);
}

void vc1_inv_trans_8x8_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  // For a lone DC value, (3*dc+1)>>1 equals the first pass's (12*dc+4)>>3. With dc = 100, e = 150
  // and (450+16)>>5 = 14 is added to every pixel.
  const int e = (3 * block[0] + 1) >> 1;
  addDc(dest, stride, 8, 8, (3 * e + 16) >> 5);
}
void vc1_inv_trans_8x4_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  const int e = (3 * block[0] + 1) >> 1;
  addDc(dest, stride, 8, 4, (17 * e + 64) >> 7);
}
void vc1_inv_trans_4x8_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  // A 4-wide block begins with the 4-point factor 17 and ends with the 8-point factor 12,
  // following its row and column sizes.
  const int e = (17 * block[0] + 4) >> 3;
  addDc(dest, stride, 4, 8, (12 * e + 64) >> 7);
}
void vc1_inv_trans_4x4_dc(uint8_t* dest, ptrdiff_t stride, int16_t* block) {
  const int e = (17 * block[0] + 4) >> 3;
  addDc(dest, stride, 4, 4, (17 * e + 64) >> 7);
}

namespace {

// One position, with its modes known at compile time.
template <int H, int V, bool Avg>
void mspel(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int rnd) {
  // The horizontal taps for x = 0..7 reach from -1 to +9, which is 11 columns, stored at index
  // x+1.
  int16_t pass[8][11];  // two-direction vertical pass, columns -1..9
  if constexpr (H && V) {
    // With H = 1 and V = 2, s = (5+1)>>1 = 3.
    const int s = (passShift(H) + passShift(V)) >> 1;
    const int r = rnd ? 1 : 0;
    for (int y = 0; y < 8; ++y)
      for (int x = -1; x <= 9; ++x)
        pass[y][x + 1] = static_cast<int16_t>(
            (filter(src + y * stride + x, stride, V) + (1 << (s - 1)) - 1 + r) >> s);
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = src + y * stride + x;
      int q;
      if constexpr (!H && !V) {
        q = *p;
      } else if constexpr (!V) {
        // Horizontal-only rounding subtracts rnd, while vertical-only rounding adds it. Shift 4
        // matches gain 16 and shift 6 matches gain 64.
        q = H == 2 ? (filter(p, 1, H) + 8 - rnd) >> 4 : (filter(p, 1, H) + 32 - rnd) >> 6;
      } else if constexpr (!H) {
        q = V == 2 ? (filter(p, stride, V) + 7 + rnd) >> 4 : (filter(p, stride, V) + 31 + rnd) >> 6;
      } else {
        // The horizontal filter runs over the stored vertical results, and its gain meets the
        // remaining shift of 7.
        q = (filter(&pass[y][x + 1], 1, H) + 64 - (rnd ? 1 : 0)) >> 7;
      }
      uint8_t& out = dst[y * stride + x];
      // Averaging with dst rounds halves up: 10 and 13 give 12.
      out = Avg ? static_cast<uint8_t>((out + clip(q) + 1) >> 1) : clip(q);
    }
  }
}

using MspelFn = void (*)(uint8_t*, const uint8_t*, ptrdiff_t, int);

template <bool Avg, int... I>
constexpr std::array<MspelFn, 16> mspelTable(std::integer_sequence<int, I...>) {
  return {mspel<I % 4, I / 4, Avg>...};
}

constexpr std::array<MspelFn, 16> kPut = mspelTable<false>(std::make_integer_sequence<int, 16>());
constexpr std::array<MspelFn, 16> kAvg = mspelTable<true>(std::make_integer_sequence<int, 16>());

}  // namespace

// h and v must each be 0..3 to index inside the 16 entries.
void vc1_mspel_mc(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int h, int v, int rnd,
                  bool avg) {
  (avg ? kAvg : kPut)[h + 4 * v](dst, src, stride, rnd);
}

void emulated_edge_mc(uint8_t* buf, const uint8_t* src, ptrdiff_t linesize, int block_w,
                      int block_h, int src_x, int src_y, int w, int h) {
  // Empty pictures or empty blocks write nothing to buf.
  if (w <= 0 || h <= 0 || block_w <= 0 || block_h <= 0) return;
  // A window wholly below or above the picture is moved until one row overlaps. With block_h = 8
  // and src_y = -20, src moves 13 rows down and src_y becomes -7, so only buf row 7 comes from
  // picture row 0.
  if (src_y >= h) {
    src += (h - 1 - static_cast<ptrdiff_t>(src_y)) * linesize;
    src_y = h - 1;
  } else if (src_y <= -block_h) {
    src += (1 - block_h - static_cast<ptrdiff_t>(src_y)) * linesize;
    src_y = 1 - block_h;
  }
  if (src_x >= w) {
    src += w - 1 - static_cast<ptrdiff_t>(src_x);
    src_x = w - 1;
  } else if (src_x <= -block_w) {
    src += 1 - block_w - static_cast<ptrdiff_t>(src_x);
    src_x = 1 - block_w;
  }
  // [start, end) is the part of the window inside the picture. src_y = -3 gives start_y = 3.
  const int start_y = src_y < 0 ? -src_y : 0;
  const int end_y = h - src_y < block_h ? h - src_y : block_h;
  const int start_x = src_x < 0 ? -src_x : 0;
  const int end_x = w - src_x < block_w ? w - src_x : block_w;
  for (int y = start_y; y < end_y; ++y)
    for (int x = start_x; x < end_x; ++x) buf[y * linesize + x] = src[y * linesize + x];
  // Rows above and below are filled only in the copied columns. The column pass that follows then
  // fills every row, corners included.
  for (int y = 0; y < start_y; ++y)
    for (int x = start_x; x < end_x; ++x) buf[y * linesize + x] = buf[start_y * linesize + x];
  for (int y = end_y; y < block_h; ++y)
    for (int x = start_x; x < end_x; ++x) buf[y * linesize + x] = buf[(end_y - 1) * linesize + x];
  for (int y = 0; y < block_h; ++y) {
    uint8_t* row = buf + y * linesize;
    for (int x = 0; x < start_x; ++x) row[x] = row[start_x];
    for (int x = end_x; x < block_w; ++x) row[x] = row[end_x - 1];
  }
}

}  // namespace velk::ref
