// Alerts and action sheets: button indexes, entry fields, reuse, and the layer that blocks touches.
#include <gtest/gtest.h>

#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

// Answers acts as the delegate for both alerts and action sheets and records each reported button
// index in click order. For alerts it also records the text of field 0, or "-" when the alert has
// no field. It then runs the optional also hook, which lets a test act from inside the delegate
// call itself.
struct Answers : AlertViewDelegate, ActionSheetDelegate {
  std::vector<int> indexes;
  std::vector<std::string> texts;  // the first field's text when a button was clicked
  std::function<void(AlertView&, int)> also;
  void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
    indexes.push_back(index);
    texts.push_back(alert.textFieldAtIndex(0) ? alert.textFieldAtIndex(0)->text() : "-");
    if (also) also(alert, index);
  }
  void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { indexes.push_back(index); }
};

// Builds a controller whose view holds one 320 x 460 button that adds to the caller's counter on
// each tap. The lambda keeps a reference to taps, so the counter must outlive every tap. Tests tap
// this button to check whether an alert or sheet shown over it lets touches through.
std::shared_ptr<ViewController> screenWithButton(std::shared_ptr<Button>& b, int& taps) {
  auto vc = std::make_shared<ViewController>();
  b = std::make_shared<Button>(Rect(0, 0, 320, 460));
  b->addAction(kControlEventTouchUpInside, [&taps](Control&) { ++taps; });
  vc->view().addSubview(b);
  return vc;
}

TEST(Alert, CancelIsIndexZeroAndOthersFollowInOrder) {
  UiHarness h;
  Answers answers;
  // The cancel title "No" takes index 0, and the other titles follow as Yes 1 and Maybe 2. A title
  // added later therefore gets 3.
  auto alert = std::make_shared<AlertView>("Delete", "Sure?", &answers, "No", std::vector<std::string>{"Yes", "Maybe"});
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  EXPECT_EQ(alert->addButtonWithTitle("Later"), 3);
  EXPECT_EQ(alert->buttonTitleAtIndex(2), "Maybe");

  // An empty cancel title means no cancel button, so cancelButtonIndex is -1 and the first other
  // title takes index 0.
  auto without = std::make_shared<AlertView>("t", "m", &answers, "", std::vector<std::string>{"OK"});
  EXPECT_EQ(without->cancelButtonIndex(), -1);
  EXPECT_EQ(without->buttonTitleAtIndex(0), "OK");
}

TEST(Alert, BlocksTouchesBelowAndReportsTheTappedButton) {
  UiHarness h;
  std::shared_ptr<Button> below;
  int below_taps = 0;
  h.show(screenWithButton(below, below_taps));
  Answers answers;
  auto alert = std::make_shared<AlertView>("Title", "Message", &answers, "Cancel", std::vector<std::string>{"OK"});
  // While the alert is the harness's top alert, a tap on the button beneath is refused and not
  // counted.
  alert->show();
  ASSERT_EQ(h.topAlert(), alert.get()) << h.describe();
  EXPECT_FALSE(h.tap(*below));
  EXPECT_EQ(below_taps, 0);

  // The buttons are real buttons: a finger on "OK" reports index 1.
  Button* ok = nullptr;
  // The alert's buttons are ordinary subviews, so "OK" is found by its title. After the tap the
  // alert is no longer on top, and touches reach the button below again.
  for (auto& v : alert->subviews())
    if (auto* b = dynamic_cast<Button*>(v.get()); b && b->currentTitle() == "OK") ok = b;
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(h.tap(*ok));
  EXPECT_EQ(answers.indexes, std::vector<int>{1});
  EXPECT_EQ(h.topAlert(), nullptr);
  EXPECT_TRUE(h.tap(*below));
  EXPECT_EQ(below_taps, 1);
}

TEST(Alert, TextEntryAlertTakesTypingAndIsReusable) {
  UiHarness h;
  std::shared_ptr<Button> below;
  int below_taps = 0;
  h.show(screenWithButton(below, below_taps));
  Answers answers;
  auto alert = std::make_shared<AlertView>("Password", "", &answers, "Cancel", std::vector<std::string>{"OK"});
  // The secure style gives exactly one field: index 0, with secure entry on; index 1 is null.
  alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
  ASSERT_NE(alert->textFieldAtIndex(0), nullptr);
  EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
  EXPECT_TRUE(alert->textFieldAtIndex(0)->isSecureTextEntry());

  alert->show();
  // Showing the alert makes its field first responder, so typed text goes there. The click makes
  // the field resign, and after that nothing accepts typing.
  EXPECT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
  ASSERT_TRUE(h.type("1234"));
  ASSERT_TRUE(h.tapAlertButton(1));
  EXPECT_EQ(answers.texts, std::vector<std::string>{"1234"});
  EXPECT_FALSE(alert->textFieldAtIndex(0)->isFirstResponder());
  EXPECT_FALSE(h.type("x"));  // nobody takes typing now

  // The same object shown again (from its own delegate call, as the password screens do).
  alert->textFieldAtIndex(0)->setText("");
  // The hook re-shows the same alert from inside its own click callback when index 1 is clicked.
  // The alert must then be on top again, and the log reads 1, 1, 0 once cancel is tapped.
  answers.also = [](AlertView& a, int index) {
    if (index == 1) a.show();
  };
  alert->show();
  h.type("9");
  ASSERT_TRUE(h.tapAlertButton(1));
  EXPECT_EQ(h.topAlert(), alert.get()) << "re-shown by its delegate";
  // The hook is cleared first so that cancel dismisses the alert for good. With no alert left, a
  // further tap on button 0 fails.
  answers.also = nullptr;
  ASSERT_TRUE(h.tapAlertButton(0));
  EXPECT_EQ(answers.indexes, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(h.topAlert(), nullptr);
  EXPECT_FALSE(h.tapAlertButton(0));
}

TEST(ActionSheet, DestructiveFirstCancelLast) {
  UiHarness h;
  std::shared_ptr<Button> below;
  int below_taps = 0;
  h.show(screenWithButton(below, below_taps));
  Answers answers;
  auto sheet = std::make_shared<ActionSheet>("Sort", &answers, "Cancel", "Delete", std::vector<std::string>{"A", "B"});
  // The destructive "Delete" comes first at 0, then A at 1 and B at 2, and the cancel comes last
  // at 3, for 4 buttons in all.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "A");
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->numberOfButtons(), 4);
  sheet->showInView(below.get());
  ASSERT_EQ(h.topSheet(), sheet.get());
  // It rises from the bottom edge of the window.
  EXPECT_NEAR(sheet->convertRectTo(sheet->bounds(), nullptr).maxY(), 480, 0.5f);
  EXPECT_FALSE(h.tap(*below));
  ASSERT_TRUE(h.tapSheetButton(2));
  EXPECT_EQ(answers.indexes, std::vector<int>{2});
  EXPECT_EQ(h.topSheet(), nullptr);
}

TEST(ActionSheet, MayHoldOtherViewsAndTakeAnotherHeight) {
  UiHarness h;
  std::shared_ptr<Button> below;
  int below_taps = 0;
  h.show(screenWithButton(below, below_taps));
  Answers answers;
  auto sheet = std::make_shared<ActionSheet>("", &answers, "", "");
  auto inner = std::make_shared<Button>(Rect(10, 10, 100, 40));
  int inner_taps = 0;
  inner->addAction(kControlEventTouchUpInside, [&](Control&) { ++inner_taps; });
  sheet->addSubview(inner);
  sheet->showInView(below.get());
  // The new height is set after showing, and the sheet still stays anchored to the window's bottom
  // edge.
  sheet->setBounds(Rect(0, 0, 320, 300));
  EXPECT_NEAR(sheet->convertRectTo(sheet->bounds(), nullptr).maxY(), 480, 0.5f);
  EXPECT_TRUE(h.tap(*inner));
  EXPECT_EQ(inner_taps, 1);
  // Dismissing in code with index 0 never calls the delegate, so indexes stays empty.
  sheet->dismissWithClickedButtonIndex(0, true);
  EXPECT_EQ(h.topSheet(), nullptr);
  EXPECT_TRUE(answers.indexes.empty());
}

}  // namespace
}  // namespace velk::platform::ui
