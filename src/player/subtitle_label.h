// A label whose text is outlined: drawn first stroked in the outline colour, then filled in the
// text colour. Used for the subtitles, their style preview and one label of the menu.
#pragma once

#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/label.h"

namespace velk {

class SubtitleLabel : public platform::ui::Label {
 public:
  using Label::Label;

  // Outline width in points; 0 draws the fill only.
  int borderSize() const { return borderSize_; }
  void setBorderSize(int size) { borderSize_ = size; }
  // Unset until given; the first drawing without one makes it dark grey for good.
  const std::optional<platform::ui::Color>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<platform::ui::Color> color) { borderColor_ = color; }

  // Sizes the label to its text as it wraps within `width` (every line shown, the height
  // measured with the label's font and line-break mode) and places it at x with its bottom at
  // bottom_y. The style preview and the player's subtitles are placed so.
  void fitTextAbove(float x, float width, float bottom_y);

  // The stroke pass (round joins, with the label's own shadow), then the fill pass without
  // shadow.
  void drawTextInRect(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;

 private:
  int borderSize_ = 0;
  std::optional<platform::ui::Color> borderColor_;
};

}  // namespace velk
