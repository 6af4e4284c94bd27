// A row of titled segments; a tap selects one and sends ValueChanged. A momentary control does
// not keep the tapped segment drawn as selected.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace velk::platform::ui {

enum class SegmentedControlStyle { Plain, Bordered, Bar };

class SegmentedControl : public Control {
 public:
  explicit SegmentedControl(std::vector<std::string> items = {});

  size_t numberOfSegments() const { return items_.size(); }
  const std::string& titleForSegment(size_t i) const { return items_.at(i); }
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool m) { momentary_ = m; }
  int selectedSegmentIndex() const { return selected_; }
  // Selects in code; sends nothing. -1 selects none.
  void setSelectedSegmentIndex(int i);
  SegmentedControlStyle controlStyle() const { return style_; }
  void setControlStyle(SegmentedControlStyle s) { style_ = s; }
  const Color& tintColor() const { return tint_; }
  void setTintColor(const Color& c) { tint_ = c; }

  // The segment under a point in the control's coordinates, or -1.
  int segmentAt(Point p) const;
  void draw(Painter& painter, const Rect& rect) override;

 protected:
  void endTracking(const Touch& t) override;

 private:
  std::vector<std::string> items_;
  bool momentary_ = false;
  int selected_ = -1;
  SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
  Color tint_ = Color(0.45f, 0.5f, 0.55f, 1);
};

}  // namespace velk::platform::ui
