#pragma once
// Vector kernels for the audio output (channel choice, gain), the hardware decoder's picture
// fetch (chroma split) and the renderer's still image (YUV to RGB). Each is a plain function with
// no state: it reads and writes only the bytes its arguments describe, allocates nothing and needs
// no alignment. Counts are of whole blocks; the caller handles the bytes that do not fill a block.
// A count of 0 or less writes nothing.
//
// The audio output calls copy_channel_lr and amplify_volume with bits 16 on the whole 64-byte
// blocks of a buffer and treats the bytes left over (fewer than 64) itself by the same rule. These
// kernels come with the decoder library (velk_avdecoder links velk_avdecoder_pcm).

#include <cstdint>

namespace velk {

// Splits interleaved chroma rows (U, V, U, V, ...) into a U plane and a V plane. Per row: blocks64
// blocks of 64 source bytes (32 pairs each), then blocks8 blocks of 8 source bytes (4 pairs each);
// the source then skips src_pad bytes. The destinations are packed: each output row holds
// 32 * blocks64 + 4 * blocks8 bytes.
void yuv_neon_copy(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int rows, int blocks64,
                   int blocks8, int src_pad);

// Interleaved stereo PCM, in place: direction 0 copies every left sample over its right sample,
// any other direction the right over the left. bits is 8, 16 or 32; any other value means 64-bit
// samples. Samples are copied bit for bit.
void copy_channel_lr(uint8_t* buf, int blocks64, int bits, int direction);

// Gain with saturation, src to dst, 64 bytes per block. 16-bit signed samples: the low 16 bits of
// factor as a signed gain in units of 1/2048, (s * f) >> 11 saturated to int16. 8-bit unsigned
// samples: the low 8 bits of factor as an unsigned gain in units of 1/16, (s * f) >> 4 saturated
// to 255. Other sample widths are copied unchanged.
void amplify_volume(const uint8_t* src, int blocks64, int bits, int factor, uint8_t* dst);

// Planar 4:2:0 (planes = {Y, U, V}; the chroma stride is stride / 2) to packed R, G, B, 0 pixels,
// 4 * width bytes per output row. width is a multiple of 8 and height even; any remainder
// (width mod 8 columns, an odd last row) is left unwritten. bias is added to every luma term in
// 16 bits. Returns 0.
int yuv_rgb888a_neon(const uint8_t* const* planes, int stride, uint8_t* dst, int width, int height,
                     int bias);

}  // namespace velk
