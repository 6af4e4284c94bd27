// A toolbar: bar button items side by side; flexible spaces share the room left over.
#pragma once

#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class Toolbar : public View {
 public:
  static constexpr float kHeight = 44;

  explicit Toolbar(const Rect& frame = Rect(0, 0, 320, kHeight));

  const std::vector<BarButtonItemPtr>& items() const { return items_; }
  void setItems(std::vector<BarButtonItemPtr> items, bool animated = false);
  int barStyle() const { return style_; }
  void setBarStyle(int s) { style_ = s; }
  const Color& tintColor() const { return tint_; }
  void setTintColor(const Color& c) { tint_ = c; }

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& rect) override;

 private:
  std::vector<BarButtonItemPtr> items_;
  // The item views placed by the last layout, so that the next layout can remove them before
  // placing the current items.
  std::vector<std::shared_ptr<View>> shown_;
  int style_ = 0;
  // Top colour of the default style's gradient; the bottom colour is this scaled by 0.8. Other
  // styles ignore it.
  Color tint_ = Color(0.42f, 0.51f, 0.62f, 1);
};

}  // namespace velk::platform::ui
