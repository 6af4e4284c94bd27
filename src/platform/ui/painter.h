// Drawing for views: a small Core Graphics-like API over a Cairo context.
//
// Coordinates are points in the current user space (a view's bounds while it draws). State
// (transform, clip, shadow, text mode, line width and join) is saved and restored together.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

typedef struct _cairo cairo_t;

namespace velk::platform::ui {

struct GradientStop {
  Color color;
  float location = 0;  // 0..1 along the gradient
};

enum class TextDrawingMode { Fill, Stroke, FillStroke };
enum class LineJoin { Miter, Round, Bevel };

struct TextStyle {
  Font font;
  Color color = Color::black();
  TextAlignment alignment = TextAlignment::Left;
  int numberOfLines = 1;  // 0: as many as the text needs
  LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
};

class Painter {
 public:
  // Draws on the context (not owned).
  explicit Painter(cairo_t* cr);
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  cairo_t* cairo() const { return cr_; }

  void save();
  void restore();
  void translate(float dx, float dy);
  void rotate(float radians);
  void clipToRect(const Rect& r);
  void clipToRoundedRect(const Rect& r, float radius);

  void fillRect(const Rect& r, Color c);
  void fillRoundedRect(const Rect& r, float radius, Color c);
  void strokeRect(const Rect& r, Color c, float width);
  void strokeRoundedRect(const Rect& r, float radius, Color c, float width);
  void fillEllipse(const Rect& r, Color c);
  void strokeEllipse(const Rect& r, Color c, float width);
  void drawLine(Point a, Point b, Color c, float width);

  // A path built with moveTo/lineTo/arc, then filled or stroked (which clears it).
  void moveTo(Point p);
  void lineTo(Point p);
  void addArc(Point center, float radius, float start_radians, float end_radians);
  void closePath();
  void fillPath(Color c);
  void strokePath(Color c, float width);

  // Fills the current clip with a linear gradient from start to end; extend_before/after paint
  // the end colours beyond the ends.
  void drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end,
                          bool extend_before, bool extend_after);

  // Drawing after setShadow casts a shadow (offset in points, y down; blur radius) until
  // clearShadow or the restore of the state it was set in.
  void setShadow(Size offset, float blur, Color color);
  void clearShadow();
  // Runs body (which draws) so that all of it casts one shadow.
  void drawWithShadow(Size offset, float blur, Color color, const std::function<void()>& body);

  // Everything drawn between begin and end is composited at once with the alpha.
  void beginLayer();
  void endLayer(float alpha);

  // The image scaled into the rectangle; a stretchable image keeps its caps unscaled.
  void drawImage(const Image& image, const Rect& r);
  // The image repeated from the rectangle's origin to fill it.
  void drawImageTiled(const Image& image, const Rect& r);

  void setTextDrawingMode(TextDrawingMode mode);
  void setLineWidth(float width);
  void setLineJoin(LineJoin join);
  // Draws text inside the rectangle, wrapped or truncated as the style says; vertically centred
  // when center_vertically, else from the top.
  void drawText(const std::string& text, const Rect& r, const TextStyle& style,
                bool center_vertically = true);

 private:
  struct State {
    bool shadow = false;
    Size shadow_offset;
    float shadow_blur = 0;
    Color shadow_color;
    TextDrawingMode text_mode = TextDrawingMode::Fill;
    float line_width = 1;
    LineJoin line_join = LineJoin::Miter;
  };
  void shadowed(const std::function<void()>& body);
  void setSource(Color c);
  void roundedRectPath(const Rect& r, float radius);
  void ellipsePath(const Rect& r);

  cairo_t* cr_;
  State state_;
  std::vector<State> saved_;
};

}  // namespace velk::platform::ui
