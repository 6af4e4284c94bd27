#include "player/system_player_picture.h"

#include <algorithm>
#include <cstring>

#include "player/eagl_view.h"

namespace velk {

namespace {

// Copies `rows` rows of `width` bytes from a plane with row stride `stride` into a packed plane.
void copyPlane(uint8_t* dst, int width, int rows, const uint8_t* src, int stride) {
  for (int y = 0; y < rows; ++y) std::memcpy(dst + size_t(y) * width, src + size_t(y) * stride, size_t(width));
}

}  // namespace

SystemPlayerPicture::SystemPlayerPicture(std::shared_ptr<EAGLView> view) : view_(std::move(view)) {}

SystemPlayerPicture::~SystemPlayerPicture() {
  YUV_frame_info* ours = ring_record_.sharedyuv.load();
  if (view_ && ours && view_->glsharedyuv() == ours) view_->Opengl_Release_Yuvbuf(&ring_record_);
}

void SystemPlayerPicture::drawFrame(const platform::av::VideoFrame& frame) {
  if (!view_ || frame.width <= 0 || frame.height <= 0) return;
  for (int i = 0; i < 3; ++i)
    if (!frame.planes[i] || frame.strides[i] <= 0) return;
  // The ring's planes are the picture cropped to a width of a multiple of 8 and an even height.
  const int width = ringPlaneWidth(frame.width);
  const int height = ringPlaneHeight(frame.height);
  if (width > frame.width || height > frame.height) return;  // smaller than one ring block
  // The renderer has one ring. One that is not ours belongs to the engine: it is left alone
  // (and ours, which the engine's set-up freed, forgotten).
  YUV_frame_info* current = view_->glsharedyuv();
  if (ring_record_.sharedyuv.load() != current) ring_record_.sharedyuv = nullptr;
  if (current && !ring_record_.sharedyuv.load()) return;
  if (!ring_record_.sharedyuv.load() || ring_record_.widthmod8.load() != width ||
      ring_record_.heightmod2.load() != height) {
    ring_record_.yuvnum = 1;
    ring_record_.widthmod8 = width;
    ring_record_.heightmod2 = height;
    view_->Opengl_Init_Yuvbuf(&ring_record_);
  }
  YUV_frame_info* ring = ring_record_.sharedyuv.load();
  if (!ring) return;
  copyPlane(ring[0].y, width, height, frame.planes[0], frame.strides[0]);
  copyPlane(ring[0].u, width / 2, height / 2, frame.planes[1], frame.strides[1]);
  copyPlane(ring[0].v, width / 2, height / 2, frame.planes[2], frame.strides[2]);
  view_->Opengl_Draw_Buffer(0);
  ++drawn_;
}

}  // namespace velk
