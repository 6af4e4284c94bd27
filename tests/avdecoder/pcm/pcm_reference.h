#pragma once
// Scalar references for the picture and audio kernels: one sample at a time, straight from the
// arithmetic the kernels must reproduce. Same arguments and contracts as avdecoder/pcm/pcm.h.

#include <cstdint>

namespace velk::ref {

void yuv_neon_copy(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int rows, int blocks64,
                   int blocks8, int src_pad);
void copy_channel_lr(uint8_t* buf, int blocks64, int bits, int direction);
void amplify_volume(const uint8_t* src, int blocks64, int bits, int factor, uint8_t* dst);
int yuv_rgb888a(const uint8_t* const* planes, int stride, uint8_t* dst, int width, int height,
                int bias);

// One pixel of yuv_rgb888a: writes R, G, B, 0 to out.
void yuvPixel(int y, int u, int v, int bias, uint8_t out[4]);

}  // namespace velk::ref
