// The subtitle style screen: four sliders (font size, distance from the bottom, shadow radius,
// outline width) and three colour blocks (text, shadow and outline colours, edited in the colour
// picker). Every change is stored in the settings the moment it is made and shown on an outlined
// preview label; the back button tells the parent, which pops the screen.
#pragma once

#include <memory>

#include "app/color_picker/color_picker_controller.h"
#include "app/settings/subtitle_controller.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/slider.h"
#include "player/subtitle_label.h"

namespace velk {

class SubtitleStyleController : public SubtitleController, public ColorPickerDelegate {
 public:
  // Which colour the picker edits.
  enum Mode { kModeFont = 0, kModeShadow = 1, kModeBorder = 2 };

  // Slider value (0 to 1) to stored value and back; the products are single precision and
  // truncated toward zero.
  static int fontSizeForSlider(float v);       // 10 to 40
  static int fontOffsetForSlider(float v);     // -40 to 300
  static int shadowRadiusForSlider(float v);   // 0 to 10
  static int borderSizeForSlider(float v);     // 0 to 10
  static float sliderForFontSize(int size);
  static float sliderForFontOffset(int offset);
  static float sliderForShadowRadius(int radius);
  static float sliderForBorderSize(int size);

  // The preview's three lines.
  static const char* const kPreviewText;

  void setParentController(SubtitleControllerProtocal* parent) override { parentController_ = parent; }

  // Outlets (the view is loaded first when needed).
  platform::ui::Slider& slSize() { view(); return *slSize_; }
  platform::ui::Slider& slPosition() { view(); return *slPosition_; }
  platform::ui::Slider& slShadow() { view(); return *slShadow_; }
  platform::ui::Slider& slBorder() { view(); return *slBorder_; }
  platform::ui::Button& btnFontColor() { view(); return *btnFontColor_; }
  platform::ui::Button& btnShadowColor() { view(); return *btnShadowColor_; }
  platform::ui::Button& btnBorderColor() { view(); return *btnBorderColor_; }
  SubtitleLabel& lbContent() { view(); return *lbContent_; }
  platform::ui::BarButtonItem* btnReturn() const { return btnReturn_.get(); }
  // The item the screen's own bar shows (title and back button).
  platform::ui::NavigationItem& navItem() { return navItem_; }
  // Made when the view loads.
  ColorPickerController* colorPickerController() const { return colorPickerController_.get(); }

  int fontSize() const { return fontSize_; }
  int fontOffset() const { return fontOffset_; }
  int shadowRadius() const { return shadowRadius_; }
  int borderSize() const { return borderSize_; }
  const platform::ui::Color& fontColor() const { return fontColor_; }
  const platform::ui::Color& shadowColor() const { return shadowColor_; }
  const platform::ui::Color& borderColor() const { return borderColor_; }
  int mode() const { return mode_; }

  // Stores the value of the slider that sent it and refreshes the preview; any other sender only
  // refreshes the preview.
  void sliderValueChanged(platform::ui::Control& sender);
  void btnFontColorClick();
  void btnShadowColorClick();
  void btnBorderColorClick();
  void btnBackClick();
  void updateContentLabel();

  // ColorPickerDelegate
  void colorPickerSaved(ColorPickerController& picker) override;
  void colorPickerCancelled(ColorPickerController& picker) override;

  unsigned supportedInterfaceOrientations() override;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  void showColorPicker();
  // Whether the controls take the left half of a view of that size and the preview the right.
  static bool usesTwoColumns(platform::ui::Size size);
  // The captions, sliders and colour blocks for the view's size.
  void placeControls(platform::ui::Size size);

  std::shared_ptr<platform::ui::NavigationBar> customNavBar_;
  platform::ui::NavigationItem navItem_;  // on customNavBar_ only
  platform::ui::BarButtonItemPtr btnReturn_;
  std::shared_ptr<platform::ui::ImageView> viewBg_;
  std::shared_ptr<platform::ui::Label> lbSize_, lbPosition_, lbShadow_, lbBorder_;
  std::shared_ptr<platform::ui::Slider> slSize_, slPosition_, slShadow_, slBorder_;
  std::shared_ptr<platform::ui::Button> btnFontColor_, btnShadowColor_, btnBorderColor_;
  std::shared_ptr<SubtitleLabel> lbContent_;
  float laidOutWidth_ = 0;  // the view's width the controls and the preview were last placed for
  int fontSize_ = 0, fontOffset_ = 0, shadowRadius_ = 0, borderSize_ = 0;
  std::shared_ptr<ColorPickerController> colorPickerController_;
  platform::ui::Color fontColor_, shadowColor_, borderColor_;
  int mode_ = kModeFont;
  SubtitleControllerProtocal* parentController_ = nullptr;  // not owned
};

}  // namespace velk
