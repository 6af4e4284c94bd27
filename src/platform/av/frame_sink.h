// Pictures the system player hands to whoever draws them (the player's renderer; a recording sink
// in tests), and still images of the current picture.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::platform::av {

// One decoded I420 picture, valid only during the call that hands it over: planes Y, U, V with
// their row strides in bytes; U and V are (width + 1) / 2 x (height + 1) / 2.
struct VideoFrame {
  int width = 0;
  int height = 0;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[3] = {0, 0, 0};
  double pts_s = 0;  // stream time of the picture
  int par_n = 1;     // pixel aspect ratio par_n : par_d (a pixel's width to its height)
  int par_d = 1;
};

// Receives the pictures of a player, on the main loop's thread, while its video track is enabled.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void drawFrame(const VideoFrame& frame) = 0;
};

// An RGB picture: 4 bytes per pixel R, G, B, X; rows of `stride` bytes.
struct StillImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> rgbx;
};

}  // namespace velk::platform::av
