#include "player/avplayer_picture.h"

#include <algorithm>
#include <cstring>

#include "avdecoder/pcm/pcm.h"
#include "platform/ui/image_view.h"
#include "platform/ui/painter.h"

namespace velk {

using platform::av::VideoFrame;
using platform::av::VideoGravity;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

// Larger frames are refused: no decoder of the system player makes them, and the sizes below stay
// far from overflowing.
constexpr int kMaxSide = 16384;

// Copies `rows` x `width` bytes into a plane of `out_rows` x `out_stride`, repeating the last
// column and the last row into the padding.
void repack(const uint8_t* src, int src_stride, int width, int rows, uint8_t* dst, int out_stride, int out_rows) {
  for (int y = 0; y < out_rows; ++y) {
    const uint8_t* s = src + static_cast<size_t>(std::min(y, rows - 1)) * src_stride;
    uint8_t* d = dst + static_cast<size_t>(y) * out_stride;
    std::memcpy(d, s, static_cast<size_t>(width));
    std::memset(d + width, s[width - 1], static_cast<size_t>(out_stride - width));
  }
}

}  // namespace

void PlayerPicture::drawFrame(const VideoFrame& f) {
  if (f.width <= 0 || f.height <= 0 || f.width > kMaxSide || f.height > kMaxSide) return;
  if (!f.planes[0] || !f.planes[1] || !f.planes[2]) return;
  const int chroma_w = (f.width + 1) / 2, chroma_h = (f.height + 1) / 2;
  if (f.strides[0] < f.width || f.strides[1] < chroma_w || f.strides[2] < chroma_w) return;

  // The kernel converts 8 columns and 2 rows at a time and takes the chroma stride as half the
  // luma stride: planes laid out that way are read in place, others are copied into that shape.
  const int width8 = (f.width + 7) & ~7, height2 = (f.height + 1) & ~1;
  const uint8_t* planes[3] = {f.planes[0], f.planes[1], f.planes[2]};
  int stride = f.strides[0];
  const bool in_place = f.height % 2 == 0 && stride >= width8 && stride % 2 == 0 && f.strides[1] == stride / 2 &&
                        f.strides[2] == stride / 2;
  if (!in_place) {
    stride = width8;
    const size_t luma = static_cast<size_t>(width8) * height2, chroma = luma / 4;
    planes_.resize(luma + 2 * chroma);
    repack(f.planes[0], f.strides[0], f.width, f.height, planes_.data(), width8, height2);
    repack(f.planes[1], f.strides[1], chroma_w, chroma_h, planes_.data() + luma, width8 / 2, height2 / 2);
    repack(f.planes[2], f.strides[2], chroma_w, chroma_h, planes_.data() + luma + chroma, width8 / 2, height2 / 2);
    planes[0] = planes_.data();
    planes[1] = planes_.data() + luma;
    planes[2] = planes_.data() + luma + chroma;
  }
  rgbx_.resize(static_cast<size_t>(width8) * height2 * 4);
  yuv_rgb888a_neon(planes, stride, rgbx_.data(), width8, height2, 0);
  image_ = platform::ui::Image::fromRGBX(rgbx_.data(), f.width, f.height, width8 * 4);
  const double aspect = f.par_n > 0 && f.par_d > 0 ? static_cast<double>(f.par_n) / f.par_d : 1.0;
  display_size_ = Size{static_cast<float>(f.width * aspect), static_cast<float>(f.height)};
  if (changed_) changed_();
}

void PlayerPicture::clear() {
  image_.reset();
  display_size_ = Size{};
}

Rect PlayerPicture::pictureRect(Size picture, const Rect& bounds, VideoGravity gravity) {
  using platform::ui::ContentMode;
  if (picture.width <= 0 || picture.height <= 0) return bounds;
  const ContentMode mode = gravity == VideoGravity::ResizeAspect       ? ContentMode::ScaleAspectFit
                           : gravity == VideoGravity::ResizeAspectFill ? ContentMode::ScaleAspectFill
                                                                       : ContentMode::ScaleToFill;
  return platform::ui::imageRectFor(picture, bounds, mode);
}

void PlayerPicture::draw(platform::ui::Painter& painter, const Rect& bounds, VideoGravity gravity) const {
  if (!image_) return;
  painter.drawImage(*image_, pictureRect(display_size_, bounds, gravity));
}

}  // namespace velk
