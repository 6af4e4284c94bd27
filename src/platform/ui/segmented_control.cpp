/*
 * Splits the control's width into equal slices, one per segment, and paints the row of segments. A
 * touch released over a slice selects it and sends ValueChanged, while setSelectedSegmentIndex
 * selects without sending. draw reads selected_ for a normal control and the highlight and
 * tracking state for a momentary one.
 */
#include "platform/ui/segmented_control.h"

#include "platform/ui/painter.h"

namespace velk::platform::ui {

SegmentedControl::SegmentedControl(std::vector<std::string> items)
    : Control(Rect(0, 0, 60.0f * std::max<size_t>(1, items.size()), 30)), items_(std::move(items)) {
  setOpaque(false);
}

void SegmentedControl::setSelectedSegmentIndex(int i) {
  // Any index outside 0..count-1 becomes -1 (none), and so does every index when there are no
  // items.
  selected_ = (i >= 0 && static_cast<size_t>(i) < items_.size()) ? i : -1;
}

int SegmentedControl::segmentAt(Point p) const {
  if (items_.empty() || !bounds().contains(p)) return -1;
  // With 3 segments over 180 points, each slice is 60 wide, so x = 130 gives segment 2; the min
  // keeps a point on the right edge inside the last segment.
  int i = static_cast<int>(p.x / (bounds().width() / items_.size()));
  return std::min(i, static_cast<int>(items_.size()) - 1);
}

void SegmentedControl::endTracking(const Touch& t) {
  int i = segmentAt(t.locationInView(this));
  // A release outside the control changes nothing and sends nothing; a release on the segment
  // already selected still sends ValueChanged.
  if (i < 0) return;
  selected_ = i;
  sendActions(kControlEventValueChanged);
}

void SegmentedControl::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  if (items_.empty()) return;
  const float w = b.width() / items_.size();
  painter.fillRoundedRect(b, 5, tint_);
  for (size_t i = 0; i < items_.size(); ++i) {
    Rect seg(b.x() + w * i, b.y(), w, b.height());
    bool lit = (!momentary_ && selected_ == static_cast<int>(i)) || (momentary_ && isHighlighted() && isTracking());
    if (lit) painter.fillRect(seg.insetBy(1, 1), Color(0, 0, 0, 0.3f));
    if (i > 0) painter.drawLine({seg.x(), b.y() + 2}, {seg.x(), b.maxY() - 2}, Color(0, 0, 0, 0.4f), 1);
    TextStyle style;
    style.font = Font::boldSystem(13);
    style.color = Color::whiteColor();
    style.alignment = TextAlignment::Center;
    painter.drawText(items_[i], seg, style);
  }
}

}  // namespace velk::platform::ui
