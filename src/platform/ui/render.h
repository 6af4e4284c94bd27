// Painting view trees: a whole window (with its status bar) or one view, to a painter, a bitmap or
// a PNG file. Headless rendering uses the model values; a window host passes the loop time so
// that running animations are interpolated.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace velk::platform::ui {

class Painter;
class View;
class Window;

struct RenderOptions {
  std::optional<int64_t> now_ms;  // interpolate animations at this loop time
  bool upright = false;           // turn a landscape interface upright (the bitmap is then landscape)
  // The window's video picture, painted into the bounds of the view that shows it
  // (View::showsWindowVideo) under that view's own drawing; null: none.
  const Image* window_video = nullptr;
};

// The first visible view (depth first, in subview order) that shows the window's video; null when
// none does.
View* findWindowVideoView(View& root);

// Where the view that shows the window's video lies in the window painted upright (renderWindow
// with `upright`): the corners of its bounds, in the order bottom left, bottom right, top left,
// top right, as fractions of the painted width and height from its top-left corner. They follow
// every turn between the view and the window (a screen's own quarter turn, the interface's
// orientation). False when no shown view takes the video.
bool uprightVideoCorners(Window& window, Point corners[4]);

// Paints the view and its subviews in the painter's current user space (the view's superview's).
void paintView(Painter& painter, View& view, const RenderOptions& options = {});
// Paints the window's tree and its status bar, in window coordinates.
void paintWindow(Painter& painter, Window& window, const RenderOptions& options = {});

// The window drawn into a new bitmap (lays the tree out first).
std::shared_ptr<Bitmap> renderWindow(Window& window, const RenderOptions& options = {});
// One view drawn alone at the origin of a bitmap of its size.
std::shared_ptr<Bitmap> renderView(View& view);
// The window as a PNG file, without any display; false when the file cannot be written.
bool snapshot(Window& window, const std::string& path, const RenderOptions& options = {});

}  // namespace velk::platform::ui
