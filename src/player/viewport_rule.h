// Where the picture goes on the surface: centred, letter- or pillar-boxed when it fits the view,
// overflowing one axis (cropped symmetrically) when it fills it.
#pragma once

namespace velk {

struct ViewportRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

struct ViewportInputs {
  int picture_width = 0;    // backingWidth
  int picture_height = 0;   // backingHeight
  float view_width_pt = 0;  // the view's frame
  float view_height_pt = 0;
  bool retina = false;      // 2 drawable pixels a point
  bool fill = false;        // isFull: fill the view instead of fitting the picture into it
  bool landscape_lock = false;  // the setting "lockscreen": a portrait frame is taken as landscape
};

// The GL viewport, in drawable pixels. Single-precision arithmetic, truncating toward zero.
// A picture or view without area gives the whole view.
ViewportRect computeViewport(const ViewportInputs& in);

}  // namespace velk
