#pragma once
// NEON intrinsics: the compiler's own on ARM, SIMDe's portable versions everywhere else, so the
// same kernel sources build and give the same bytes on both. Plus exact-size partial loads and
// stores, which the kernels use wherever a full 8-byte access would reach past their footprint.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

namespace velk::neon {

// 4 bytes from an unaligned address, repeated in both halves of the vector.
inline uint8x8_t load4_u8(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return vreinterpret_u8_u32(vdup_n_u32(word));
}

// Lanes 0..3 to an unaligned address.
inline void store4_u8(uint8_t* p, uint8x8_t v) {
  const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(v), 0);
  std::memcpy(p, &word, 4);
}

// Lanes 0..3 to p and lanes 4..7 to q.
inline void store4x2_u8(uint8_t* p, uint8_t* q, uint8x8_t v) {
  const uint32_t lo = vget_lane_u32(vreinterpret_u32_u8(v), 0);
  const uint32_t hi = vget_lane_u32(vreinterpret_u32_u8(v), 1);
  std::memcpy(p, &lo, 4);
  std::memcpy(q, &hi, 4);
}

// 4 bytes from p into lanes 0..3 and 4 bytes from q into lanes 4..7.
inline uint8x8_t load4x2_u8(const uint8_t* p, const uint8_t* q) {
  uint32_t lo, hi;
  std::memcpy(&lo, p, 4);
  std::memcpy(&hi, q, 4);
  return vreinterpret_u8_u32(vset_lane_u32(hi, vdup_n_u32(lo), 1));
}

}  // namespace velk::neon
