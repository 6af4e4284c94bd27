// The passcode view: asks for a four-digit code. Four place labels fill with a dot per digit
// typed into a hidden secure field. In verify mode the complete code goes to the owner's verify
// callback; in create mode the code is asked twice and handed over only when both entries agree.
// An accepted code dismisses the view (0.3 s later); a refused one buzzes, shows the error text
// and clears the entry (0.3 s later). The app takes no touches or keys during those 0.3 s.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/label.h"
#include "platform/ui/notification_center.h"
#include "platform/ui/text_field.h"
#include "platform/ui/timers.h"
#include "platform/ui/view_controller.h"

namespace velk {

class GCPINViewController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
 public:
  enum Mode { kModeCreate = 0, kModeVerify = 1 };
  static constexpr int kCodeLength = 4;
  // Between a complete entry and the clearing or the dismissal.
  static constexpr int64_t kEntryDelay_ms = 300;
  static constexpr const char* kDot = "\u25CF";

  // Answers whether the entered code is accepted (and stores a new one, in create mode).
  using VerifyBlock = std::function<bool(const std::string& code)>;

  // A passcode view in that mode; it starts observing the text-change notification at once.
  explicit GCPINViewController(int mode);
  ~GCPINViewController() override;

  platform::ui::Label* fieldOneLabel() const { return fieldOneLabel_.get(); }
  platform::ui::Label* fieldTwoLabel() const { return fieldTwoLabel_.get(); }
  platform::ui::Label* fieldThreeLabel() const { return fieldThreeLabel_.get(); }
  platform::ui::Label* fieldFourLabel() const { return fieldFourLabel_.get(); }
  platform::ui::Label* messageLabel() const { return messageLabel_.get(); }
  platform::ui::Label* errorLabel() const { return errorLabel_.get(); }
  platform::ui::TextField* inputField() const { return inputField_.get(); }
  // The four digit labels in order (once the view has loaded).
  const std::vector<std::shared_ptr<platform::ui::Label>>& labels() const { return labels_; }

  const std::string& messageText() const { return messageText_; }
  void setMessageText(const std::string& text);
  const std::string& errorText() const { return errorText_; }
  void setErrorText(const std::string& text);
  int mode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }
  // Create mode: the first entry while the second is awaited; empty otherwise.
  const std::string& text() const { return text_; }
  void setVerifyBlock(VerifyBlock block) { verifyBlock_ = std::move(block); }
  bool isDismissing() const { return dismissing_; }

  // Wraps this view in a new navigation controller and presents that from the controller.
  void presentFromViewController(platform::ui::ViewController& controller, bool animated);

  // The field's change notification (other fields' notifications are ignored).
  void textDidChange(const platform::ui::Notification& note);

  // TextFieldDelegate: digits only, at most four; any allowed change hides the error; the field
  // keeps the keyboard until the view is leaving.
  bool textFieldShouldChangeCharacters(platform::ui::TextField& field, size_t location, size_t length,
                                       const std::string& replacement) override;
  bool textFieldShouldEndEditing(platform::ui::TextField& field) override;

  // Landscape on a pad, portrait elsewhere; never turned by the device.
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotate() override { return false; }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void updatePasscodeDisplay();
  void resetInput();
  void wrong();
  void dismiss();
  // Stops the app from taking touches and keys, and runs fn (then lets them in again) after the
  // entry delay. Should the view go first, its destructor ends the ignoring it began.
  void afterEntryDelay(std::function<void()> fn);

  std::shared_ptr<platform::ui::Label> fieldOneLabel_, fieldTwoLabel_, fieldThreeLabel_, fieldFourLabel_;
  std::shared_ptr<platform::ui::Label> messageLabel_, errorLabel_;
  std::shared_ptr<platform::ui::TextField> inputField_;
  std::vector<std::shared_ptr<platform::ui::Label>> labels_;
  std::string messageText_, errorText_;
  int mode_;
  std::string text_;
  VerifyBlock verifyBlock_;
  bool dismissing_ = false;
  platform::ui::NotificationCenter::Observation textObservation_;
  // Delayed calls still to run, and the counts of the app's ignoring of touches they hold.
  std::vector<platform::ui::TimerPtr> pending_;
  int ignoresHeld_ = 0;
};

}  // namespace velk
