// Text fields: typing through the first responder, the delegate's veto, the text-change
// notification that only user edits post, and the caret while editing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/notification_center.h"
#include "platform/ui/render.h"
#include "platform/ui/text_metrics.h"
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

// The caret: drawn only while editing, a line-high bar in the text colour right after the text,
// and it follows the typing.
TEST(TextField, CaretStandsAfterTheTextOnlyWhileEditing) {
  UiHarness h;
  setTextMetrics(nullptr);  // real text, so the caret's place can be checked against it
  Screen s;
  s.field->setBorderStyle(TextBorderStyle::RoundedRect);
  s.field->setText("ab");
  h.show(s.vc);
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();
  const Rect field = s.field->convertRectTo(s.field->bounds(), nullptr);

  // The pixels that differ from `base`: how many, and their leftmost and rightmost columns.
  struct Change {
    int count = 0, min_x = 1 << 20, max_x = -1;
    float darkest = 1;
  };
  auto changes = [&](const Bitmap& base, const Bitmap& now) {
    Change c;
    for (int y = 0; y < now.height; ++y)
      for (int x = 0; x < now.width; ++x) {
        const Color a = base.colorAt(x, y), b = now.colorAt(x, y);
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 0.1f) continue;
        ++c.count;
        c.min_x = std::min(c.min_x, x);
        c.max_x = std::max(c.max_x, x);
        c.darkest = std::min(c.darkest, b.r);
      }
    return c;
  };
  auto text_end = [&](const std::string& text) {
    return field.x() + 6 + textMetrics().measure(text, s.field->font(), 0, 1, LineBreakMode::Clip).width;
  };

  const auto idle = renderWindow(h.window());
  ASSERT_TRUE(s.field->becomeFirstResponder());
  const auto editing = renderWindow(h.window());
  Change caret = changes(*idle, *editing);
  EXPECT_GE(caret.count, 2 * 12);  // two columns, most of a line high
  EXPECT_GE(caret.min_x, static_cast<int>(text_end("ab")) - 1);
  EXPECT_LE(caret.max_x, static_cast<int>(text_end("ab")) + 3);
  EXPECT_LT(caret.darkest, 0.2f);  // black, as the text

  s.field->insertText("cd");
  const auto typed = renderWindow(h.window());
  ASSERT_GT(text_end("abcd"), text_end("ab") + 8);
  caret = changes(*idle, *typed);
  EXPECT_GE(caret.max_x, static_cast<int>(text_end("abcd")));
  EXPECT_LE(caret.max_x, static_cast<int>(text_end("abcd")) + 3);

  ASSERT_TRUE(s.field->resignFirstResponder());
  s.field->setText("ab");
  EXPECT_EQ(changes(*idle, *renderWindow(h.window())).count, 0);
  setTextMetrics(nullptr);
}

// A text longer than the field while typing: its end and the caret stay in sight (the text moves
// left), so two long texts that differ only at their ends look different; once editing ends the
// field shows the text's start again.
TEST(TextField, TheCaretAndTheTextsEndStayInSightWhileTypingALongText) {
  UiHarness h;
  setTextMetrics(nullptr);
  Screen s;
  s.field->setBorderStyle(TextBorderStyle::RoundedRect);
  h.show(s.vc);
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();
  const Rect field = s.field->convertRectTo(s.field->bounds(), nullptr);
  const std::string start(60, 'w');
  ASSERT_GT(textMetrics().measure(start, s.field->font(), 0, 1, LineBreakMode::Clip).width, field.width() * 2);

  // The field's pixels as an image of its own.
  auto fieldPixels = [&] {
    const auto window = renderWindow(h.window());
    std::vector<Color> out;
    for (int y = static_cast<int>(field.y()); y < static_cast<int>(field.maxY()); ++y)
      for (int x = static_cast<int>(field.x()); x < static_cast<int>(field.maxX()); ++x) out.push_back(window->colorAt(x, y));
    return out;
  };
  // The darkest pixel of the column range [from, to) of the field.
  auto darkestIn = [&](const std::vector<Color>& pixels, int from, int to) {
    const int w = static_cast<int>(field.width());
    float darkest = 1;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (static_cast<int>(i % w) >= from && static_cast<int>(i % w) < to) darkest = std::min(darkest, pixels[i].r);
    return darkest;
  };

  ASSERT_TRUE(s.field->becomeFirstResponder());
  ASSERT_TRUE(h.type(start + "one"));
  const auto one = fieldPixels();
  s.field->setText("");
  ASSERT_TRUE(h.type(start + "two"));
  const auto two = fieldPixels();
  EXPECT_NE(one, two) << "the ends of the texts are out of sight";
  // The caret stands at the field's right edge, inside it, in the text colour.
  const int w = static_cast<int>(field.width());
  EXPECT_LT(darkestIn(two, w - 10, w - 4), 0.2f);

  // Ended: the start is shown; two texts that differ at their ends look alike.
  ASSERT_TRUE(s.field->resignFirstResponder());
  const auto shownTwo = fieldPixels();
  s.field->setText(start + "one");
  EXPECT_EQ(fieldPixels(), shownTwo);
  setTextMetrics(nullptr);
}

}  // namespace
}  // namespace velk::platform::ui
