// The view: a rectangle in its superview with subviews, drawing, layout and touch handling.
//
// Geometry follows the platform: `center` and `bounds` are the model, `frame` is derived from
// them through the transform (a rotation about the centre). Subviews are owned by their
// superview; the superview pointer is not owning. Everything here runs on the main thread,
// except that `isHidden` may be read from other threads.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/responder.h"

namespace velk::platform::ui {

class Painter;
class Window;
class ViewController;
class TapGestureRecognizer;

// Which margins and sizes follow the superview when its size changes.
enum AutoresizingMask : unsigned {
  kAutoresizingNone = 0,
  kAutoresizingFlexibleLeftMargin = 1,
  kAutoresizingFlexibleWidth = 2,
  kAutoresizingFlexibleRightMargin = 4,
  kAutoresizingFlexibleTopMargin = 8,
  kAutoresizingFlexibleHeight = 16,
  kAutoresizingFlexibleBottomMargin = 32,
};

// The layer's styling of a view.
struct LayerStyle {
  float cornerRadius = 0;
  float borderWidth = 0;
  Color borderColor = Color::black();
  bool masksToBounds = false;  // clips subviews (and the drawing) to the rounded bounds
  Color shadowColor = Color::black();
  Size shadowOffset{0, -3};
  float shadowRadius = 3;
  float shadowOpacity = 0;  // no shadow until set above 0
};

// What an animation records for the window to interpolate: the model already holds `to`.
struct PropertyAnimation {
  enum class Property { Alpha, Geometry };
  Property property = Property::Alpha;
  float from_alpha = 0, to_alpha = 0;
  Point from_center, to_center;
  Size from_size, to_size;
  int64_t start_ms = 0;
  int64_t duration_ms = 0;
  std::string name;  // the animation block's name, if it had one
};

class View : public Responder {
 public:
  explicit View(const Rect& frame = Rect());
  ~View() override;

  // The class name without namespaces ("Label", "CustomHeader"), for describe().
  std::string className() const;

  // ---- geometry ----
  Rect frame() const;
  void setFrame(const Rect& frame);
  const Rect& bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point c);
  // Rotation about the centre, in radians (0: none).
  float transformAngle() const { return angle_; }
  void setTransformAngle(float radians);

  // ---- appearance ----
  bool isHidden() const { return hidden_.load(std::memory_order_relaxed); }
  void setHidden(bool hidden);
  float alpha() const { return alpha_; }
  void setAlpha(float alpha);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  const Color& backgroundColor() const { return background_; }
  void setBackgroundColor(const Color& c) { background_ = c; }
  // A picture repeated over the background (drawn over the background colour).
  const ImagePtr& backgroundPattern() const { return pattern_; }
  void setBackgroundPattern(ImagePtr image) { pattern_ = std::move(image); }
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool clips) { layer_.masksToBounds = clips; }
  LayerStyle& layer() { return layer_; }
  const LayerStyle& layer() const { return layer_; }

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // The name a screen gives the view (its outlet's name, set where the view is built), so that
  // tests and describe() can name it.
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  bool isUserInteractionEnabled() const { return interaction_; }
  void setUserInteractionEnabled(bool enabled) { interaction_ = enabled; }
  unsigned autoresizingMask() const { return autoresizing_; }
  void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
  bool autoresizesSubviews() const { return autoresizes_subviews_; }
  void setAutoresizesSubviews(bool v) { autoresizes_subviews_ = v; }

  // ---- hierarchy ----
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // Adds the view on top of the others (moving it from its old superview).
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  // This view or the first descendant (depth first, in subview order) with the tag.
  View* viewWithTag(int tag);
  bool isDescendantOf(const View* view) const;
  // The window holding the view, or null.
  Window* window() const;
  // A shared reference to this view (it is owned by a shared_ptr).
  std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

  // ---- layout ----
  void setNeedsLayout() { needs_layout_ = true; }
  bool needsLayout() const { return needs_layout_; }
  // Lays out this view (if needed) and then its subviews, top down.
  void layoutIfNeeded();
  // Override to place subviews; called by layoutIfNeeded after a size change or setNeedsLayout.
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size /*size*/) const { return bounds_.size; }
  void sizeToFit();
  // Marks the view for redrawing; windows repaint every frame, so this only counts requests.
  void setNeedsDisplay() { ++display_requests_; }
  int displayRequests() const { return display_requests_; }

  // ---- drawing ----
  // Draws the view's own content in its bounds (subviews are drawn after it, on top).
  virtual void draw(Painter& painter, const Rect& rect);
  // Where the view's own drawing shows, unless its layer masks to its bounds: the bounds; a
  // label lets its text's ink reach a little past them.
  virtual Rect drawingRect() const { return bounds_; }
  // The view whose place the window's video picture (the renderer's texture) fills. The SDL
  // window composites that picture under its UI layer; a window drawn in software (the external
  // screen's) paints it into this view's bounds (RenderOptions::window_video).
  bool showsWindowVideo() const { return shows_window_video_; }
  void setShowsWindowVideo(bool shows) { shows_window_video_ = shows; }

  // ---- touches ----
  // The deepest descendant that takes the touch at a point in this view's coordinates: hidden
  // views, views with alpha below 0.01 and views that take no touches are skipped, as are points
  // outside the view.
  virtual View* hitTest(Point p);
  virtual bool pointInside(Point p) const { return bounds_.contains(p); }
  // What a mouse wheel does to a scroll view: moves its content by `notches` wheel steps
  // (positive: further towards the end). Answers whether the view scrolled; views that do not
  // scroll answer false, so the wheel reaches the scroll view around them.
  virtual bool scrollByWheel(int /*notches*/) { return false; }
  Responder* nextResponder() const override;
  void addGestureRecognizer(const std::shared_ptr<TapGestureRecognizer>& r);
  void removeGestureRecognizer(const TapGestureRecognizer* r);
  const std::vector<std::shared_ptr<TapGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  // ---- coordinates ----
  // Between this view's coordinates and another view's (null: window coordinates).
  Point convertPointTo(Point p, const View* to) const;
  Point convertPointFrom(Point p, const View* from) const;
  Rect convertRectTo(const Rect& r, const View* to) const;
  Rect convertRectFrom(const Rect& r, const View* from) const;

  // ---- animation ----
  const std::vector<PropertyAnimation>& animations() const { return animations_; }
  // The values the screen shows at loop time now_ms: the model values with running animations
  // interpolated.
  float presentationAlpha(int64_t now_ms) const;
  Point presentationCenter(int64_t now_ms) const;
  Size presentationSize(int64_t now_ms) const;
  // Drops finished animations.
  void pruneAnimations(int64_t now_ms);

  // Set by a view controller on its root view.
  ViewController* viewController() const { return controller_; }
  void setViewController(ViewController* vc) { controller_ = vc; }

  // Controls and windows identify themselves without RTTI at every hit.
  virtual Window* asWindow() { return nullptr; }

 protected:
  // Called when the bounds size changed (after subviews were resized).
  virtual void boundsSizeChanged(Size old_size);

 private:
  void setGeometry(Point center, Rect bounds);
  // Takes the view out of its superview (no appearance calls: a move or a removal decides).
  void detach();
  void resizeSubviews(Size old_size);
  void resizeWithOldSuperviewSize(Size old_size);
  void recordAlpha(float from, float to);
  void recordGeometry(Point from_c, Size from_s, Point to_c, Size to_s);
  Point toSuper(Point p) const;
  Point fromSuper(Point p) const;

  Point center_;
  Rect bounds_;
  float angle_ = 0;
  std::atomic<bool> hidden_{false};
  float alpha_ = 1;
  bool opaque_ = true;
  bool shows_window_video_ = false;
  Color background_ = Color::clear();
  ImagePtr pattern_;
  LayerStyle layer_;
  int tag_ = 0;
  std::string identifier_;
  bool interaction_ = true;
  unsigned autoresizing_ = kAutoresizingNone;
  bool autoresizes_subviews_ = true;
  bool needs_layout_ = true;
  int display_requests_ = 0;

  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<TapGestureRecognizer>> recognizers_;
  std::vector<PropertyAnimation> animations_;
  ViewController* controller_ = nullptr;
};

using ViewPtr = std::shared_ptr<View>;

// A class name without namespaces ("Label", "MenuViewController").
std::string shortTypeName(const std::type_info& type);

}  // namespace velk::platform::ui
