// The colour picker: a hue-saturation field with a crosshair, a brightness bar with a mark, a
// sample of the colour and seven fields (hue, saturation, brightness, red, green, blue and the
// six-digit hexadecimal text), all kept in step with the selected colour. Cancel and Save in the
// navigation bar report to the delegate, which dismisses the picker.
//
// The class also converts colours: the hexadecimal colour text "RRGGBB" in both directions (as
// the settings store keeps colours), and the RGB and HSV records the fields show.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/color_picker/gradient_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace velk {

class ColorPickerController;

// Told of Save and Cancel, with the picker.
class ColorPickerDelegate {
 public:
  virtual ~ColorPickerDelegate() = default;
  virtual void colorPickerSaved(ColorPickerController& picker) = 0;
  virtual void colorPickerCancelled(ColorPickerController& picker) = 0;
};

class ColorPickerController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
 public:
  // Channels as bytes (0-255) and as components (0-1).
  struct RgbColor {
    int red = 0, green = 0, blue = 0;
    float redValue = 0, greenValue = 0, blueValue = 0;
  };
  // Hue in degrees (0-359), saturation and brightness in percent, and the three as fractions.
  struct HsvColor {
    int hueValue = 0, saturationValue = 0, brightnessValue = 0;
    float hue = 0, saturation = 0, brightness = 0;
  };

  static constexpr const char* kHexadecimalCharacters = "0123456789ABCDEF";
  static constexpr const char* kDecimalCharacters = "0123456789";

  // ---- conversions ----
  // Six upper-case hexadecimal digits of the colour's channels, each trunc(component x 255).
  static std::string hexValueFromColor(const platform::ui::Color& color);
  // The colour of a hexadecimal colour text, alpha 1. A damaged text (short, empty, not
  // hexadecimal) still gives a colour: each missing or unreadable pair counts as 0.
  static platform::ui::Color colorFromHexValue(std::string_view text);
  // Six upper-case hexadecimal digits once white space and line breaks around them are removed.
  static bool isValidHexValue(std::string_view text);
  static RgbColor rgbColorFromColor(const platform::ui::Color& color);
  static std::string hexValueFromRgbColor(const RgbColor& rgb);
  static HsvColor hsvColorFromRgbColor(const RgbColor& rgb);
  static HsvColor hsvColorFromColor(const platform::ui::Color& color);
  // Every character of the text is in the set (also for the empty text).
  static bool stringIsValid(std::string_view text, std::string_view set);

  // initWithColor:andTitle:
  ColorPickerController(const platform::ui::Color& color, const std::string& title);

  ColorPickerDelegate* delegate() const { return delegate_; }
  void setDelegate(ColorPickerDelegate* delegate) { delegate_ = delegate; }
  const platform::ui::Color& selectedColor() const { return selectedColor_; }
  // Takes the colour and refreshes every control.
  void setSelectedColor(const platform::ui::Color& color);
  const HsvColor& hsvColor() const { return hsvColor_; }

  // Outlets (once the view has loaded).
  platform::ui::View* colorView() const { return colorView_.get(); }
  platform::ui::ImageView* hueSaturationView() const { return hueSaturationView_.get(); }
  platform::ui::View* fieldContainer() const { return fieldContainer_.get(); }
  GradientView* brightnessView() const { return brightnessView_.get(); }
  platform::ui::ImageView* horizontalSelector() const { return horizontalSelector_.get(); }
  platform::ui::ImageView* crosshairSelector() const { return crosshairSelector_.get(); }
  platform::ui::TextField* hueField() const { return hueField_.get(); }
  platform::ui::TextField* saturationField() const { return saturationField_.get(); }
  platform::ui::TextField* brightnessField() const { return brightnessField_.get(); }
  platform::ui::TextField* redField() const { return redField_.get(); }
  platform::ui::TextField* greenField() const { return greenField_.get(); }
  platform::ui::TextField* blueField() const { return blueField_.get(); }
  platform::ui::TextField* hexField() const { return hexField_.get(); }

  // The navigation bar's buttons.
  void cancelButtonPressed();
  void saveButtonPressed();

  // Places the crosshair and the brightness mark for the selected colour.
  void moveSelectors();

  // Touches on the field and the bar (they reach the picker through its root view).
  void touchesBegan(const platform::ui::Touch& t) override;
  void touchesMoved(const platform::ui::Touch& t) override;
  void touchesEnded(const platform::ui::Touch& t) override;

  // TextFieldDelegate
  bool textFieldShouldChangeCharacters(platform::ui::TextField& field, size_t location, size_t length,
                                       const std::string& replacement) override;
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  void textFieldDidEndEditing(platform::ui::TextField& field) override;

  // Every orientation.
  unsigned supportedInterfaceOrientations() override;
  void viewWillAppear(bool animated) override;
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;

 protected:
  void loadView() override;

 private:
  void setColorValues();
  void hueSaturationTouch(platform::ui::Point in_field);
  void brightnessTouch(platform::ui::Point in_bar);
  void evaluateTouch(const platform::ui::Touch& t);
  std::shared_ptr<platform::ui::TextField> makeField(const platform::ui::Rect& frame, bool hexadecimal);

  platform::ui::Color selectedColor_;
  std::shared_ptr<platform::ui::View> colorView_;
  std::shared_ptr<platform::ui::ImageView> hueSaturationView_;
  std::shared_ptr<platform::ui::View> fieldContainer_;
  std::shared_ptr<GradientView> brightnessView_;
  std::shared_ptr<platform::ui::ImageView> horizontalSelector_, crosshairSelector_;
  std::shared_ptr<platform::ui::TextField> hueField_, saturationField_, brightnessField_;
  std::shared_ptr<platform::ui::TextField> redField_, greenField_, blueField_, hexField_;
  HsvColor hsvColor_;
  ColorPickerDelegate* delegate_ = nullptr;         // not owned
  platform::ui::TextField* entryField_ = nullptr;   // the field being edited
  platform::ui::ImageView* movingView_ = nullptr;   // the mark being dragged
};

}  // namespace velk
