// An alert: title, message, optional entry fields, and buttons (the cancel button, when given,
// at index 0, the others after it in order). A tap on a button tells the delegate the index, then
// the alert goes away. The same object may be shown again later.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace velk::platform::ui {

class AlertView;
class Button;
class Label;
class ModalOverlay;
class TextField;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView& alert, int index) = 0;
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public View {
 public:
  AlertView(const std::string& title, const std::string& message, AlertViewDelegate* delegate,
            const std::string& cancel_title, const std::vector<std::string>& other_titles = {});

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t, setNeedsLayout(); }
  const std::string& message() const { return message_; }
  void setMessage(const std::string& m) { message_ = m, setNeedsLayout(); }
  AlertViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AlertViewDelegate* d) { delegate_ = d; }
  AlertViewStyle alertViewStyle() const { return style_; }
  void setAlertViewStyle(AlertViewStyle s);
  // The entry fields of the style (one, or two for login and password); null past them.
  TextField* textFieldAtIndex(int index) const;

  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return static_cast<int>(titles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancel_index_; }
  int firstOtherButtonIndex() const { return titles_.size() > static_cast<size_t>(cancel_index_ + 1) ? cancel_index_ + 1 : -1; }

  void show();
  bool isVisible() const;
  // Dismisses without telling the delegate of a click.
  void dismissWithClickedButtonIndex(int index, bool animated);
  // What a finger on a button does: the delegate hears the index, then the alert goes.
  void tapButton(int index);

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& rect) override;

 private:
  void rebuildButtons();
  void resize();
  void focusFirstField();

  std::string title_, message_;
  AlertViewDelegate* delegate_;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::string> titles_;
  int cancel_index_ = -1;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::shared_ptr<Label> title_label_, message_label_;
  std::weak_ptr<ModalOverlay> overlay_;
  bool in_click_ = false;  // the delegate is being told of a click
  bool reshow_ = false;    // ... and called show() meanwhile
};

}  // namespace velk::platform::ui
