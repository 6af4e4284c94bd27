/*
 * A color picker screen that keeps one selected color and shows it as hue, saturation and
 * brightness fields, red, green and blue fields, a hex field, a sample, a hue-saturation field
 * with a crosshair, and a brightness bar with a slider. Every change, from a touch or from typing,
 * goes through setSelectedColor. setSelectedColor rewrites all fields from the color through
 * setColorValues, which also caches hsvColor_, and then moveSelectors places both marks from
 * hsvColor_. touchesBegan picks the mark to drag, and typing is filtered per keystroke and applied
 * when editing ends.
 */
#include "app/color_picker/color_picker_controller.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/strformat.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image_store.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {

// Layout in points; W and H are the size of the view of the controller that shows the picker.
constexpr float kCaptionX = 10, kCaptionWidth = 35, kCaptionHeight = 21;
constexpr float kFieldWidth = 35, kHexFieldWidth = 75, kFieldHeight = 31;
constexpr float kFieldColumns[] = {50, 90, 130};
constexpr float kHueRowY = 10, kRgbRowY = 46, kHexRowY = 82;
constexpr float kCaptionDrop = 5;  // a caption sits 5 points below its row's fields
// The sample starts at x 175 and is W - 185 wide, so its right edge sits 10 points inside the
// view: W 320 gives a 135-point sample ending at 310.
constexpr float kSampleX = 175, kSampleY = 10, kSampleRightMargin = 185, kSampleHeight = 103;
constexpr float kSampleCornerRadius = 5;
// The bar's top is 47 points above the bottom and the bar is 37 high, which leaves 10 points below
// it.
constexpr float kBarMargin = 10, kBarBottomDistance = 47, kBarHeight = 37;
// The container starts at y 123 and is H - 180 high, so it ends at H - 57, 10 points above the
// brightness bar.
constexpr float kContainerY = 123, kContainerHeightLess = 180;
const Color kBackground = Color::white(0.9f);

constexpr int kMaxHue = 360, kMaxPercent = 100, kMaxChannel = 255;
constexpr size_t kHexDigits = 6, kDecimalDigits = 3;

// The root view: places the marks again whenever its size changes.
class PickerView : public View {
 public:
  PickerView(const Rect& frame, ColorPickerController* owner) : View(frame), owner_(owner) {}
  void layoutSubviews() override {
    // Marks are placed from the views' bounds, so they have to move again whenever autoresizing
    // changes those bounds.
    if (owner_) owner_->moveSelectors();
  }

 private:
  ColorPickerController* owner_;
};

std::shared_ptr<Label> caption(const std::string& key, float y) {
  auto label = std::make_shared<Label>(Rect(kCaptionX, y, kCaptionWidth, kCaptionHeight));
  label->setText(localizedString(key));
  label->setFont(Font::system(Font::systemFontSize()));
  label->setTextAlignment(TextAlignment::Right);
  label->setBackgroundColor(Color::clear());
  label->setOpaque(false);
  return label;
}

int fieldNumber(const TextField* field) { return field ? std::atoi(field->text().c_str()) : 0; }

}  // namespace

ColorPickerController::ColorPickerController(const Color& color, const std::string& title) : selectedColor_(color) {
  setTitle(title);
  // Both buttons only notify delegate_, when one is set; the controller does not dismiss itself.
  navigationItem().setLeftBarButtonItem(BarButtonItem::withSystemItem(
      BarButtonItem::SystemItem::Cancel, [this](BarButtonItem&) { cancelButtonPressed(); }));
  navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(
      BarButtonItem::SystemItem::Save, [this](BarButtonItem&) { saveButtonPressed(); }));
}

std::shared_ptr<TextField> ColorPickerController::makeField(const Rect& frame, bool hexadecimal) {
  auto field = std::make_shared<TextField>(frame);
  field->setBorderStyle(TextBorderStyle::Line);
  field->setTextAlignment(TextAlignment::Center);
  // The hex field gets a text keyboard with forced capitals and the other fields a numbers
  // keyboard. Making the controller the delegate routes keystrokes and edit ends to the typing
  // handlers below.
  field->setKeyboardType(hexadecimal ? KeyboardType::ASCIICapable : KeyboardType::NumbersAndPunctuation);
  if (hexadecimal) field->setAutocapitalization(AutocapitalizationType::AllCharacters);
  field->setReturnKeyType(ReturnKeyType::Done);
  field->setAutocorrection(false);
  field->setBackgroundColor(Color::whiteColor());
  field->setFont(Font::system(Font::systemFontSize()));
  field->setDelegate(this);
  return field;
}

void ColorPickerController::loadView() {
  // The size of the containing controller's view (the navigation controller's), else the screen's.
  Rect outer = Screen::main().applicationFrame();
  if (ViewController* container = parentViewController(); container && container->isViewLoaded())
    outer = container->view().bounds();
  const float W = outer.width(), H = outer.height();

  auto root = std::make_shared<PickerView>(Rect(0, 0, W, H), this);
  root->setBackgroundColor(kBackground.withAlpha(1.0f));
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->setIdentifier("ColorPickerView");

  // Each caption sits left of the first field column, right aligned and 5 points lower than its
  // row: the hue row at y 10 gets its caption at y 15.
  root->addSubview(caption("HueSaturationValueLabelText", kHueRowY + kCaptionDrop));
  hueField_ = makeField(Rect(kFieldColumns[0], kHueRowY, kFieldWidth, kFieldHeight), false);
  saturationField_ = makeField(Rect(kFieldColumns[1], kHueRowY, kFieldWidth, kFieldHeight), false);
  brightnessField_ = makeField(Rect(kFieldColumns[2], kHueRowY, kFieldWidth, kFieldHeight), false);

  colorView_ = std::make_shared<View>(Rect(kSampleX, kSampleY, W - kSampleRightMargin, kSampleHeight));
  colorView_->layer().cornerRadius = kSampleCornerRadius;
  colorView_->setAutoresizingMask(kAutoresizingFlexibleWidth);

  root->addSubview(caption("RedGreenBlueLabelText", kRgbRowY + kCaptionDrop));
  redField_ = makeField(Rect(kFieldColumns[0], kRgbRowY, kFieldWidth, kFieldHeight), false);
  greenField_ = makeField(Rect(kFieldColumns[1], kRgbRowY, kFieldWidth, kFieldHeight), false);
  blueField_ = makeField(Rect(kFieldColumns[2], kRgbRowY, kFieldWidth, kFieldHeight), false);

  root->addSubview(caption("HexadecimalLabelText", kHexRowY + kCaptionDrop));
  hexField_ = makeField(Rect(kFieldColumns[0], kHexRowY, kHexFieldWidth, kFieldHeight), true);

  const std::pair<const std::shared_ptr<TextField>*, const char*> fields[] = {
      {&hueField_, "_hueField"}, {&saturationField_, "_saturationField"}, {&brightnessField_, "_brightnessField"},
      {&redField_, "_redField"}, {&greenField_, "_greenField"},           {&blueField_, "_blueField"},
      {&hexField_, "_hexField"}};
  for (const auto& [field, name] : fields) {
    (*field)->setIdentifier(name);
    root->addSubview(*field);
  }
  colorView_->setIdentifier("_colorView");
  root->addSubview(colorView_);

  // The bar keeps its distance from the bottom as the view grows (flexible top margin) and shows a
  // gradient from the selected color to black.
  brightnessView_ = std::make_shared<GradientView>(Rect(kBarMargin, H - kBarBottomDistance, W - 2 * kBarMargin, kBarHeight));
  brightnessView_->setColors({selectedColor_, Color::black()});
  brightnessView_->setIdentifier("_brightnessView");
  brightnessView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  root->addSubview(brightnessView_);

  // The slider is added after the bar so it is drawn over it. It starts at the bar's top-left
  // corner until moveSelectors centres it.
  horizontalSelector_ = std::make_shared<ImageView>(imageNamed("HorizontalSelector.png"));
  horizontalSelector_->setFrame(Rect(Point{kBarMargin, H - kBarBottomDistance}, horizontalSelector_->frame().size));
  horizontalSelector_->setIdentifier("_horizontalSelector");
  horizontalSelector_->setAutoresizingMask(kAutoresizingFlexibleTopMargin);
  root->addSubview(horizontalSelector_);

  fieldContainer_ = std::make_shared<View>(Rect(kBarMargin, kContainerY, W - 2 * kBarMargin, H - kContainerHeightLess));
  fieldContainer_->setIdentifier("fieldContainer");
  fieldContainer_->setBackgroundColor(Color::black());
  // Clipping keeps the crosshair, a subview of the container, from being drawn past the field's
  // edges.
  fieldContainer_->setClipsToBounds(true);
  fieldContainer_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->addSubview(fieldContainer_);

  // The gradient fills the container and stretches with it, so its bounds set the hue and
  // saturation scales that touches and moveSelectors use.
  hueSaturationView_ = std::make_shared<ImageView>(fieldContainer_->bounds());
  hueSaturationView_->setIdentifier("_hueSaturationView");
  hueSaturationView_->setImage(imageNamed("HueSaturationGradient.png"));
  hueSaturationView_->setContentMode(ContentMode::ScaleToFill);
  hueSaturationView_->setOpaque(false);
  hueSaturationView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  fieldContainer_->addSubview(hueSaturationView_);

  crosshairSelector_ = std::make_shared<ImageView>(imageNamed("CrosshairSelector.png"));
  crosshairSelector_->setIdentifier("_crosshairSelector");
  fieldContainer_->addSubview(crosshairSelector_);

  // setColorValues dereferences every field and view made above, so it runs last. The marks are
  // placed later, from layout and viewWillAppear.
  setView(root);
  setColorValues();
}

void ColorPickerController::setSelectedColor(const Color& color) {
  selectedColor_ = color;
  // Before the view is loaded only the color is stored; loadView fills the fields from it.
  if (isViewLoaded()) {
    setColorValues();
    moveSelectors();
  }
}

void ColorPickerController::setColorValues() {
  colorView_->setBackgroundColor(selectedColor_);
  // The RGB values are derived from the color once and feed the hex text and the cached HSV
  // values, so all three rows agree.
  const RgbColor rgb = rgbColorFromColor(selectedColor_);
  redField_->setText(strformat("%i", rgb.red));
  greenField_->setText(strformat("%i", rgb.green));
  blueField_->setText(strformat("%i", rgb.blue));
  hexField_->setText(hexValueFromRgbColor(rgb));
  hsvColor_ = hsvColorFromRgbColor(rgb);
  hueField_->setText(strformat("%i", hsvColor_.hueValue));
  saturationField_->setText(strformat("%i", hsvColor_.saturationValue));
  brightnessField_->setText(strformat("%i", hsvColor_.brightnessValue));
  // The bar runs from the current hue and saturation at full brightness down to black.
  brightnessView_->setColors({Color::fromHSB(hsvColor_.hue, hsvColor_.saturation, 1.0f, 1.0f), Color::black()});
  // Over the black container the field darkens as the brightness falls.
  hueSaturationView_->setAlpha(hsvColor_.brightness);
}

void ColorPickerController::moveSelectors() {
  if (!isViewLoaded()) return;
  const Rect field = hueSaturationView_->bounds();
  // Hue runs left to right and saturation bottom to top: hue 0.5 and saturation 0.25 in a 300 by
  // 200 field put the crosshair at (150, 150).
  crosshairSelector_->setCenter(
      Point{hsvColor_.hue * field.width(), (1 - hsvColor_.saturation) * field.height()});
  const Rect bar = brightnessView_->frame();
  // Brightness falls from left to right, as the bar's gradient does: brightness 1 puts the slider
  // at the bar's left edge and 0 at its right, always vertically centred.
  horizontalSelector_->setCenter(Point{bar.minX() + bar.width() * (1 - hsvColor_.brightness), bar.minY() + bar.height() / 2});
}

void ColorPickerController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  moveSelectors();
}

void ColorPickerController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
  ViewController::didRotateFromInterfaceOrientation(from);
  moveSelectors();
}

unsigned ColorPickerController::supportedInterfaceOrientations() { return kOrientationMaskAll; }

// ---- touches ----

void ColorPickerController::hueSaturationTouch(Point p) {
  const Rect field = hueSaturationView_->bounds();
  // A field with no size would mean dividing by zero, so the touch is ignored.
  if (field.width() <= 0 || field.height() <= 0) return;
  const float hue = std::clamp(p.x / field.width(), 0.0f, 1.0f);
  // This reverses the mapping in moveSelectors; points dragged outside the field clamp to its edge
  // values, and brightness is kept from hsvColor_.
  const float saturation = std::clamp((field.height() - p.y) / field.height(), 0.0f, 1.0f);
  setSelectedColor(Color::fromHSB(hue, saturation, hsvColor_.brightness, 1.0f));
}

void ColorPickerController::brightnessTouch(Point p) {
  const float w = brightnessView_->bounds().width();
  if (w <= 0) return;
  // Example: width 300 and x 75 give brightness (300 - 75) / 300 = 0.75.
  const float brightness = std::clamp((w - p.x) / w, 0.0f, 1.0f);
  setSelectedColor(Color::fromHSB(hsvColor_.hue, hsvColor_.saturation, brightness, 1.0f));
}

void ColorPickerController::evaluateTouch(const Touch& t) {
  // Each touch is read in the coordinates of the view that the dragged mark measures: the gradient
  // for the crosshair, the bar for the slider.
  if (movingView_ == crosshairSelector_.get())
    hueSaturationTouch(t.locationInView(hueSaturationView_.get()));
  else if (movingView_ == horizontalSelector_.get())
    brightnessTouch(t.locationInView(brightnessView_.get()));
}

void ColorPickerController::touchesBegan(const Touch& t) {
  if (!isViewLoaded()) return;
  const Point p = t.locationInView(&view());
  // While a field is being edited, a touch outside it only ends the editing and a touch inside it
  // is left alone; no mark moves.
  if (entryField_) {
    if (!entryField_->frame().contains(p)) entryField_->resignFirstResponder();
    return;
  }
  // p and both frames are in root view coordinates. A touch on neither view leaves movingView_
  // null, so touchesMoved ignores the rest of that touch.
  if (fieldContainer_->frame().contains(p))
    movingView_ = crosshairSelector_.get();
  else if (brightnessView_->frame().contains(p))
    movingView_ = horizontalSelector_.get();
  else
    return;
  evaluateTouch(t);
  moveSelectors();
}

void ColorPickerController::touchesMoved(const Touch& t) {
  if (!movingView_) return;
  evaluateTouch(t);
  moveSelectors();
}

void ColorPickerController::touchesEnded(const Touch& t) {
  touchesMoved(t);
  movingView_ = nullptr;
}

// ---- buttons ----

void ColorPickerController::cancelButtonPressed() {
  if (delegate_) delegate_->colorPickerCancelled(*this);
}

void ColorPickerController::saveButtonPressed() {
  if (delegate_) delegate_->colorPickerSaved(*this);
}

// ---- typing ----

bool ColorPickerController::textFieldShouldChangeCharacters(TextField& field, size_t location, size_t length,
                                                            const std::string& replacement) {
  std::string result = field.text();
  // Builds the text as it would be after the edit, clamping the range to the current text. For
  // example, "25" with "6" at 2 gives "256": a red field refuses it (above 255) but the hue field
  // accepts it (up to 360).
  location = std::min(location, result.size());
  result.replace(location, std::min(length, result.size() - location), replacement);
  if (&field == hexField_.get()) return result.size() <= kHexDigits && stringIsValid(result, kHexadecimalCharacters);
  if (result.size() > kDecimalDigits || !stringIsValid(result, kDecimalCharacters)) return false;
  int most = kMaxChannel;
  if (&field == hueField_.get()) most = kMaxHue;
  if (&field == saturationField_.get() || &field == brightnessField_.get()) most = kMaxPercent;
  return std::atoi(result.c_str()) <= most;
}

// entryField_ marks an edit in progress for touchesBegan; textFieldDidEndEditing clears it.
void ColorPickerController::textFieldDidBeginEditing(TextField& field) { entryField_ = &field; }

bool ColorPickerController::textFieldShouldReturn(TextField& field) {
  field.resignFirstResponder();
  return true;
}

void ColorPickerController::textFieldDidEndEditing(TextField& field) {
  if (field.text().empty()) {
    setSelectedColor(selectedColor_);
  } else if (&field == hexField_.get()) {
    // Hex text that isValidHexValue rejects is overwritten from the unchanged color.
    if (isValidHexValue(field.text()))
      setSelectedColor(colorFromHexValue(field.text()));
    else
      setColorValues();
  } else if (&field == redField_.get() || &field == greenField_.get() || &field == blueField_.get()) {
    // The color is rebuilt from all three fields of the edited row: red 255, green 128 and blue 0
    // give 1.0, about 0.502 and 0.
    setSelectedColor(Color(fieldNumber(redField_.get()) / 255.0f, fieldNumber(greenField_.get()) / 255.0f,
                           fieldNumber(blueField_.get()) / 255.0f, 1.0f));
  } else {
    // Hue is read in degrees and the other two in percent: hue 180, saturation 50 and brightness
    // 100 give 0.5, 0.5 and 1.0.
    setSelectedColor(Color::fromHSB(fieldNumber(hueField_.get()) / 360.0f, fieldNumber(saturationField_.get()) / 100.0f,
                                    fieldNumber(brightnessField_.get()) / 100.0f, 1.0f));
  }
  moveSelectors();
  entryField_ = nullptr;
}

}  // namespace velk
