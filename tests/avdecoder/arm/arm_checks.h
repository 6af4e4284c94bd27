#pragma once
// Member-against-reference checks for the VC-1 and edge-emulation functions, shared by the unit
// tests and the ARM program run under qemu. Each returns "" when every byte agrees (guard bytes
// and untouched buffers included), else a description of the first difference.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::test {

// Source contents for motion compensation and transforms.
enum class Pattern { Random, Zero, Full, Checker, RandomExtremes, Rows, Columns };
constexpr Pattern kAllPatterns[] = {Pattern::Random,  Pattern::Zero,           Pattern::Full,
                                    Pattern::Checker, Pattern::RandomExtremes, Pattern::Rows,
                                    Pattern::Columns};

// One table member (index h + 4 v of the put or avg table) on a source buffer that holds exactly
// rows -1..9, columns -1..9 of the block (lead 0: nothing before it either).
std::string checkVc1Mc(int h, int v, bool avg, int rnd, ptrdiff_t stride, Pattern pattern,
                       uint32_t seed, size_t lead);

enum class Transform { T8x8, T8x4, T4x8, T4x4 };
constexpr Transform kAllTransforms[] = {Transform::T8x8, Transform::T8x4, Transform::T4x8,
                                        Transform::T4x4};
// Coefficient sets: random over the full 16-bit range, random within +-limit, or a pattern.
enum class Coefficients { FullRange, Limited, AllMax, AllMin, Alternating, Sparse };
constexpr Coefficients kAllCoefficients[] = {Coefficients::FullRange, Coefficients::Limited,
                                             Coefficients::AllMax,    Coefficients::AllMin,
                                             Coefficients::Alternating, Coefficients::Sparse};

std::string checkVc1Transform(Transform kind, Coefficients coefficients, uint32_t seed,
                              ptrdiff_t stride, size_t lead);

// DC-only form of kind for every d in [d_begin, d_end) stepping by d_step, on pixels that span
// 0..255.
std::string checkVc1Dc(Transform kind, int d_begin, int d_end, int d_step, ptrdiff_t stride,
                       size_t lead);

// cases random edge-emulation calls (picture up to 40 x 40, block up to 24 x 24, positions up to
// 40 samples beyond every side), against the reference and the model
// buf[y][x] = picture[clamp(src_y + y)][clamp(src_x + x)].
std::string checkEdgeEmu(uint32_t seed, int cases);

}  // namespace velk::test
