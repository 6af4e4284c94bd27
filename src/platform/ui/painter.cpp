/*
 * Wraps a cairo context in drawing calls and keeps painter state of its own (shadow, text mode,
 * line width, line join), which save and restore push and pop alongside cairo's. Most drawing
 * calls build their path and paint inside shadowed. That runs the drawing directly or, when a
 * visible shadow is set, passes it to drawWithShadow. There the drawing is rendered into an
 * offscreen image covering the clip, and its alpha is blurred into a mask. The mask is painted in
 * the shadow colour at the offset, then the content over it. Images are drawn as nine bands
 * stretched from their caps, and text is laid out with Pango.
 */
#include "platform/ui/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/text_layout.h"

namespace velk::platform::ui {

namespace {

cairo_surface_t* surfaceOf(const Bitmap& b) {
  // Borrows the bitmap's pixels (cairo does not copy them), so the surface must be destroyed while
  // the bitmap still lives.
  return cairo_image_surface_create_for_data(const_cast<uint8_t*>(b.pixels.data()), CAIRO_FORMAT_ARGB32,
                                             b.width, b.height, b.stride);
}

// Box blur of an A8 buffer in place, three passes each way (close to a Gaussian).
void blurAlpha(std::vector<uint8_t>& a, int w, int h, int stride, int radius) {
  // Each pass is a running sum over a window of 2*radius+1 samples, with samples outside the
  // buffer counted as zero. Example, radius 1: out[x] = (a[x-1]+a[x]+a[x+1])/3.
  if (radius <= 0) return;
  std::vector<uint8_t> tmp(a.size());
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = a.data() + y * stride;
      uint8_t* out = tmp.data() + y * stride;
      int sum = 0;
      // Primes the sum for x = 0. The clamp keeps the index legal, and the multiplication zeroes
      // the samples that lie outside the row.
      for (int x = -radius; x <= radius; ++x) sum += row[std::clamp(x, 0, w - 1)] * (x >= 0 && x < w);
      for (int x = 0; x < w; ++x) {
        out[x] = static_cast<uint8_t>(sum / (2 * radius + 1));
        // Slides the window: the sample entering at x+radius+1 is added and the one leaving at
        // x-radius is subtracted.
        int add = x + radius + 1, sub = x - radius;
        sum += (add < w ? row[add] : 0) - (sub >= 0 ? row[sub] : 0);
      }
    }
    // The vertical pass reads tmp and writes back into a, so each pass ends with its result in a.
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int y = 0; y <= radius && y < h; ++y) sum += tmp[y * stride + x];
      for (int y = 0; y < h; ++y) {
        a[y * stride + x] = static_cast<uint8_t>(sum / (2 * radius + 1));
        int add = y + radius + 1, sub = y - radius;
        sum += (add < h ? tmp[add * stride + x] : 0) - (sub >= 0 ? tmp[sub * stride + x] : 0);
      }
    }
  }
}

}  // namespace

Painter::Painter(cairo_t* cr) : cr_(cr) {}

// Painter state is pushed together with cairo's, so restore brings back both; an unmatched restore
// leaves the painter state as it is.
void Painter::save() {
  cairo_save(cr_);
  saved_.push_back(state_);
}

void Painter::restore() {
  cairo_restore(cr_);
  if (!saved_.empty()) {
    state_ = saved_.back();
    saved_.pop_back();
  }
}

void Painter::translate(float dx, float dy) { cairo_translate(cr_, dx, dy); }
void Painter::rotate(float radians) { cairo_rotate(cr_, radians); }

void Painter::clipToRect(const Rect& r) {
  Rect s = r.standardized();
  cairo_rectangle(cr_, s.x(), s.y(), s.width(), s.height());
  cairo_clip(cr_);
}

void Painter::roundedRectPath(const Rect& r0, float radius) {
  Rect r = r0.standardized();
  // The radius is capped at half the shorter side, so a 40x10 rect with radius 8 gets radius 5;
  // zero or less gives a plain rectangle.
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  if (radius <= 0) {
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    return;
  }
  // A new sub-path keeps the first arc from joining an existing current point; the corners run
  // clockwise from the top right.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr_, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr_, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr_, r.minX() + radius, r.minY() + radius, radius, M_PI, 1.5 * M_PI);
  cairo_close_path(cr_);
}

void Painter::clipToRoundedRect(const Rect& r, float radius) {
  roundedRectPath(r, radius);
  cairo_clip(cr_);
}

// The ellipse inscribed in a standardized, non-empty r; the scale stays out of the line width.
void Painter::ellipsePath(const Rect& r) {
  // cairo paths are not part of the saved state, so the path survives the restore while the
  // translation and scale do not.
  cairo_save(cr_);
  cairo_translate(cr_, r.midX(), r.midY());
  cairo_scale(cr_, r.width() / 2, r.height() / 2);
  cairo_new_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr_);
}

void Painter::setSource(Color c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }

void Painter::fillRect(const Rect& r, Color c) { fillRoundedRect(r, 0, c); }

void Painter::fillRoundedRect(const Rect& r, float radius, Color c) {
  // Empty rects draw nothing, not even a shadow.
  if (r.isEmpty()) return;
  shadowed([&] {
    roundedRectPath(r, radius);
    setSource(c);
    cairo_fill(cr_);
  });
}

void Painter::strokeRect(const Rect& r, Color c, float width) { strokeRoundedRect(r, 0, c, width); }

void Painter::strokeRoundedRect(const Rect& r, float radius, Color c, float width) {
  // A zero or negative width draws nothing.
  if (width <= 0) return;
  shadowed([&] {
    roundedRectPath(r, radius);
    setSource(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
  });
}

void Painter::fillEllipse(const Rect& r0, Color c) {
  Rect r = r0.standardized();
  if (r.isEmpty()) return;
  shadowed([&] {
    ellipsePath(r);
    setSource(c);
    cairo_fill(cr_);
  });
}

void Painter::strokeEllipse(const Rect& r0, Color c, float width) {
  Rect r = r0.standardized();
  if (r.isEmpty() || width <= 0) return;
  shadowed([&] {
    ellipsePath(r);
    setSource(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
  });
}

void Painter::drawLine(Point a, Point b, Color c, float width) {
  shadowed([&] {
    // A new path keeps any path built with moveTo and lineTo from being stroked with the line.
    cairo_new_path(cr_);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    setSource(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
  });
}

void Painter::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void Painter::lineTo(Point p) { cairo_line_to(cr_, p.x, p.y); }
void Painter::addArc(Point c, float radius, float a0, float a1) { cairo_arc(cr_, c.x, c.y, radius, a0, a1); }
void Painter::closePath() { cairo_close_path(cr_); }

void Painter::fillPath(Color c) {
  // The path is copied out and cleared first because drawWithShadow may run the body on another
  // context, where the path must be appended again.
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  shadowed([&] {
    cairo_append_path(cr_, path);
    setSource(c);
    cairo_fill(cr_);
  });
  cairo_path_destroy(path);
}

void Painter::strokePath(Color c, float width) {
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  shadowed([&] {
    cairo_append_path(cr_, path);
    setSource(c);
    cairo_set_line_width(cr_, width);
    cairo_set_line_join(cr_, state_.line_join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : state_.line_join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                   : CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
  });
  cairo_path_destroy(path);
}

void Painter::drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end,
                                 bool extend_before, bool extend_after) {
  // With no stops nothing is painted.
  if (stops.empty()) return;
  // Cairo needs stops in order of location; equal locations keep the order given.
  std::vector<GradientStop> sorted(stops);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.location < b.location; });
  cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  for (const auto& s : sorted)
    cairo_pattern_add_color_stop_rgba(p, s.location, s.color.r, s.color.g, s.color.b, s.color.a);
  shadowed([&] {
    cairo_save(cr_);
    if (extend_before && extend_after) {
      // PAD continues the end colours on both sides without limit.
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    } else {
      // Only the extended side is painted beyond the ends: clip to the half-plane(s) kept.
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
      // PAD is set here too; the clip below cuts away the side that is not extended. Example:
      // start (0,0), end (100,0), extend_before only: the kept quad runs from x -1e5 to 100 and
      // 1e5 to either side.
      float dx = end.x - start.x, dy = end.y - start.y;
      float len = std::sqrt(dx * dx + dy * dy);
      // A zero-length axis skips the clip and paints padded on both sides.
      if (len > 0) {
        const float big = 1e5f;
        float ux = dx / len, uy = dy / len;  // along the gradient
        float px = -uy, py = ux;             // across it
        float a0 = extend_before ? -big : 0, a1 = extend_after ? len + big : len;
        auto pt = [&](float along, float across) {
          return Point{start.x + ux * along + px * across, start.y + uy * along + py * across};
        };
        Point q[4] = {pt(a0, -big), pt(a1, -big), pt(a1, big), pt(a0, big)};
        cairo_move_to(cr_, q[0].x, q[0].y);
        for (int i = 1; i < 4; ++i) cairo_line_to(cr_, q[i].x, q[i].y);
        cairo_close_path(cr_);
        cairo_clip(cr_);
      }
    }
    cairo_set_source(cr_, p);
    cairo_paint(cr_);
    cairo_restore(cr_);
  });
  cairo_pattern_destroy(p);
}

void Painter::setShadow(Size offset, float blur, Color color) {
  state_.shadow = true;
  state_.shadow_offset = offset;
  state_.shadow_blur = blur;
  state_.shadow_color = color;
}

void Painter::clearShadow() { state_.shadow = false; }

void Painter::shadowed(const std::function<void()>& body) {
  // A shadow that is off or fully transparent runs the body directly.
  if (!state_.shadow || state_.shadow_color.a <= 0) {
    body();
    return;
  }
  State keep = state_;
  // The shadow is switched off while the body runs so that nested drawing calls do not shadow
  // again; the whole state is put back afterwards.
  state_.shadow = false;
  drawWithShadow(keep.shadow_offset, keep.shadow_blur, keep.shadow_color, body);
  state_ = keep;
}

void Painter::drawWithShadow(Size offset, float blur, Color color, const std::function<void()>& body) {
  if (color.a <= 0) {
    body();
    return;
  }
  // The area the drawing can reach, in device pixels.
  double x1, y1, x2, y2;
  // The clip extents are in user space. Mapping their four corners to device space gives a
  // bounding box, which is then cut to the image surface after its device offset.
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  double dx0 = 1e9, dy0 = 1e9, dx1 = -1e9, dy1 = -1e9;
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_user_to_device(cr_, &x, &y);
    dx0 = std::min(dx0, x), dy0 = std::min(dy0, y), dx1 = std::max(dx1, x), dy1 = std::max(dy1, y);
  }
  cairo_surface_t* target = cairo_get_target(cr_);
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    dx0 = std::max(dx0, -ox), dy0 = std::max(dy0, -oy);
    dx1 = std::min(dx1, cairo_image_surface_get_width(target) - ox);
    dy1 = std::min(dy1, cairo_image_surface_get_height(target) - oy);
  }
  // Example: a device box from x 10.5 to 20.2 gives bx 10 and bw 11. An empty box draws nothing at
  // all.
  int bx = static_cast<int>(std::floor(dx0)), by = static_cast<int>(std::floor(dy0));
  int bw = static_cast<int>(std::ceil(dx1)) - bx, bh = static_cast<int>(std::ceil(dy1)) - by;
  if (bw <= 0 || bh <= 0) return;

  cairo_surface_t* content = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bw, bh);
  cairo_t* c2 = cairo_create(content);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The copied matrix is shifted by -bx,-by so device pixel (bx,by) lands at the offscreen image's
  // origin.
  m.x0 -= bx;
  m.y0 -= by;
  cairo_set_matrix(c2, &m);
  cairo_t* outer = cr_;
  // cr_ is swapped so the body's calls draw into the offscreen image instead of the target.
  cr_ = c2;
  body();
  cr_ = outer;
  cairo_destroy(c2);
  cairo_surface_flush(content);

  // Shadow mask: the content's alpha, blurred.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, bw, bh);
  int ms = cairo_image_surface_get_stride(mask);
  std::vector<uint8_t> a(static_cast<size_t>(ms) * bh, 0);
  const uint8_t* src = cairo_image_surface_get_data(content);
  int cs = cairo_image_surface_get_stride(content);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      uint32_t v;
      std::memcpy(&v, src + y * cs + 4 * x, 4);
      // ARGB32 pixels read as native 32-bit words keep alpha in the top byte on any byte order.
      a[y * ms + x] = static_cast<uint8_t>(v >> 24);
    }
  // The radius is half the blur, rounded away from zero: blur 5 gives radius 3.
  blurAlpha(a, bw, bh, ms, static_cast<int>(std::lround(blur / 2)));
  // Flush before writing the mask's pixels and mark it dirty afterwards, as cairo requires for
  // direct pixel access.
  cairo_surface_flush(mask);
  std::memcpy(cairo_image_surface_get_data(mask), a.data(), a.size());
  cairo_surface_mark_dirty(mask);

  cairo_save(cr_);
  // Identity matrix because bx, by and both surfaces are in device pixels, so the shadow offset is
  // also applied in device pixels.
  cairo_identity_matrix(cr_);
  setSource(color);
  cairo_mask_surface(cr_, mask, bx + offset.width, by + offset.height);
  // The content is painted over its own shadow at its original place.
  cairo_set_source_surface(cr_, content, bx, by);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(mask);
  cairo_surface_destroy(content);
}

void Painter::beginLayer() {
  save();
  // Drawing until endLayer goes into a group that is painted once with a single alpha, so
  // overlapping parts do not show through each other.
  cairo_push_group(cr_);
}

void Painter::endLayer(float alpha) {
  cairo_pop_group_to_source(cr_);
  // Alpha is clamped to 0..1; restore then pops the state saved by beginLayer.
  cairo_paint_with_alpha(cr_, std::clamp(alpha, 0.0f, 1.0f));
  restore();
}

void Painter::drawImage(const Image& image, const Rect& r0) {
  const Bitmap& b = image.bitmap();
  Rect r = r0.standardized();
  if (b.width <= 0 || b.height <= 0 || r.isEmpty()) return;
  cairo_surface_t* surface = surfaceOf(b);
  const Image::Caps& caps = image.caps();
  shadowed([&] {
    // Source and destination bands: caps stay their size (shrunk in proportion when the
    // destination is smaller than both caps together), the middle stretches.
    auto bands = [](float total_src, float lo, float hi, float total_dst, float out_src[4],
                    float out_dst[4]) {
      // When both caps together exceed the destination they shrink in proportion. Example: caps 10
      // and 10 with destination 15 give s = 0.75 and bands 0, 7.5, 7.5, 15. The middle band is
      // then empty and skipped.
      float s = (lo + hi > total_dst && lo + hi > 0) ? total_dst / (lo + hi) : 1.0f;
      out_src[0] = 0, out_src[1] = lo, out_src[2] = total_src - hi, out_src[3] = total_src;
      out_dst[0] = 0, out_dst[1] = lo * s, out_dst[2] = total_dst - hi * s, out_dst[3] = total_dst;
    };
    float sx[4], dx[4], sy[4], dy[4];
    if (caps.any()) {
      bands(b.width, caps.left, caps.right, r.width(), sx, dx);
      bands(b.height, caps.top, caps.bottom, r.height(), sy, dy);
    } else {
      // Without caps only the middle band has size, so the whole image stretches to r in one
      // piece.
      sx[0] = sx[1] = 0, sx[2] = sx[3] = b.width, dx[0] = dx[1] = 0, dx[2] = dx[3] = r.width();
      sy[0] = sy[1] = 0, sy[2] = sy[3] = b.height, dy[0] = dy[1] = 0, dy[2] = dy[3] = r.height();
    }
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        float sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
        float dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
        if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
        // Each band is a sub-surface of the source, and PAD keeps its scaled edges from blending
        // with transparency beyond the band.
        cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, sx[i], sy[j], sw, sh);
        cairo_save(cr_);
        cairo_rectangle(cr_, r.x() + dx[i], r.y() + dy[j], dw, dh);
        cairo_clip(cr_);
        cairo_translate(cr_, r.x() + dx[i], r.y() + dy[j]);
        cairo_scale(cr_, dw / sw, dh / sh);
        cairo_set_source_surface(cr_, part, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(part);
      }
  });
  cairo_surface_destroy(surface);
}

void Painter::drawImageTiled(const Image& image, const Rect& r0) {
  const Bitmap& b = image.bitmap();
  Rect r = r0.standardized();
  if (b.width <= 0 || b.height <= 0 || r.isEmpty()) return;
  cairo_surface_t* surface = surfaceOf(b);
  shadowed([&] {
    cairo_save(cr_);
    // Tiles start at r's origin and repeat in both directions within r.
    cairo_set_source_surface(cr_, surface, r.x(), r.y());
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_REPEAT);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
  });
  cairo_surface_destroy(surface);
}

void Painter::setTextDrawingMode(TextDrawingMode mode) { state_.text_mode = mode; }
void Painter::setLineWidth(float width) { state_.line_width = width; }
void Painter::setLineJoin(LineJoin join) { state_.line_join = join; }

void Painter::drawText(const std::string& text, const Rect& r0, const TextStyle& style,
                       bool center_vertically) {
  // Empty text or a transparent colour draws nothing, not even a shadow.
  if (text.empty() || style.color.a <= 0) return;
  Rect r = r0.standardized();
  PangoLayout* layout = createTextLayout(cr_, text, style.font, r.width(), style.lineBreakMode,
                                         style.alignment, style.numberOfLines);
  Size size = textLayoutSize(layout, style.numberOfLines);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  float x = r.x();
  // A layout without a wrap width is positioned by hand.
  if (pango_layout_get_width(layout) < 0) {
    if (style.alignment == TextAlignment::Center) x = r.midX() - logical.width / 2.0f;
    if (style.alignment == TextAlignment::Right) x = r.maxX() - logical.width;
    x -= logical.x;
  }
  // Vertical centring uses the size measured for the line limit, not the full layout.
  float y = center_vertically ? r.y() + (r.height() - size.height) / 2 : r.y();
  const TextDrawingMode mode = state_.text_mode;
  const float line_width = state_.line_width;
  const LineJoin join = state_.line_join;
  shadowed([&] {
    cairo_save(cr_);
    // The clip ends at the measured height; its large margins leave the other sides open.
    if (style.numberOfLines > 0) {
      // Lines past the limit are not shown.
      cairo_rectangle(cr_, r.x() - 1e4, y - 1e4, 2e4, size.height + 1e4);
      cairo_clip(cr_);
    }
    cairo_move_to(cr_, x, y);
    setSource(style.color);
    if (mode == TextDrawingMode::Fill || mode == TextDrawingMode::FillStroke) {
      pango_cairo_show_layout(cr_, layout);
      // The current point is set again so the stroke path starts at the same origin as the fill.
      cairo_move_to(cr_, x, y);
    }
    if (mode == TextDrawingMode::Stroke || mode == TextDrawingMode::FillStroke) {
      // Stroking needs a positive line width; a fill-and-stroke with width zero only fills.
      if (line_width > 0) {
        pango_cairo_layout_path(cr_, layout);
        cairo_set_line_width(cr_, line_width);
        cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                 : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr_);
      }
    }
    // Clears the text path so it does not carry over into later drawing, since restore does not
    // reset paths.
    cairo_new_path(cr_);
    cairo_restore(cr_);
  });
  g_object_unref(layout);
}

}  // namespace velk::platform::ui
