// The system player's picture as the view tree draws it: each I420 frame the player hands over is
// converted to RGB with the still-image kernel (yuv_rgb888a_neon, the renderer's own colours) and
// kept until the next one; the owning view paints it into its bounds as the layer's video gravity
// says. So the picture shows wherever the tree is painted: the SDL window's UI layer, the external
// screen's window and the headless painter.
//
// Main thread only (the player hands frames over on the main loop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/av/frame_sink.h"
#include "platform/av/player.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace velk {

namespace platform::ui {
class Painter;
}

class PlayerPicture : public platform::av::FrameSink {
 public:
  // `changed` runs after each new picture (the view asks to be drawn again).
  explicit PlayerPicture(std::function<void()> changed = {}) : changed_(std::move(changed)) {}

  void drawFrame(const platform::av::VideoFrame& frame) override;

  // The picture shown last (null before the first one or after clear); its size is the frame's
  // in pixels.
  const std::shared_ptr<platform::ui::Image>& image() const { return image_; }
  // The picture's shape on screen: its size with the pixel aspect ratio applied.
  platform::ui::Size displaySize() const { return display_size_; }
  void clear();

  // Where the picture goes in bounds: fit (bars where the shapes differ), fill (cropped by the
  // bounds' clip) or stretched.
  static platform::ui::Rect pictureRect(platform::ui::Size picture, const platform::ui::Rect& bounds,
                                        platform::av::VideoGravity gravity);
  void draw(platform::ui::Painter& painter, const platform::ui::Rect& bounds,
            platform::av::VideoGravity gravity) const;

 private:
  std::function<void()> changed_;
  std::shared_ptr<platform::ui::Image> image_;
  platform::ui::Size display_size_;
  std::vector<uint8_t> planes_;  // the frame repacked when its layout does not suit the kernel
  std::vector<uint8_t> rgbx_;
};

}  // namespace velk
