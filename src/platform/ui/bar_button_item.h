// An item of a navigation bar or toolbar: a title or image button, a custom view, a system item
// (Done, Cancel, Save, ...) or a space.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class Button;

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  enum class Style { Plain, Bordered, Done };
  enum class SystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace };
  using Action = std::function<void(BarButtonItem& sender)>;

  static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, Style style, Action action = {});
  static std::shared_ptr<BarButtonItem> withImage(ImagePtr image, Style style, Action action = {});
  // Shows the view as it is (a custom button keeps its own actions).
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
  static std::shared_ptr<BarButtonItem> withSystemItem(SystemItem item, Action action = {});

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t);
  const ImagePtr& image() const { return image_; }
  Style style() const { return style_; }
  std::optional<SystemItem> systemItem() const { return system_; }
  bool isFlexibleSpace() const { return system_ == SystemItem::FlexibleSpace; }
  const std::shared_ptr<View>& customView() const { return custom_; }
  float width() const { return width_; }
  void setWidth(float w) { width_ = w; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  void setAction(Action a) { action_ = std::move(a); }
  // Runs the action (what a tap on the item does).
  void trigger();

  // The view a bar shows for the item: the custom view, or a button made for it (null for spaces).
  std::shared_ptr<View> itemView();

 private:
  BarButtonItem() = default;
  void refreshButton();

  std::string title_;
  ImagePtr image_;
  Style style_ = Style::Plain;
  std::optional<SystemItem> system_;
  std::shared_ptr<View> custom_;
  std::shared_ptr<Button> button_;
  float width_ = 0;
  bool enabled_ = true;
  int tag_ = 0;
  Action action_;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}  // namespace velk::platform::ui
