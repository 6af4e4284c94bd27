/*
 * Sets the ring's slot count and picture size in the shared decoder record, paints a known 4:2:0
 * YUV picture into a slot, and turns a slot into RGBA with the still-image kernel as the
 * reference.
 */
#include "renderer_test_support.h"

#include "avdecoder/pcm/pcm.h"

namespace velk::test::renderer {

void setRingShape(TAVDecoderShared& record, int slots, int width, int height) {
  record.yuvnum = slots;
  record.widthmod8 = width;
  record.heightmod2 = height;
}

void paint(const YUV_frame_info& slot, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      slot.y[y * width + x] = uint8_t((x * 7 + y * 13 + (x / 8 % 2) * 90) % 236 + 16);
    }
  }
  for (int cy = 0; cy < height / 2; ++cy) {
    for (int cx = 0; cx < width / 2; ++cx) {
      // Chroma rows are width / 2 long, so with width 320, cy 3 and cx 5 the index is 480 + 5 =
      // 485.
      slot.u[cy * width / 2 + cx] = uint8_t(60 + cx + cy);
      slot.v[cy * width / 2 + cx] = uint8_t(180 - 2 * cx - cy);
    }
  }
}

std::vector<uint8_t> kernelRgb(const YUV_frame_info& slot, int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * height * 4);
  const uint8_t* planes[3] = {slot.y, slot.u, slot.v};
  yuv_rgb888a_neon(planes, width, rgb.data(), width, height, 0);
  return rgb;
}

}  // namespace velk::test::renderer
