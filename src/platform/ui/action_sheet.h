// An action sheet: buttons rising from the bottom edge, the destructive one first (index 0), the
// others after it, the cancel button last. It may hold other views (a picker, a segmented
// control); its bounds may be set after showing (it stays on the bottom edge).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace velk::platform::ui {

class ActionSheet;
class Button;
class Label;
class ModalOverlay;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) = 0;
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public View {
 public:
  ActionSheet(const std::string& title, ActionSheetDelegate* delegate, const std::string& cancel_title,
              const std::string& destructive_title, const std::vector<std::string>& other_titles = {});

  const std::string& title() const { return title_; }
  ActionSheetDelegate* delegate() const { return delegate_; }
  void setDelegate(ActionSheetDelegate* d) { delegate_ = d; }
  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle s) { style_ = s; }

  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return static_cast<int>(titles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int destructiveButtonIndex() const { return destructive_index_; }
  int cancelButtonIndex() const { return cancel_index_; }

  // Shown over the key window whatever the anchor (a view, a toolbar).
  void showInView(View* view);
  void showFromToolbar(View* toolbar) { showInView(toolbar); }
  bool isVisible() const;
  // Dismisses without telling the delegate of a click.
  void dismissWithClickedButtonIndex(int index, bool animated);
  // What a finger on a button does: the delegate hears the index, then the sheet goes.
  void tapButton(int index);

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& rect) override;

 protected:
  void boundsSizeChanged(Size old_size) override;

 private:
  void rebuildButtons();
  float naturalHeight() const;

  std::string title_;
  ActionSheetDelegate* delegate_;
  ActionSheetStyle style_ = ActionSheetStyle::Automatic;
  std::vector<std::string> titles_;
  int destructive_index_ = -1;
  int cancel_index_ = -1;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Label> title_label_;
  std::weak_ptr<ModalOverlay> overlay_;
};

}  // namespace velk::platform::ui
