// Text fields: typing through the first responder, the delegate's veto, and the text-change
// notification that only user edits post.
#include <gtest/gtest.h>

#include "platform/ui/notification_center.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

struct Digits : TextFieldDelegate {
  int returns = 0;
  bool allow_end = true;
  bool textFieldShouldChangeCharacters(TextField&, size_t, size_t, const std::string& s) override {
    return s.find_first_not_of("0123456789") == std::string::npos;
  }
  bool textFieldShouldReturn(TextField&) override { return ++returns, true; }
  bool textFieldShouldEndEditing(TextField&) override { return allow_end; }
};

struct Screen {
  std::shared_ptr<ViewController> vc = std::make_shared<ViewController>();
  std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  std::shared_ptr<TextField> other = std::make_shared<TextField>(Rect(10, 60, 200, 30));
  Screen() {
    vc->view().addSubview(field);
    vc->view().addSubview(other);
  }
};

TEST(TextField, NotificationOnlyForUserEdits) {
  UiHarness h;
  Screen s;
  h.show(s.vc);
  std::vector<const void*> senders;
  auto watch = NotificationCenter::defaultCenter().addObserver(
      TextField::kTextDidChangeNotification, nullptr, [&](const Notification& n) { senders.push_back(n.sender); });
  int changed_actions = 0;
  s.field->addAction(kControlEventEditingChanged, [&](Control&) { ++changed_actions; });

  s.field->setText("set in code");
  EXPECT_TRUE(senders.empty());
  EXPECT_FALSE(h.type("x")) << "nothing is first responder yet";

  ASSERT_TRUE(h.tap(*s.field));
  EXPECT_TRUE(s.field->isEditing());
  h.type("!");
  h.backspace(2);
  EXPECT_EQ(s.field->text(), "set in cod");
  EXPECT_EQ(senders, (std::vector<const void*>{s.field.get(), s.field.get(), s.field.get()}));
  EXPECT_EQ(changed_actions, 3);
}

TEST(TextField, DelegateVetoesChangesAndEnding) {
  UiHarness h;
  Screen s;
  Digits digits;
  s.field->setDelegate(&digits);
  h.show(s.vc);
  int posts = 0;
  auto watch = NotificationCenter::defaultCenter().addObserver(TextField::kTextDidChangeNotification, s.field.get(),
                                                               [&](const Notification&) { ++posts; });
  ASSERT_TRUE(s.field->becomeFirstResponder());
  h.type("12");
  h.type("a");
  EXPECT_EQ(s.field->text(), "12");
  EXPECT_EQ(posts, 1);
  h.pressReturn();
  EXPECT_EQ(digits.returns, 1);

  // A field that refuses to end editing keeps the keyboard.
  digits.allow_end = false;
  h.tap(*s.other);
  EXPECT_TRUE(s.field->isFirstResponder());
  digits.allow_end = true;
  h.tap(*s.other);
  EXPECT_TRUE(s.other->isFirstResponder());
  EXPECT_FALSE(s.field->isEditing());
}

TEST(TextField, BackspaceRemovesWholeCharactersAndAllCapsUppercases) {
  UiHarness h;
  Screen s;
  h.show(s.vc);
  s.field->setAutocapitalization(AutocapitalizationType::AllCharacters);
  ASSERT_TRUE(s.field->becomeFirstResponder());
  h.type("ab\xC3\xA9");  // "abé"
  h.backspace();
  EXPECT_EQ(s.field->text(), "AB");
}

}  // namespace
}  // namespace velk::platform::ui
