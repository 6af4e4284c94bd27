// Text entry: a one-line field that takes typed text while it is the first responder.
//
// Typing (insertText, deleteBackward) goes through the delegate's filter, then sends
// EditingChanged and posts "UITextFieldTextDidChangeNotification" with the field as sender.
// Setting the text in code does neither.
#pragma once

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/font.h"

namespace velk::platform::ui {

class TextField;

// What a keyboard sends to the first responder.
class TextInput {
 public:
  virtual ~TextInput() = default;
  // TextField appends this at the end of the text, after any autocapitalization.
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  virtual void pressReturn() = 0;
};

// Every hook defaults to allowing or doing nothing, so a delegate overrides only what it needs.
// The field keeps it as a raw pointer and does not own it.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  // Asked when the field would resign first responder; false keeps it editing.
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  // The change that typing would make: `length` bytes at byte offset `location` replaced by
  // `replacement`. NO refuses it.
  virtual bool textFieldShouldChangeCharacters(TextField&, size_t /*location*/, size_t /*length*/,
                                               const std::string& /*replacement*/) {
    return true;
  }
  // Called by pressReturn just before EditingDidEndOnExit is sent.
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// None draws nothing and keeps the full width for text. The other styles inset the text by 6
// points, and RoundedRect also fills the background white.
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, NumberPad };
enum class ReturnKeyType { Default, Done };
// In the field's own code only AllCharacters changes typed text; the other settings are stored and
// read back.
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };

class TextField : public Control, public TextInput {
 public:
  // Posted by replace after each accepted edit, with the field as sender.
  static constexpr const char* kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

  explicit TextField(const Rect& frame = Rect());

  const std::string& text() const { return text_; }
  // Assigns directly: no delegate check, no EditingChanged, no notification and no redraw request.
  void setText(const std::string& text) { text_ = text; }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p) { placeholder_ = p; }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return color_; }
  void setTextColor(const Color& c) { color_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s) { secure_ = s; }
  TextBorderStyle borderStyle() const { return border_; }
  void setBorderStyle(TextBorderStyle b) { border_ = b; }
  KeyboardType keyboardType() const { return keyboard_; }
  void setKeyboardType(KeyboardType k) { keyboard_ = k; }
  ReturnKeyType returnKeyType() const { return return_key_; }
  void setReturnKeyType(ReturnKeyType r) { return_key_ = r; }
  bool autocorrection() const { return autocorrect_; }
  void setAutocorrection(bool on) { autocorrect_ = on; }
  AutocapitalizationType autocapitalization() const { return autocap_; }
  void setAutocapitalization(AutocapitalizationType a) { autocap_ = a; }
  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* d) { delegate_ = d; }
  bool isEditing() const { return editing_; }

  // A disabled field cannot become first responder, so taps and typing do nothing to it.
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;

  // Typing.
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void pressReturn() override;

  void draw(Painter& painter, const Rect& rect) override;

 protected:
  void endTracking(const Touch& t) override;
  bool shouldResignFirstResponder() override;
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  // Offsets and lengths are in bytes, not code points, and are clamped to the text.
  void replace(size_t location, size_t length, const std::string& replacement);

  std::string text_, placeholder_;
  Font font_ = Font::system(17);
  Color color_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool secure_ = false;
  TextBorderStyle border_ = TextBorderStyle::None;
  KeyboardType keyboard_ = KeyboardType::Default;
  ReturnKeyType return_key_ = ReturnKeyType::Default;
  bool autocorrect_ = true;
  AutocapitalizationType autocap_ = AutocapitalizationType::None;
  TextFieldDelegate* delegate_ = nullptr;
  // Mirrors first-responder status. It gates replace and pressReturn, and it chooses between the
  // placeholder and the caret in draw.
  bool editing_ = false;
};

}  // namespace velk::platform::ui
