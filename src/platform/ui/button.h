// A custom button: title, title colour, image and background image per control state (the
// normal state's values stand in for states that have none), edge insets, and a touch glow.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace velk::platform::ui {

class Button : public Control {
 public:
  explicit Button(const Rect& frame = Rect());

  void setTitle(const std::string& title, unsigned state = kControlStateNormal);
  // The title of that state; the normal title when that state has none.
  std::string titleForState(unsigned state) const;
  std::string currentTitle() const { return titleForState(state()); }
  void setTitleColor(const Color& c, unsigned state = kControlStateNormal);
  Color titleColorForState(unsigned state) const;
  void setImage(ImagePtr image, unsigned state = kControlStateNormal);
  ImagePtr imageForState(unsigned state) const;
  ImagePtr currentImage() const { return imageForState(state()); }
  void setBackgroundImage(ImagePtr image, unsigned state = kControlStateNormal);
  ImagePtr backgroundImageForState(unsigned state) const;
  ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

  // The label that shows the title (font, shadow); the button sets its text and colour.
  Label& titleLabel() { return *title_label_; }
  ImageView& imageView() { return *image_view_; }

  EdgeInsets titleEdgeInsets() const { return title_insets_; }
  void setTitleEdgeInsets(const EdgeInsets& e) { title_insets_ = e, setNeedsLayout(); }
  EdgeInsets imageEdgeInsets() const { return image_insets_; }
  void setImageEdgeInsets(const EdgeInsets& e) { image_insets_ = e, setNeedsLayout(); }
  EdgeInsets contentEdgeInsets() const { return content_insets_; }
  void setContentEdgeInsets(const EdgeInsets& e) { content_insets_ = e, setNeedsLayout(); }
  // A white glow over the centre while the finger is down.
  bool showsTouchWhenHighlighted() const { return glow_; }
  void setShowsTouchWhenHighlighted(bool v) { glow_ = v; }
  // Darkens the images while highlighted (on by default).
  void setAdjustsImageWhenHighlighted(bool v) { adjust_ = v; }

  void setHighlighted(bool h) override;
  void setEnabled(bool e) override;
  void setSelected(bool s) override;
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  void draw(Painter& painter, const Rect& rect) override;

 private:
  template <class T>
  static T lookup(const std::map<unsigned, T>& m, unsigned state);
  void refresh();

  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> title_colors_;
  std::map<unsigned, ImagePtr> images_;
  std::map<unsigned, ImagePtr> backgrounds_;
  std::shared_ptr<Label> title_label_;
  std::shared_ptr<ImageView> image_view_;
  EdgeInsets title_insets_, image_insets_, content_insets_;
  bool glow_ = false;
  bool adjust_ = true;
};

}  // namespace velk::platform::ui
