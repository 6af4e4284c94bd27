/*
 * A passcode screen: a hidden number-pad field takes digits, four bordered labels show one dot per
 * digit typed, and text-change notifications drive the checks. In verify mode a full entry goes to
 * the verify block. In create mode the first entry is kept and the second must match before the
 * block is asked. A wrong entry vibrates, shows the error label and clears the field after a
 * delay; a right one dismisses the screen after the same delay. Each delayed step blocks touches
 * app-wide until it runs, and the destructor releases any blocks still held.
 */
#include "app/passcode/gc_pin_view_controller.h"

#include <algorithm>

#include "platform/audio/system_sound.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {

// The view's layout, centred horizontally in whatever width it gets.
constexpr float kMessageTop = 40;
// The message sits at 40 to 64, the places at 84 to 140 and the error at 164 to 192, so they never
// overlap.
constexpr float kMessageHeight = 24;
constexpr float kPlaceTop = 84;
constexpr float kPlaceSize = 56;
constexpr float kPlaceGap = 14;
constexpr float kErrorTop = 164;
constexpr float kErrorWidth = 240;
constexpr float kErrorHeight = 28;
// Grey levels for the background, the text and the place borders.
const Color kBackground = Color::white(0.92f);
const Color kTextColor = Color::white(0.2f);
const Color kPlaceBorder = Color::white(0.6f);
const Color kErrorBackground = Color::rgb255(200, 40, 40);

// Labels have centred text, no fill and flexible side margins, so they stay centred when the width
// changes.
std::shared_ptr<Label> makeLabel(const Rect& frame, const Font& font, const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  label->setOpaque(false);
  label->setAutoresizingMask(kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin);
  return label;
}

}  // namespace

// Observes text changes from every sender; textDidChange filters out the other fields. The token
// is kept so that the observation ends with this controller.
GCPINViewController::GCPINViewController(int mode) : mode_(mode) {
  textObservation_ = NotificationCenter::defaultCenter().addObserver(
      TextField::kTextDidChangeNotification, nullptr, [this](const Notification& note) { textDidChange(note); });
}

GCPINViewController::~GCPINViewController() {
  // Removed first, so that no notification reaches an object being torn down.
  textObservation_.reset();
  // Delayed calls that have not run never will (they hold only a weak reference to this view);
  // the touches they were to let in again are let in now.
  for (TimerPtr& timer : pending_) invalidate(timer);
  // Each begin left unbalanced by a timer that will now never fire is ended here, so the app does
  // not keep ignoring touches.
  for (; ignoresHeld_ > 0; --ignoresHeld_) Application::shared().endIgnoringInteractionEvents();
}

void GCPINViewController::loadView() {
  auto root = std::make_shared<View>(Screen::main().applicationFrame());
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  const float width = root->bounds().width();

  messageLabel_ = makeLabel(Rect(0, kMessageTop, width, kMessageHeight), Font::boldSystem(17), kTextColor);
  messageLabel_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  messageLabel_->setIdentifier("messageLabel");
  root->addSubview(messageLabel_);

  // With four places this is 4 × 56 + 3 × 14 = 266 points, so a 320-point width starts the row at
  // x = 27.
  const float row = kCodeLength * kPlaceSize + (kCodeLength - 1) * kPlaceGap;
  float x = (width - row) / 2;
  const char* names[] = {"fieldOneLabel", "fieldTwoLabel", "fieldThreeLabel", "fieldFourLabel"};
  int i = 0;
  // Pointers to the four members let one loop build them all; names is indexed in the same order.
  for (auto* place : {&fieldOneLabel_, &fieldTwoLabel_, &fieldThreeLabel_, &fieldFourLabel_}) {
    *place = makeLabel(Rect(x, kPlaceTop, kPlaceSize, kPlaceSize), Font::system(30), kTextColor);
    (*place)->setIdentifier(names[i++]);
    (*place)->setBackgroundColor(Color::whiteColor());
    (*place)->layer().cornerRadius = 8;
    (*place)->layer().borderWidth = 1;
    (*place)->layer().borderColor = kPlaceBorder;
    root->addSubview(*place);
    // Each place is laid at a fixed x and does not move when the width changes.
    x += kPlaceSize + kPlaceGap;
  }

  errorLabel_ = makeLabel(Rect((width - kErrorWidth) / 2, kErrorTop, kErrorWidth, kErrorHeight), Font::boldSystem(14),
                          Color::whiteColor());
  errorLabel_->setIdentifier("errorLabel");
  errorLabel_->setBackgroundColor(kErrorBackground);
  errorLabel_->layer().cornerRadius = kErrorHeight / 2;
  errorLabel_->layer().masksToBounds = true;
  root->addSubview(errorLabel_);

  // A one-point field, hidden in viewDidLoad, that exists only to receive keyboard input.
  inputField_ = std::make_shared<TextField>(Rect(0, 0, 1, 1));
  inputField_->setIdentifier("inputField");
  root->addSubview(inputField_);

  root->setBackgroundColor(kBackground);
  setView(root);
}

void GCPINViewController::viewDidLoad() {
  // The array is filled here, once loadView has created the labels; updatePasscodeDisplay walks it
  // and does nothing while it is empty.
  labels_ = {fieldOneLabel_, fieldTwoLabel_, fieldThreeLabel_, fieldFourLabel_};
  // Applies texts that were set before the view existed.
  messageLabel_->setText(messageText_);
  errorLabel_->setText(errorText_);
  errorLabel_->setHidden(true);
  updatePasscodeDisplay();
  inputField_->setHidden(true);
  inputField_->setKeyboardType(KeyboardType::NumberPad);
  inputField_->setDelegate(this);
  inputField_->setSecureTextEntry(true);
  inputField_->setAutocorrection(false);
  inputField_->setAutocapitalization(AutocapitalizationType::None);
  // Taking focus at once raises the number pad without a tap.
  inputField_->becomeFirstResponder();
}

void GCPINViewController::setMessageText(const std::string& text) {
  messageText_ = text;
  // The text is stored as well, so it can be set before the view loads.
  if (messageLabel_) messageLabel_->setText(text);
}

void GCPINViewController::setErrorText(const std::string& text) {
  errorText_ = text;
  if (errorLabel_) errorLabel_->setText(text);
}

void GCPINViewController::presentFromViewController(ViewController& controller, bool animated) {
  // shared_from_this requires this controller to be owned by a shared_ptr already.
  auto self = std::static_pointer_cast<GCPINViewController>(shared_from_this());
  auto navigation = std::make_shared<NavigationController>(self);
  controller.presentViewController(navigation, animated);
}

void GCPINViewController::updatePasscodeDisplay() {
  const size_t n = inputField_ ? inputField_->text().size() : 0;
  // With two digits typed, the first two places show kDot and the rest are blank.
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i]->setText(n > i ? kDot : "");
}

void GCPINViewController::textDidChange(const Notification& note) {
  // Ignores changes from any other text field.
  if (!inputField_ || note.sender != inputField_.get()) return;
  updatePasscodeDisplay();
  const std::string entry = inputField_->text();
  // Acts only once the entry reaches exactly kCodeLength characters.
  if (entry.size() != kCodeLength) return;
  if (mode_ == kModeVerify) {
    if (verifyBlock_ && verifyBlock_(entry))
      dismiss();
    else
      wrong();
  } else if (mode_ == kModeCreate) {
    // In create mode the first full entry is stored and the prompt changes; the second must match
    // it before the block is asked.
    if (text_.empty()) {
      text_ = entry;
      resetInput();
      messageLabel_->setText(localizedString("TxtInputPassword2"));
    } else if (entry == text_) {
      if (verifyBlock_ && verifyBlock_(entry))
        dismiss();
      else
        wrong();
    } else {
      // A mismatch goes through wrong(), which clears text_, so creation restarts from the first
      // entry.
      wrong();
    }
  }
}

bool GCPINViewController::textFieldShouldChangeCharacters(TextField& field, size_t, size_t length,
                                                          const std::string& replacement) {
  // Digits only (a desktop keyboard is no number pad), and never more than four of them.
  for (char c : replacement)
    if (c < '0' || c > '9') return false;
  // The resulting length is the current length minus the replaced span plus the insertion; min
  // keeps the unsigned subtraction from wrapping. With 3 digits, inserting "12" without replacing
  // gives 5, which is refused.
  if (field.text().size() - std::min(length, field.text().size()) + replacement.size() > kCodeLength) return false;
  // Any accepted edit hides an earlier error.
  errorLabel_->setHidden(true);
  return true;
}

// Keeps the keyboard up until a dismissal has begun.
bool GCPINViewController::textFieldShouldEndEditing(TextField&) { return dismissing_; }

void GCPINViewController::wrong() {
  // Vibration gives physical feedback for a wrong entry.
  platform::audio::playSystemSound(platform::audio::kSystemSoundIDVibrate);
  errorLabel_->setHidden(false);
  text_.clear();
  resetInput();
}

void GCPINViewController::resetInput() {
  // Emptying the field in code posts no change: the dots stay until the next digit.
  afterEntryDelay([this] { inputField_->setText(""); });
}

void GCPINViewController::dismiss() {
  // Set before the delay, so that the resign inside the delayed block is allowed by
  // textFieldShouldEndEditing.
  dismissing_ = true;
  afterEntryDelay([this] {
    inputField_->resignFirstResponder();
    // Presented through presentFromViewController, the screen sits inside a navigation controller,
    // which is dismissed as a whole.
    if (NavigationController* navigation = navigationController())
      navigation->dismissViewController(true);
    else
      dismissViewController(true);
  });
}

void GCPINViewController::afterEntryDelay(std::function<void()> fn) {
  // Touches are blocked app-wide during the delay; ignoresHeld_ counts the blocks so the
  // destructor can balance those still open.
  Application::shared().beginIgnoringInteractionEvents();
  ++ignoresHeld_;
  // Drops timers that have fired or been invalidated, so pending_ does not grow with each entry.
  std::erase_if(pending_, [](const TimerPtr& t) { return !t || !t->isValid(); });
  // The timer keeps this view alive while it runs.
  pending_.push_back(performAfter(weakSelf(), kEntryDelay_ms, [this, fn = std::move(fn)] {
    // The block is released only after the step has run, so no touch arrives in between.
    fn();
    --ignoresHeld_;
    Application::shared().endIgnoringInteractionEvents();
  }));
}

unsigned GCPINViewController::supportedInterfaceOrientations() {
  // Landscape on a pad, portrait on any other idiom.
  return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad ? kOrientationMaskLandscape
                                                                            : kOrientationMaskPortrait;
}

}  // namespace velk
