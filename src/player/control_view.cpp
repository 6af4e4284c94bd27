#include "player/control_view.h"

#include <cmath>
#include <limits>

#include "app/data_helper.h"

namespace velk {

using platform::ui::Point;
using platform::ui::Touch;

namespace {

// Added to both differences so that a move straight along one axis still gives a finite quotient.
constexpr double kAxisBias = 0.1;

// The integer part (towards zero) of a / b, a quotient beyond the int range counting as the
// largest int of its sign. 0 / 0 (the finger moved exactly -0.1 on both axes) decides nothing.
long long truncatedQuotient(double a, double b) {
  const double q = a / b;
  if (std::isnan(q)) return 0;
  constexpr double kMax = std::numeric_limits<int>::max();
  constexpr double kMin = std::numeric_limits<int>::min();
  if (q >= kMax) return std::numeric_limits<int>::max();
  if (q <= kMin) return std::numeric_limits<int>::min();
  return static_cast<long long>(std::trunc(q));
}

}  // namespace

ControlView::ControlView(const platform::ui::Rect& frame) : View(frame) {
  setOpaque(false);
  setBackgroundColor(platform::ui::Color::clear());
}

void ControlView::touchesBegan(const Touch& t) {
  mystartTouchPosition_ = t.locationInView(this);
  View::touchesBegan(t);
}

void ControlView::touchesMoved(const Touch& t) {
  const Point p = t.locationInView(this);
  if (DataHelper::useGesture() && !handleDrag(p, mystartTouchPosition_)) return;
  mystartTouchPosition_ = p;
}

bool ControlView::handleDrag(Point p, Point s) {
  const double dx = static_cast<double>(s.x) - p.x + kAxisBias;
  const double dy = static_cast<double>(s.y) - p.y + kAxisBias;
  if (std::llabs(truncatedQuotient(dx, dy)) >= 2) {
    if (curMode_ == kModeVolume) return false;
    curMode_ = kModeSeek;
    if (!isSeeking_ && controllerDel_) controllerDel_->startSeeking();
    isSeeking_ = true;
    if (controllerDel_) controllerDel_->forwardByValue(s.x < p.x ? kSeekStep_s : -kSeekStep_s);
  } else if (std::llabs(truncatedQuotient(dy, dx)) >= 2) {
    if (controllerDel_) controllerDel_->setIsUpDown(true);
    if (curMode_ == kModeSeek) return false;
    curMode_ = kModeVolume;
    if (controllerDel_) controllerDel_->addVolume(s.y >= p.y ? kVolumeStep : -kVolumeStep);
  }
  return true;
}

void ControlView::touchesEnded(const Touch& t) {
  if (controllerDel_) {
    if (t.tapCount == 2) {
      controllerDel_->toggleZoom();
      controllerDel_->stopHideTimer();  // cancels the toggle the first tap scheduled
    } else if (t.tapCount == 1) {
      controllerDel_->startHideTimer();
    }
  }
  finishDrag();
  View::touchesEnded(t);
}

// A cancelled touch is no tap, but a seek it started must still complete and the drag's state
// must not carry over into the next one.
void ControlView::touchesCancelled(const Touch& t) {
  finishDrag();
  View::touchesCancelled(t);
}

void ControlView::finishDrag() {
  if (isSeeking_) {
    if (controllerDel_) controllerDel_->startPlayAfterForward();
    isSeeking_ = false;
  }
  if (controllerDel_) controllerDel_->setIsUpDown(false);
  curMode_ = kModeNone;
}

}  // namespace velk
