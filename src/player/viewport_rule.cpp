#include "player/viewport_rule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk {

namespace {

// Conversion to int rounding toward zero, saturated (a degenerate size never overflows).
int trunc(float v) {
  if (std::isnan(v)) return 0;
  if (v >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= float(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

ViewportRect computeViewport(const ViewportInputs& in) {
  const float W = in.view_width_pt;
  const float H = in.view_height_pt;
  float X = W, Y = H;
  if (in.landscape_lock && H > W) {
    X = H;
    Y = float(trunc(W));
  }
  const float bw = float(in.picture_width);
  const float bh = float(in.picture_height);
  if (bw <= 0 || bh <= 0 || X <= 0 || Y <= 0) {
    const int scale = in.retina ? 2 : 1;
    return {0, 0, trunc(X) * scale, trunc(Y) * scale};
  }

  // The picture is wider than the view (bw/bh > X/Y), compared axis by axis as picture over view.
  const bool wide = bw >= X ? (bw / X) > (bh / Y) : (X / bw) < (Y / bh);
  int w = 0, h = 0;
  if (wide && !in.fill) {
    w = trunc(X);
    h = trunc(bh * X / bw);
  } else if (wide) {
    // A picture less than a pixel high when fitted still fills the height.
    const int h0 = std::max(1, trunc(bh * X / bw));
    w = trunc(Y * float(trunc(X)) / float(h0));
    h = trunc(Y);
  } else if (!in.fill) {
    h = trunc(Y);
    w = trunc(bw * Y / bh);
  } else {
    const int w0 = std::max(1, trunc(bw * Y / bh));
    w = trunc(X);
    h = trunc(X * float(trunc(Y)) / float(w0));
  }

  ViewportRect r;
  if (in.retina) {
    r.x = trunc(X - float(w));
    r.y = float(w) < X ? 0 : trunc(Y - float(h));
    r.width = 2 * w;
    r.height = 2 * h;
  } else {
    r.x = trunc((X - float(w)) * 0.5f);
    r.y = float(w) < X ? 0 : trunc((Y - float(h)) * 0.5f);
    r.width = w;
    r.height = h;
  }
  return r;
}

}  // namespace velk
