#include "avdecoder/pcm/neon_intrinsics.h"
#include "avdecoder/pcm/pcm.h"

namespace velk {
namespace {

// Rewrites every 16-byte piece of the blocks through pick, which puts one channel's samples on
// both sides of each frame.
template <typename Pick>
void copyBlocks(uint8_t* buf, int blocks64, Pick pick) {
  for (int b = 0; b < blocks64; ++b, buf += 64) {
    for (int q = 0; q < 64; q += 16) vst1q_u8(buf + q, pick(vld1q_u8(buf + q)));
  }
}

// A transpose of a vector with itself repeats its even lanes (left samples, val[0]) or its odd
// lanes (right samples, val[1]) in pairs. Lanes follow memory order, whatever the byte order.
template <int Half>
uint8x16_t pick8(uint8x16_t v) {
  return vtrnq_u8(v, v).val[Half];
}
template <int Half>
uint8x16_t pick16(uint8x16_t v) {
  const uint16x8_t s = vreinterpretq_u16_u8(v);
  return vreinterpretq_u8_u16(vtrnq_u16(s, s).val[Half]);
}
template <int Half>
uint8x16_t pick32(uint8x16_t v) {
  const uint32x4_t s = vreinterpretq_u32_u8(v);
  return vreinterpretq_u8_u32(vtrnq_u32(s, s).val[Half]);
}
// 64-bit samples: one frame per vector.
template <int Half>
uint8x16_t pick64(uint8x16_t v) {
  const uint8x8_t side = Half == 0 ? vget_low_u8(v) : vget_high_u8(v);
  return vcombine_u8(side, side);
}

template <int Half>
void copyChannel(uint8_t* buf, int blocks64, int bits) {
  switch (bits) {
    case 8: copyBlocks(buf, blocks64, pick8<Half>); break;
    case 16: copyBlocks(buf, blocks64, pick16<Half>); break;
    case 32: copyBlocks(buf, blocks64, pick32<Half>); break;
    default: copyBlocks(buf, blocks64, pick64<Half>); break;
  }
}

}  // namespace

void copy_channel_lr(uint8_t* buf, int blocks64, int bits, int direction) {
  if (blocks64 <= 0) return;
  if (direction == 0)
    copyChannel<0>(buf, blocks64, bits);  // right := left
  else
    copyChannel<1>(buf, blocks64, bits);  // left := right
}

}  // namespace velk
