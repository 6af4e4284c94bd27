/*
 * Walks a view tree into a Painter. paintView sets up each view's transform, paints background,
 * pattern, own drawing and subviews under clips, then a border, wrapping all of it in one shadow
 * and one alpha layer when needed. paintWindow adds the status bar on top. renderWindow and
 * renderView wrap a new Bitmap's pixels in a Cairo ARGB32 surface, set a base transform, paint,
 * and tear down context and surface before returning the bitmap. uprightVideoCorners repeats
 * renderWindow's upright turn in arithmetic to locate the video view.
 */
#include "platform/ui/render.h"

#include <cairo.h>

#include <cmath>
#include <ctime>

#include "platform/ui/application.h"
#include "platform/ui/painter.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

void paintView(Painter& painter, View& view, const RenderOptions& options) {
  if (view.isHidden()) return;
  // With now_ms set, the animated alpha and centre at that time are used; otherwise the model
  // values.
  const float alpha = options.now_ms ? view.presentationAlpha(*options.now_ms) : view.alpha();
  // Nearly transparent views are skipped together with their whole subtree.
  if (alpha < 0.01f) return;
  const Point center = options.now_ms ? view.presentationCenter(*options.now_ms) : view.center();
  const Rect b = view.bounds();
  const LayerStyle& layer = view.layer();

  painter.save();
  painter.translate(center.x, center.y);
  if (view.transformAngle() != 0) painter.rotate(view.transformAngle());
  // Puts the bounds' centre on the view's centre. For example, centre (100,50) with bounds
  // (0,0,40,20) puts the bounds origin at (80,40) before any rotation.
  painter.translate(-b.width() / 2 - b.x(), -b.height() / 2 - b.y());

  auto body = [&] {
    if (!view.backgroundColor().isClear()) painter.fillRoundedRect(b, layer.cornerRadius, view.backgroundColor());
    if (view.backgroundPattern()) {
      painter.save();
      painter.clipToRoundedRect(b, layer.cornerRadius);
      painter.drawImageTiled(*view.backgroundPattern(), b);
      painter.restore();
    }
    // The view's own drawing stays inside its bounds, like a layer's backing store (a label's
    // text ink may reach a little past them).
    painter.save();
    if (layer.masksToBounds) painter.clipToRoundedRect(b, layer.cornerRadius);
    else painter.clipToRect(view.drawingRect());
    // The video goes in before view.draw so the view's own drawing lies over it.
    if (options.window_video && view.showsWindowVideo()) painter.drawImage(*options.window_video, b);
    view.draw(painter, b);
    painter.restore();
    painter.save();
    if (layer.masksToBounds) painter.clipToRoundedRect(b, layer.cornerRadius);
    // Iterates a copy of the subview list so that changes to the tree made while painting cannot
    // invalidate the loop.
    for (auto& sub : std::vector<std::shared_ptr<View>>(view.subviews())) paintView(painter, *sub, options);
    painter.restore();
    if (layer.borderWidth > 0) {
      const float w = layer.borderWidth;
      // The stroke is centred on a rectangle inset by half its width, so the whole border falls
      // inside the bounds. Width 2 insets by 1 and shrinks the radius by 1, never below 0.
      painter.strokeRoundedRect(b.insetBy(w / 2, w / 2), std::max(0.0f, layer.cornerRadius - w / 2),
                                layer.borderColor, w);
    }
  };

  // Below full alpha the subtree is composited as one picture, so overlapping subviews fade
  // together rather than showing through each other.
  const bool layered = alpha < 1.0f;
  if (layered) painter.beginLayer();
  // The shadow's alpha is its colour's alpha times the opacity capped at 1, and the blur passed on
  // is twice shadowRadius.
  if (layer.shadowOpacity > 0 && layer.shadowColor.a > 0)
    painter.drawWithShadow(layer.shadowOffset, layer.shadowRadius * 2,
                           layer.shadowColor.withAlpha(layer.shadowColor.a * std::min(1.0f, layer.shadowOpacity)), body);
  else
    body();
  if (layered) painter.endLayer(alpha);
  painter.restore();
}

View* findWindowVideoView(View& root) {
  if (root.isHidden()) return nullptr;
  if (root.showsWindowVideo()) return &root;
  for (const auto& sub : root.subviews())
    if (View* found = findWindowVideoView(*sub)) return found;
  return nullptr;
}

namespace {
void paintStatusBar(Painter& painter, Window& window) {
  Application& app = Application::shared();
  if (app.isStatusBarHidden()) return;
  // On the key window; on a window of the device's own screen also when the key window is the
  // external screen's.
  Window* key = app.keyWindow();
  // True when there is a key window and it sits on a screen other than the main one.
  const bool key_elsewhere = key && key->screen() != &Screen::main();
  if (!window.isKeyWindow() && !(key_elsewhere && window.screen() == &Screen::main())) return;
  Point c;
  Size s;
  float a;
  // Along the top edge of the status bar's own orientation (a screen that turns itself turns it).
  window.controllerGeometry(true, app.statusBarOrientation(), &c, &s, &a);
  painter.save();
  painter.translate(c.x, c.y);
  painter.rotate(a);
  painter.translate(-s.width / 2, -s.height / 2);
  const Rect bar(0, 0, s.width, Application::kStatusBarHeight);
  const int style = app.statusBarStyle();
  Color ink = Color::whiteColor();
  if (style == kStatusBarStyleDefault) {
    painter.save();
    painter.clipToRect(bar);
    // The default style is a vertical gradient from 0.82 white at the top to 0.62 at the bar's
    // bottom, limited to the bar by the clip.
    painter.drawLinearGradient({{Color::white(0.82f), 0}, {Color::white(0.62f), 1}}, {0, 0}, {0, bar.height()}, true, true);
    painter.restore();
    ink = Color::black();
  } else {
    // The translucent black style uses half alpha; any other non-default style is opaque black.
    painter.fillRect(bar, Color(0, 0, 0, style == kStatusBarStyleBlackTranslucent ? 0.5f : 1.0f));
  }
  TextStyle text;
  text.font = Font::boldSystem(12);
  text.color = ink;
  painter.drawText("VelkPlayer", Rect(6, 0, 100, bar.height()), text);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char clock[8];
  // "HH:MM" is five characters plus the terminator, which fits the 8-byte buffer.
  std::strftime(clock, sizeof(clock), "%H:%M", &tm);
  text.alignment = TextAlignment::Center;
  painter.drawText(clock, bar, text);
  // Battery.
  Rect batt(bar.width() - 30, 5, 22, 10);
  painter.strokeRect(batt, ink, 1);
  painter.fillRect(Rect(batt.maxX(), 8, 2, 4), ink);
  painter.fillRect(batt.insetBy(2, 2), ink);
  painter.restore();
}
}  // namespace

void paintWindow(Painter& painter, Window& window, const RenderOptions& options) {
  paintView(painter, window, options);
  paintStatusBar(painter, window);
}

std::shared_ptr<Bitmap> renderWindow(Window& window, const RenderOptions& options) {
  window.layoutIfNeeded();
  const Size ws = window.bounds().size;
  const bool turn = options.upright && isLandscape(window.interfaceOrientation());
  // An upright turn swaps width and height; fractional sizes round up so no edge is cut.
  const int w = static_cast<int>(std::ceil(turn ? ws.height : ws.width));
  const int h = static_cast<int>(std::ceil(turn ? ws.width : ws.height));
  auto bmp = std::make_shared<Bitmap>(w, h);
  // An empty-sized window gives an empty bitmap without creating any Cairo objects.
  if (w <= 0 || h <= 0) return bmp;
  cairo_surface_t* s = cairo_image_surface_create_for_data(bmp->pixels.data(), CAIRO_FORMAT_ARGB32, w, h, bmp->stride);
  cairo_t* cr = cairo_create(s);
  {
    Painter painter(cr);
    if (turn) {
      // Undo the interface's turn so that it reads upright.
      painter.translate(w / 2.0f, h / 2.0f);
      painter.rotate(-orientationAngle(window.interfaceOrientation()));
      painter.translate(-ws.width / 2, -ws.height / 2);
    }
    // The window itself sits at the origin whatever its screen position.
    painter.translate(-window.frame().x(), -window.frame().y());
    paintWindow(painter, window, options);
  }
  // The Painter's scope has already closed. Flushing before the surface is destroyed makes sure
  // the drawing is in the bitmap's pixels.
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  return bmp;
}

bool uprightVideoCorners(Window& window, Point corners[4]) {
  View* video = findWindowVideoView(window);
  if (!video) return false;
  const Size ws = window.bounds().size;
  // Unlike renderWindow, this always turns landscape, because the corners describe the upright
  // picture.
  const bool turn = isLandscape(window.interfaceOrientation());
  const float w = turn ? ws.height : ws.width, h = turn ? ws.width : ws.height;
  if (w <= 0 || h <= 0) return false;
  // renderWindow's upright turn: about the window's centre by minus the interface's angle.
  const float a = -orientationAngle(window.interfaceOrientation());
  const float c = std::cos(a), s = std::sin(a);
  const Rect b = video->bounds();
  // Bounds are y-down, so maxY is the bottom edge; this gives the order bottom left, bottom right,
  // top left, top right.
  const Point own[4] = {{b.minX(), b.maxY()}, {b.maxX(), b.maxY()}, {b.minX(), b.minY()}, {b.maxX(), b.minY()}};
  for (int i = 0; i < 4; ++i) {
    const Point p = video->convertPointTo(own[i], &window);
    const float dx = p.x - ws.width / 2, dy = p.y - ws.height / 2;
    // Rotates each corner's offset from the window centre by a, re-centres it in the w×h picture,
    // then divides to get fractions.
    corners[i] = Point{(w / 2 + dx * c - dy * s) / w, (h / 2 + dx * s + dy * c) / h};
  }
  return true;
}

std::shared_ptr<Bitmap> renderView(View& view) {
  view.layoutIfNeeded();
  const Rect b = view.bounds();
  auto bmp = std::make_shared<Bitmap>(static_cast<int>(std::ceil(b.width())), static_cast<int>(std::ceil(b.height())));
  if (bmp->width <= 0 || bmp->height <= 0) return bmp;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(bmp->pixels.data(), CAIRO_FORMAT_ARGB32, bmp->width, bmp->height, bmp->stride);
  cairo_t* cr = cairo_create(s);
  {
    Painter painter(cr);
    // Place the view's centre so that its bounds land at the origin, unrotated.
    painter.translate(-(view.center().x - b.width() / 2), -(view.center().y - b.height() / 2));
    float angle = view.transformAngle();
    // Rotating by -angle about the same centre cancels the rotate paintView applies, so the view
    // is drawn unturned.
    if (angle != 0) {
      // Draw it unturned: undo the rotation about its centre.
      painter.translate(view.center().x, view.center().y);
      painter.rotate(-angle);
      painter.translate(-view.center().x, -view.center().y);
    }
    paintView(painter, view);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  return bmp;
}

bool snapshot(Window& window, const std::string& path, const RenderOptions& options) {
  return renderWindow(window, options)->writePNG(path);
}

}  // namespace velk::platform::ui
