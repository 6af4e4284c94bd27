// The passcode view: verify and create modes, the entry filter, the 0.3 s pauses in which the app
// takes no touches, and delayed calls that outlive the view.
#include <gtest/gtest.h>

#include "app/passcode/passcode_scene.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::ui::testing::UiHarness;
using test::PasscodeScene;

TEST(GCPINViewController, SetUpShowsTheMessageHidesTheErrorAndTakesTheKeyboard) {
  UiHarness h;
  PasscodeScene s(h, GCPINViewController::kModeVerify);
  auto* nav = dynamic_cast<NavigationController*>(s.root->presentedViewController());
  ASSERT_NE(nav, nullptr) << "presented inside a navigation controller of its own";
  EXPECT_EQ(nav->topViewController(), s.pin.get());
  EXPECT_EQ(nav->navigationBar().topItem()->title(), "Passcode");
  EXPECT_EQ(s.pin->labels().size(), 4u);
  EXPECT_EQ(s.pin->messageLabel()->text(), "Enter the code");
  EXPECT_EQ(s.pin->errorLabel()->text(), "Wrong code");
  EXPECT_TRUE(s.pin->errorLabel()->isHidden());
  EXPECT_EQ(s.dots(), 0);
  TextField* field = s.pin->inputField();
  EXPECT_TRUE(field->isHidden());
  EXPECT_TRUE(field->isSecureTextEntry());
  EXPECT_EQ(field->keyboardType(), KeyboardType::NumberPad);
  EXPECT_FALSE(field->autocorrection());
  EXPECT_EQ(field->autocapitalization(), AutocapitalizationType::None);
  EXPECT_TRUE(field->isFirstResponder());
  // The field keeps the keyboard while the view is not leaving.
  EXPECT_FALSE(field->resignFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());
  // Setting a text later shows it at once.
  s.pin->setErrorText("Try again");
  EXPECT_EQ(s.pin->errorLabel()->text(), "Try again");
}

TEST(GCPINViewController, VerifyWrongThenRight) {
  UiHarness h;
  PasscodeScene s(h, GCPINViewController::kModeVerify);
  TextField* field = s.pin->inputField();
  s.typeDigits("999");
  EXPECT_EQ(s.dots(), 3);
  EXPECT_TRUE(s.checked.empty());
  s.typeDigits("9");
  EXPECT_EQ(s.checked, std::vector<std::string>{"9999"});
  EXPECT_EQ(s.buzzes(), 1u);
  EXPECT_FALSE(s.pin->errorLabel()->isHidden());
  EXPECT_EQ(s.dots(), 4);
  // For 0.3 s the entry stays and the app takes no touches.
  EXPECT_TRUE(h.app().isIgnoringInteractionEvents());
  EXPECT_FALSE(h.tap(s.pin->view()));
  h.advance(299);
  EXPECT_EQ(field->text(), "9999");
  EXPECT_TRUE(h.app().isIgnoringInteractionEvents());
  h.advance(1);
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(h.app().isIgnoringInteractionEvents());
  EXPECT_TRUE(h.tap(s.pin->view()));
  // Emptying the field in code redraws nothing: the dots stay until the next digit, which also
  // hides the error.
  EXPECT_EQ(s.dots(), 4);
  EXPECT_FALSE(s.pin->errorLabel()->isHidden());
  s.typeDigits("1");
  EXPECT_EQ(s.dots(), 1);
  EXPECT_TRUE(s.pin->errorLabel()->isHidden());

  s.typeDigits("234");
  EXPECT_EQ(s.checked, (std::vector<std::string>{"9999", "1234"}));
  EXPECT_EQ(s.buzzes(), 1u);
  EXPECT_TRUE(s.pin->isDismissing());
  EXPECT_TRUE(s.shown());
  EXPECT_TRUE(h.app().isIgnoringInteractionEvents());
  h.advance(300);
  EXPECT_FALSE(s.shown());
  EXPECT_FALSE(h.app().isIgnoringInteractionEvents());
  EXPECT_FALSE(field->isFirstResponder());
}

TEST(GCPINViewController, CreateAsksTwiceAndHandsOverOnlyEqualEntries) {
  UiHarness h;
  PasscodeScene s(h, GCPINViewController::kModeCreate);
  s.accepted = "";  // the callback stores any code it is given
  s.pin->setVerifyBlock([&s](const std::string& code) {
    s.checked.push_back(code);
    return true;
  });
  // Two different entries: a buzz, the error, and the prompt still asks for the second entry,
  // while the next four digits count as a new first entry.
  s.typeDigits("1111");
  EXPECT_EQ(s.pin->text(), "1111");
  EXPECT_EQ(s.pin->messageLabel()->text(), "Again");
  h.advance(300);
  s.typeDigits("2222");
  EXPECT_TRUE(s.checked.empty());
  EXPECT_EQ(s.buzzes(), 1u);
  EXPECT_FALSE(s.pin->errorLabel()->isHidden());
  EXPECT_EQ(s.pin->text(), "");
  EXPECT_EQ(s.pin->messageLabel()->text(), "Again");
  h.advance(300);
  // A new pair that agrees: the callback hears the code once, and the view leaves.
  s.typeDigits("3579");
  EXPECT_EQ(s.pin->text(), "3579");
  h.advance(300);
  s.typeDigits("3579");
  EXPECT_EQ(s.checked, std::vector<std::string>{"3579"});
  EXPECT_EQ(s.buzzes(), 1u);
  h.advance(300);
  EXPECT_FALSE(s.shown());
  EXPECT_FALSE(h.app().isIgnoringInteractionEvents());
}

TEST(GCPINViewController, CreateWithARefusingCallbackStartsOver) {
  UiHarness h;
  PasscodeScene s(h, GCPINViewController::kModeCreate);
  s.accepted = "0000";
  s.typeDigits("4444");
  h.advance(300);
  s.typeDigits("4444");
  EXPECT_EQ(s.checked, std::vector<std::string>{"4444"});
  EXPECT_EQ(s.buzzes(), 1u);
  EXPECT_EQ(s.pin->text(), "");
  h.advance(300);
  EXPECT_TRUE(s.shown());
}

TEST(GCPINViewController, EntryFilterTakesFourDigitsOnly) {
  UiHarness h;
  PasscodeScene s(h, GCPINViewController::kModeVerify);
  s.accepted = "none";
  TextField* field = s.pin->inputField();
  s.typeDigits("12");
  // Deleting is allowed (and hides the error); letters and a paste past four digits are not.
  s.pin->errorLabel()->setHidden(false);
  h.backspace();
  EXPECT_EQ(field->text(), "1");
  EXPECT_TRUE(s.pin->errorLabel()->isHidden());
  EXPECT_EQ(s.dots(), 1);
  s.pin->errorLabel()->setHidden(false);
  for (const char* refused : {"a", " ", "-", "2345", "\u0661"}) {
    h.type(refused);
    EXPECT_EQ(field->text(), "1") << refused;
  }
  EXPECT_FALSE(s.pin->errorLabel()->isHidden()) << "a refused key leaves the error shown";
  s.typeDigits("234");
  EXPECT_EQ(s.checked, std::vector<std::string>{"1234"});
  // While the four digits still stand, a fifth is refused (typed straight into the field, as keys
  // do not reach it through the app in the meantime).
  field->insertText("5");
  EXPECT_EQ(field->text(), "1234");
  EXPECT_EQ(s.checked.size(), 1u);
  // Another field's change notification is none of the view's business.
  auto other = std::make_shared<TextField>();
  NotificationCenter::defaultCenter().post(TextField::kTextDidChangeNotification, other.get(), other.get());
  EXPECT_EQ(s.checked.size(), 1u);
}

TEST(GCPINViewController, GoneBeforeItsDelayedCallsRunLeavesTheAppTakingTouches) {
  for (const char* code : {"9999", "1234"}) {  // a wrong code (clearing), the right one (leaving)
    UiHarness h;
    std::weak_ptr<GCPINViewController> weak;
    {
      PasscodeScene s(h, GCPINViewController::kModeVerify);
      weak = s.pin;
      s.typeDigits(code);
      ASSERT_TRUE(h.app().isIgnoringInteractionEvents()) << code;
      s.root->dismissViewController(false);
      s.pin.reset();
    }
    EXPECT_TRUE(weak.expired()) << code;
    EXPECT_FALSE(h.app().isIgnoringInteractionEvents()) << code;
    h.advance(1000);  // the delayed call finds nothing to do
    EXPECT_FALSE(h.app().isIgnoringInteractionEvents()) << code;
  }
}

TEST(GCPINViewController, PortraitOnPhonesLandscapeOnPadsNeverTurnedByTheDevice) {
  UiHarness h;
  auto pin = std::make_shared<GCPINViewController>(GCPINViewController::kModeVerify);
  EXPECT_FALSE(pin->shouldAutorotate());
  EXPECT_EQ(pin->supportedInterfaceOrientations(), unsigned(kOrientationMaskPortrait));
  Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
  EXPECT_EQ(pin->supportedInterfaceOrientations(), unsigned(kOrientationMaskLandscape));
  EXPECT_TRUE(pin->shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft));
  EXPECT_FALSE(pin->shouldAutorotateToInterfaceOrientation(kOrientationPortrait));
}

}  // namespace
}  // namespace velk
