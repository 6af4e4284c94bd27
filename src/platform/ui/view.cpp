/*
 * Implements the view's geometry model, hierarchy, layout pass, hit testing, coordinate conversion
 * and animation recording. Setting frame, bounds or center goes through setGeometry, which records
 * an animation when an animation block is current and stores the model values; on a size change it
 * also autoresizes subviews and marks layout. Subviews are held by shared_ptr in the parent's
 * list, while each child keeps a raw superview pointer that the destructor clears. Conversions
 * climb to the root and come back down through toSuper and fromSuper, and the presentation getters
 * interpolate the recorded animations towards the model.
 */
#include "platform/ui/view.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "platform/core/runloop.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/painter.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

// The frame becomes a centre plus zero-origin bounds. For example, frame (10, 20, 100, 50) gives
// bounds (0, 0, 100, 50) and centre (60, 45). No rotation is applied, since angle_ starts at 0.
View::View(const Rect& frame) {
  Rect f = frame.standardized();
  bounds_ = Rect(0, 0, f.width(), f.height());
  center_ = f.center();
}

View::~View() {
  // Children may outlive this view through other shared references; clearing their pointers keeps
  // them from reaching a destroyed superview.
  for (auto& v : subviews_) v->superview_ = nullptr;
}

std::string View::className() const { return shortTypeName(typeid(*this)); }

std::string shortTypeName(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it is released with free. On failure the
  // mangled name is kept.
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && d) ? d : mangled;
  std::free(d);
  size_t colon = name.rfind("::");
  // Keeps only the text after the last "::", so velk::platform::ui::Label gives Label.
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// ---- geometry ----

namespace {
// Whether a rotation swaps width and height (an odd number of quarter turns).
bool quarterTurned(float angle) {
  // The angle in quarter turns. Example: pi/2 gives q near 1, which is odd, so true; pi gives 2,
  // so false. The 1e-4 tolerance absorbs float error.
  float q = angle / static_cast<float>(M_PI / 2);
  long n = std::lround(q);
  return std::fabs(q - n) < 1e-4f && (n % 2 != 0);
}
}  // namespace

Rect View::frame() const {
  const float w = bounds_.width(), h = bounds_.height();
  // Unrotated: the frame is the bounds size placed around the centre.
  if (angle_ == 0) return Rect(center_.x - w / 2, center_.y - h / 2, w, h);
  const float c = std::fabs(std::cos(angle_)), s = std::fabs(std::sin(angle_));
  // The bounding box of the rotated rectangle. Example: w 100 and h 50 at 45 degrees give about
  // 106 by 106.
  float fw = w * c + h * s, fh = w * s + h * c;
  // Snap quarter turns so that frames stay exact.
  if (quarterTurned(angle_)) fw = h, fh = w;
  return Rect(center_.x - fw / 2, center_.y - fh / 2, fw, fh);
}

void View::setFrame(const Rect& frame) {
  Rect f = frame.standardized();
  Size s = f.size;
  // Under a quarter turn the frame's width is the bounds height, so the sizes swap back before
  // they become bounds. The bounds origin is kept as it is.
  if (quarterTurned(angle_)) std::swap(s.width, s.height);
  setGeometry(f.center(), Rect(bounds_.origin, s));
}

void View::setBounds(const Rect& bounds) { setGeometry(center_, bounds.standardized()); }

void View::setCenter(Point c) { setGeometry(c, bounds_); }

void View::setTransformAngle(float radians) { angle_ = radians; }

void View::setGeometry(Point center, Rect bounds) {
  const Point old_center = center_;
  const Size old_size = bounds_.size;
  // Returns early when nothing changes, so no animation is recorded and no layout is marked.
  if (old_center == center && bounds_ == bounds) return;
  // Recorded before the assignment, while the old values are still the model values.
  recordGeometry(old_center, old_size, center, bounds.size);
  center_ = center;
  bounds_ = bounds;
  // Only a size change resizes subviews and triggers layout; moving the centre or the bounds
  // origin does neither.
  if (!(old_size == bounds.size)) {
    resizeSubviews(old_size);
    needs_layout_ = true;
    boundsSizeChanged(old_size);
  }
}

void View::boundsSizeChanged(Size) {}

void View::resizeSubviews(Size old_size) {
  if (!autoresizes_subviews_) return;
  // Iterates over a copy, so that a boundsSizeChanged override reached from a child's setFrame can
  // alter subviews_ without breaking the loop.
  for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->resizeWithOldSuperviewSize(old_size);
}

void View::resizeWithOldSuperviewSize(Size old) {
  // Only views with a superview and some flexible part follow. old is the superview's size before
  // the change; now is its current size.
  if (!superview_ || autoresizing_ == kAutoresizingNone) return;
  const Size now = superview_->bounds().size;
  Rect f = frame();
  // Share the change out among the flexible parts in proportion to their sizes (equally when they
  // are all zero), as the platform does.
  auto distribute = [](float delta, float parts[3], const bool flex[3]) {
    float total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
      if (flex[i]) total += parts[i], ++count;
    if (count == 0) return;
    for (int i = 0; i < 3; ++i)
      if (flex[i]) parts[i] += total > 0 ? delta * parts[i] / total : delta / count;
  };
  // The three horizontal parts: left margin, width, and right margin measured against the old
  // superview width. The right margin only enters the proportions; the new frame is built from the
  // first two parts.
  float h[3] = {f.x(), f.width(), old.width - f.maxX()};
  bool hf[3] = {(autoresizing_ & kAutoresizingFlexibleLeftMargin) != 0,
                (autoresizing_ & kAutoresizingFlexibleWidth) != 0,
                (autoresizing_ & kAutoresizingFlexibleRightMargin) != 0};
  distribute(now.width - old.width, h, hf);
  float v[3] = {f.y(), f.height(), old.height - f.maxY()};
  bool vf[3] = {(autoresizing_ & kAutoresizingFlexibleTopMargin) != 0,
                (autoresizing_ & kAutoresizingFlexibleHeight) != 0,
                (autoresizing_ & kAutoresizingFlexibleBottomMargin) != 0};
  distribute(now.height - old.height, v, vf);
  // A negative width or height from shrinking is clamped to 0. setFrame then passes through
  // setGeometry, which may cascade into this view's own subviews.
  setFrame(Rect(h[0], v[0], std::max(0.0f, h[1]), std::max(0.0f, v[1])));
}

// ---- appearance ----

void View::setHidden(bool hidden) { hidden_.store(hidden, std::memory_order_relaxed); }

void View::setAlpha(float alpha) {
  // Clamped first, so 1.5 stores 1 and counts as no change when alpha is already 1.
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (alpha == alpha_) return;
  recordAlpha(alpha_, alpha);
  alpha_ = alpha;
}

// ---- hierarchy ----

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  // Refuses null and any ancestor of this view, because adding one would make a cycle.
  // isDescendantOf counts the view itself, so the view also falls under this check.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  // A local reference keeps the view alive while detach drops it from its old parent's list.
  std::shared_ptr<View> keep = view;
  const bool was_in_window = keep->window() != nullptr;
  if (view->superview_) view->detach();
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<long>(index), keep);
  keep->superview_ = this;
  keep->needs_layout_ = true;
  const bool in_window = keep->window() != nullptr;
  // The controller hears only a change of window membership; a move between two views in the same
  // window stays silent.
  if (keep->controller_ && was_in_window != in_window) keep->controller_->rootViewMovedToWindow(in_window);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
  // An unknown sibling inserts at index 0, at the very back.
  insertSubview(view, it == subviews_.end() ? 0 : static_cast<size_t>(it - subviews_.begin()));
}

void View::removeFromSuperview() {
  if (!superview_) return;
  // Keeps this view alive, because detach erases the parent's reference, which may be the last
  // one.
  std::shared_ptr<View> keep = sharedView();
  const bool was_in_window = window() != nullptr;
  detach();
  // was_in_window is taken before detach, because afterwards window() looks at this view alone as
  // the root.
  if (controller_ && was_in_window) controller_->rootViewMovedToWindow(false);
}

void View::detach() {
  View* parent = superview_;
  if (!parent) return;
  // Hold the view while it leaves; a first responder inside it resigns.
  std::shared_ptr<View> keep = sharedView();
  // The first responder resigns while the view is still attached.
  if (Responder* fr = Responder::firstResponder()) {
    if (auto* fv = dynamic_cast<View*>(fr); fv && (fv == this || fv->isDescendantOf(this)))
      fr->resignFirstResponder();
  }
  auto& list = parent->subviews_;
  // Erases every entry that points to this view.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& v) { return v.get() == this; }),
             list.end());
  superview_ = nullptr;
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  // Held across the erase so the view is not destroyed between erase and push_back.
  std::shared_ptr<View> keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  std::shared_ptr<View> keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
}

View* View::viewWithTag(int tag) {
  // Depth first, pre-order: this view wins over its descendants, and earlier subviews win over
  // later ones. Tag 0 matches any view left at the default.
  if (tag_ == tag) return this;
  for (auto& v : subviews_)
    if (View* found = v->viewWithTag(tag)) return found;
  return nullptr;
}

bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  // The root of the chain decides: a window comes back only when that root's asWindow is non-null.
  return const_cast<View*>(v)->asWindow();
}

// ---- layout ----

void View::layoutIfNeeded() {
  if (needs_layout_) {
    // Cleared before layoutSubviews, so a setNeedsLayout made during it stays set for the next
    // pass.
    needs_layout_ = false;
    layoutSubviews();
    if (controller_) controller_->viewDidLayoutSubviews();
  }
  // Children run after their parent has placed them, over a copy in case the layout changes
  // subviews.
  for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->layoutIfNeeded();
}

void View::sizeToFit() {
  // Measured from the current bounds size. The frame origin stays fixed, so the view grows right
  // and down.
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  setFrame(Rect(f.origin, s));
}

void View::draw(Painter&, const Rect&) {}

// ---- touches ----

View* View::hitTest(Point p) {
  // A skipped view also hides its subtree, since its children are never tested.
  if (isHidden() || alpha_ < 0.01f || !interaction_) return nullptr;
  if (!pointInside(p)) return nullptr;
  // Back to front: the last subview is drawn on top, so it gets the touch first.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* v = it->get();
    if (View* hit = v->hitTest(v->fromSuper(p))) return hit;
  }
  return this;
}

Responder* View::nextResponder() const {
  // A root view with a controller hands events to the controller rather than straight to its
  // superview.
  if (controller_) return controller_;
  return superview_;
}

void View::addGestureRecognizer(const std::shared_ptr<TapGestureRecognizer>& r) {
  if (!r) return;
  r->attach(this);
  recognizers_.push_back(r);
}

void View::removeGestureRecognizer(const TapGestureRecognizer* r) {
  recognizers_.erase(std::remove_if(recognizers_.begin(), recognizers_.end(),
                                    [&](const auto& x) { return x.get() == r; }),
                     recognizers_.end());
}

// ---- coordinates ----

Point View::toSuper(Point p) const {
  // Makes the point relative to the bounds centre, rotates it by the angle, then offsets it by the
  // centre. Example: bounds (0, 0, 100, 50), centre (60, 45), no rotation: (0, 0) goes to (10,
  // 20).
  float x = p.x - bounds_.origin.x - bounds_.width() / 2;
  float y = p.y - bounds_.origin.y - bounds_.height() / 2;
  if (angle_ != 0) {
    float c = std::cos(angle_), s = std::sin(angle_);
    float rx = x * c - y * s, ry = x * s + y * c;
    x = rx, y = ry;
  }
  return Point{center_.x + x, center_.y + y};
}

Point View::fromSuper(Point p) const {
  float x = p.x - center_.x, y = p.y - center_.y;
  if (angle_ != 0) {
    float c = std::cos(angle_), s = std::sin(angle_);
    // The inverse rotation of toSuper (by minus the angle), so fromSuper(toSuper(p)) gives p back.
    float rx = x * c + y * s, ry = -x * s + y * c;
    x = rx, y = ry;
  }
  return Point{x + bounds_.origin.x + bounds_.width() / 2, y + bounds_.origin.y + bounds_.height() / 2};
}

Point View::convertPointTo(Point p, const View* to) const {
  // Through the root's coordinates (window coordinates for a view in a window).
  for (const View* v = this; v; v = v->superview_) p = v->toSuper(p);
  if (!to) return p;
  std::vector<const View*> chain;
  for (const View* v = to; v; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuper(p);
  return p;
}

Point View::convertPointFrom(Point p, const View* from) const {
  if (from) return from->convertPointTo(p, this);
  // With a null source, p is taken as root coordinates and brought down through this view's chain,
  // root first.
  std::vector<const View*> chain;
  for (const View* v = this; v; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuper(p);
  return p;
}

Rect View::convertRectTo(const Rect& r0, const View* to) const {
  Rect r = r0.standardized();
  // Converts all four corners and returns their bounding box, so a rotated view yields a larger
  // axis-aligned rectangle.
  Point c[4] = {r.origin, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (Point p : c) {
    Point q = convertPointTo(p, to);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
  // The same corner bounding box as convertRectTo, taken from root coordinates.
  if (from) return from->convertRectTo(r, this);
  Rect s = r.standardized();
  Point c[4] = {s.origin, {s.maxX(), s.minY()}, {s.maxX(), s.maxY()}, {s.minX(), s.maxY()}};
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (Point p : c) {
    Point q = convertPointFrom(p, nullptr);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// ---- animation ----

void View::recordAlpha(float from, float to) {
  // A change is recorded only inside an animation block with a positive duration; otherwise it
  // shows at once.
  const AnimationBlock* block = currentAnimationBlock();
  if (!block || block->duration_ms <= 0) return;
  const int64_t now = MainLoop::main().now();
  // A running alpha animation is replaced, starting from what it shows now.
  for (auto it = animations_.begin(); it != animations_.end(); ++it)
    if (it->property == PropertyAnimation::Property::Alpha) {
      // Starting from the current on-screen value avoids a jump when a second change interrupts
      // the first. Only one alpha animation is kept at a time.
      from = presentationAlpha(now);
      animations_.erase(it);
      break;
    }
  PropertyAnimation a;
  a.property = PropertyAnimation::Property::Alpha;
  a.from_alpha = from;
  a.to_alpha = to;
  a.start_ms = now;
  a.duration_ms = block->duration_ms;
  a.name = block->name;
  animations_.push_back(a);
}

void View::recordGeometry(Point from_c, Size from_s, Point to_c, Size to_s) {
  const AnimationBlock* block = currentAnimationBlock();
  if (!block || block->duration_ms <= 0) return;
  const int64_t now = MainLoop::main().now();
  for (auto it = animations_.begin(); it != animations_.end(); ++it)
    if (it->property == PropertyAnimation::Property::Geometry) {
      // The same replacement rule as for alpha. Centre and size are interpolated together as one
      // Geometry animation.
      from_c = presentationCenter(now);
      from_s = presentationSize(now);
      animations_.erase(it);
      break;
    }
  PropertyAnimation a;
  a.property = PropertyAnimation::Property::Geometry;
  a.from_center = from_c;
  a.to_center = to_c;
  a.from_size = from_s;
  a.to_size = to_s;
  a.start_ms = now;
  a.duration_ms = block->duration_ms;
  a.name = block->name;
  animations_.push_back(a);
}

namespace {
float progress(const PropertyAnimation& a, int64_t now_ms) {
  // A zero or negative duration, or a time past the end, gives 1, the final value.
  if (a.duration_ms <= 0 || now_ms >= a.start_ms + a.duration_ms) return 1;
  if (now_ms <= a.start_ms) return 0;
  float t = static_cast<float>(now_ms - a.start_ms) / static_cast<float>(a.duration_ms);
  // Smoothstep: t 0.25 gives about 0.156, and 0.5 gives 0.5.
  return t * t * (3 - 2 * t);  // ease in and out
}
float mix(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

float View::presentationAlpha(int64_t now_ms) const {
  for (const auto& a : animations_)
    if (a.property == PropertyAnimation::Property::Alpha) {
      // The animation ends on the value it was recorded with; a later change without a block
      // shows at once.
      if (a.to_alpha != alpha_) return alpha_;
      return mix(a.from_alpha, a.to_alpha, progress(a, now_ms));
    }
  return alpha_;
}

Point View::presentationCenter(int64_t now_ms) const {
  for (const auto& a : animations_)
    if (a.property == PropertyAnimation::Property::Geometry) {
      // Once the model has been set elsewhere since recording, to_center no longer matches, and
      // the animation is ignored.
      if (!(a.to_center == center_)) return center_;
      float t = progress(a, now_ms);
      return Point{mix(a.from_center.x, a.to_center.x, t), mix(a.from_center.y, a.to_center.y, t)};
    }
  return center_;
}

Size View::presentationSize(int64_t now_ms) const {
  for (const auto& a : animations_)
    if (a.property == PropertyAnimation::Property::Geometry) {
      if (!(a.to_size == bounds_.size)) return bounds_.size;
      float t = progress(a, now_ms);
      return Size{mix(a.from_size.width, a.to_size.width, t), mix(a.from_size.height, a.to_size.height, t)};
    }
  return bounds_.size;
}

void View::pruneAnimations(int64_t now_ms) {
  // Removes each animation whose end time has been reached; its progress there is already 1.
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                   [&](const PropertyAnimation& a) { return now_ms >= a.start_ms + a.duration_ms; }),
                    animations_.end());
}

}  // namespace velk::platform::ui
