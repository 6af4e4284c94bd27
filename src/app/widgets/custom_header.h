// A section header: a coloured box 40 points high, 5 points below the top edge, with a shadow
// and a centred bold white title, over a dark grey "paper" area below the box.
#pragma once

#include <memory>

#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace velk {

class CustomHeader : public platform::ui::View {
 public:
  explicit CustomHeader(const platform::ui::Rect& frame = platform::ui::Rect());

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  void setTitleLabel(std::shared_ptr<platform::ui::Label> label);
  const platform::ui::Color& lightColor() const { return lightColor_; }
  void setLightColor(const platform::ui::Color& c) { lightColor_ = c; }
  // Kept for the screens that set it; the drawing does not use it.
  const platform::ui::Color& darkColor() const { return darkColor_; }
  void setDarkColor(const platform::ui::Color& c) { darkColor_ = c; }

  const platform::ui::Rect& coloredBoxRect() const { return coloredBoxRect_; }
  const platform::ui::Rect& paperRect() const { return paperRect_; }

  void layoutSubviews() override;
  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;

 private:
  std::shared_ptr<platform::ui::Label> titleLabel_;
  platform::ui::Color lightColor_;
  platform::ui::Color darkColor_;
  platform::ui::Rect coloredBoxRect_;
  platform::ui::Rect paperRect_;
};

}  // namespace velk
