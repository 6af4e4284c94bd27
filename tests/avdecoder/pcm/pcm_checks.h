#pragma once
// Kernel-against-reference checks for the picture and audio kernels, shared by the unit tests and
// the ARM program run under qemu. Each runs the kernel and its scalar reference on identical
// guarded buffers (see guarded_buffer.h) and returns "" when every byte agrees, guards and
// source buffers included, else a description of the first difference.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::test {

// Every Y and V with each U in [u_begin, u_end) stepping by u_step, bias 0: rows of 32768 pixels
// cover all 256 x 256 (Y, V) pairs for one U per call.
std::string checkYuvRgbTriples(int u_begin, int u_end, int u_step, size_t lead);

// A random picture with exact-size planes (stride >= width).
std::string checkYuvRgbPicture(int width, int height, int stride, int bias, uint32_t seed,
                               size_t lead);

// bits 16: every 16-bit sample; bits 8: every 8-bit sample; other widths: random samples.
std::string checkAmplify(int bits, int factor, size_t lead);

std::string checkCopyChannel(int bits, int direction, int blocks64, uint32_t seed, size_t lead);

// A chroma plane of rows rows, width_bytes interleaved bytes per row (blocks as the hardware
// decoder's fetch computes them) and pad bytes after each row.
std::string checkYuvNeonCopy(int width_bytes, int rows, int pad, uint32_t seed, size_t lead);

// Counts of 0, -1 and INT_MIN to every kernel: nothing may be read or written.
std::string checkNonPositiveCounts();

}  // namespace velk::test
