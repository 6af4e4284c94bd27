#include "player/subtitle_style_controller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/color_text.h"
#include "app/data_helper.h"
#include "app/widgets/custom_navigation_bar.h"
#include "library/screen_parts.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "player/subtitle_display.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {
constexpr float kBarHeight = 44;
constexpr float kRowsTop = 54;
constexpr float kRowHeight = 40;
constexpr float kCaptionX = 10;
constexpr float kCaptionWidth = 80;
constexpr float kControlHeight = 30;
constexpr float kSliderX = 95;
constexpr float kMargin = 10;
constexpr float kColorBlockGap = 10;
constexpr Size kColorBlockSize{60, 40};
// The colour blocks' bottom: four rows of sliders, then the blocks.
constexpr float kControlsBottom = kRowsTop + 4 * kRowHeight + kMargin + kColorBlockSize.height;
constexpr float kColorBlockCornerRadius = 12;
constexpr float kTrackCap = 5;
constexpr Size kPreviewShadowOffset{2, 2};
constexpr const char* kPickerTitle = "Color Picker";

RgbaColor storedColor(const Color& c) { return RgbaColor{c.r, c.g, c.b, c.a}; }

ImagePtr trackImage(const char* name) {
  ImagePtr image = imageNamed(name);
  return image ? image->stretchable(static_cast<int>(kTrackCap), static_cast<int>(kTrackCap)) : nullptr;
}

// trunc(v x scale + shift), computed in single precision.
int sliderProduct(float v, float scale, float shift) { return static_cast<int>(std::trunc(v * scale + shift)); }
}  // namespace

const char* const SubtitleStyleController::kPreviewText =
    "abcdefghijklmnopqrstuvwxyz\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0123456789";

int SubtitleStyleController::fontSizeForSlider(float v) { return sliderProduct(v, 30.0f, 10.0f); }
int SubtitleStyleController::fontOffsetForSlider(float v) { return sliderProduct(v, 340.0f, -40.0f); }
int SubtitleStyleController::shadowRadiusForSlider(float v) { return sliderProduct(v, 10.0f, 0.0f); }
int SubtitleStyleController::borderSizeForSlider(float v) { return sliderProduct(v, 10.0f, 0.0f); }
float SubtitleStyleController::sliderForFontSize(int size) { return static_cast<float>(size - 10) / 30.0f; }
float SubtitleStyleController::sliderForFontOffset(int offset) { return static_cast<float>(offset + 40) / 340.0f; }
float SubtitleStyleController::sliderForShadowRadius(int radius) { return static_cast<float>(radius) / 10.0f; }
float SubtitleStyleController::sliderForBorderSize(int size) { return static_cast<float>(size) / 10.0f; }

void SubtitleStyleController::loadView() {
  const Size size = Screen::main().bounds().size;
  auto root = std::make_shared<View>(Rect(Point{}, size));
  root->setBackgroundColor(Color::black());
  root->setAutoresizesSubviews(true);
  viewBg_ = std::make_shared<ImageView>(Rect(Point{}, size));
  viewBg_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  viewBg_->setIdentifier("viewBg");
  root->addSubview(viewBg_);
  customNavBar_ = std::make_shared<CustomNavigationBar>(Rect(0, 0, size.width, kBarHeight));
  customNavBar_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  customNavBar_->setIdentifier("customNavBar");
  root->addSubview(customNavBar_);

  // A caption and its slider on each row; the three colour blocks below them (placeControls).
  struct Row {
    std::shared_ptr<Label>& caption;
    std::shared_ptr<Slider>& slider;
    const char* caption_id;
    const char* slider_id;
  };
  const Row rows[] = {{lbSize_, slSize_, "lbSize", "slSize"},
                      {lbPosition_, slPosition_, "lbPosition", "slPosition"},
                      {lbShadow_, slShadow_, "lbShadow", "slShadow"},
                      {lbBorder_, slBorder_, "lbBorder", "slBorder"}};
  for (const Row& row : rows) {
    row.caption = makeClearLabel(Rect(0, 0, kCaptionWidth, kControlHeight), 15, Color::whiteColor());
    row.caption->setIdentifier(row.caption_id);
    root->addSubview(row.caption);
    row.slider = std::make_shared<Slider>(Rect(0, 0, 0, kControlHeight));
    row.slider->setIdentifier(row.slider_id);
    root->addSubview(row.slider);
  }
  struct Block {
    std::shared_ptr<Button>& button;
    const char* id;
  };
  const Block blocks[] = {{btnFontColor_, "btnFontColor"},
                          {btnShadowColor_, "btnShadowColor"},
                          {btnBorderColor_, "btnBorderColor"}};
  for (const Block& block : blocks) {
    block.button = std::make_shared<Button>(Rect(Point{}, kColorBlockSize));
    block.button->setIdentifier(block.id);
    root->addSubview(block.button);
  }

  // The preview; updateContentLabel sets its frame.
  lbContent_ = std::make_shared<SubtitleLabel>(Rect(0, size.height, size.width, 0));
  lbContent_->setNumberOfLines(0);
  lbContent_->setLineBreakMode(LineBreakMode::WordWrap);  // large sizes wrap, not cut
  lbContent_->setTextAlignment(TextAlignment::Center);
  lbContent_->setBackgroundColor(Color::clear());
  lbContent_->setOpaque(false);
  lbContent_->setIdentifier("lbContent");
  // Behind the sliders and colour blocks, which it never reaches over (updateContentLabel).
  root->insertSubviewBelow(lbContent_, customNavBar_.get());
  placeControls(size);
  setView(root);
}

bool SubtitleStyleController::usesTwoColumns(Size size) {
  // Wide and low (a phone held sideways): below the controls there is no room for a preview, so
  // the controls take the left half and the preview the right one.
  return size.width > size.height && size.height - kControlsBottom < size.height / 2;
}

void SubtitleStyleController::placeControls(Size size) {
  const float column = usesTwoColumns(size) ? size.width / 2 : size.width;
  float y = kRowsTop;
  for (Label* caption : {lbSize_.get(), lbPosition_.get(), lbShadow_.get(), lbBorder_.get()}) {
    caption->setFrame(Rect(kCaptionX, y, kCaptionWidth, kControlHeight));
    y += kRowHeight;
  }
  y = kRowsTop;
  for (Slider* slider : {slSize_.get(), slPosition_.get(), slShadow_.get(), slBorder_.get()}) {
    slider->setFrame(Rect(kSliderX, y, column - kSliderX - kMargin, kControlHeight));
    y += kRowHeight;
  }
  // The colour blocks side by side, centred in the controls' column.
  const float blocks_width = 3 * kColorBlockSize.width + 2 * kColorBlockGap;
  float x = (column - blocks_width) / 2;
  for (Button* block : {btnFontColor_.get(), btnShadowColor_.get(), btnBorderColor_.get()}) {
    block->setFrame(Rect(Point{x, y + kMargin}, kColorBlockSize));
    x += kColorBlockSize.width + kColorBlockGap;
  }
}

void SubtitleStyleController::viewDidLoad() {
  // 1. Texts.
  navItem_.setTitle(localizedString("TxtSubtitleSet"));
  lbSize_->setText(localizedString("TxtSize"));
  lbPosition_->setText(localizedString("TxtPosition"));
  lbShadow_->setText(localizedString("TxtShadow"));
  lbBorder_->setText(localizedString("TxtBorder"));
  // 2. The app's background picture.
  viewBg_->setImage(appBackgroundImage());
  // 3. Colours, and the blocks showing them (the stored style, read once for 3 and 4).
  const SubtitleStyle stored = SubtitleStyle::fromSettings();
  fontColor_ = stored.fontColor;
  shadowColor_ = stored.shadowColor;
  borderColor_ = stored.borderColor;
  btnFontColor_->setBackgroundColor(fontColor_);
  btnShadowColor_->setBackgroundColor(shadowColor_);
  btnBorderColor_->setBackgroundColor(borderColor_);
  // 4. Values.
  fontSize_ = stored.fontSize;
  fontOffset_ = stored.fontOffset;
  shadowRadius_ = stored.shadowRadius;
  borderSize_ = stored.borderSize;
  // 5. Sliders.
  for (Slider* slider : {slSize_.get(), slPosition_.get(), slShadow_.get(), slBorder_.get()}) {
    slider->setMinimumTrackImage(trackImage("bluebar.png"));
    slider->setMaximumTrackImage(trackImage("whitebar.png"));
    slider->setThumbImage(imageNamed("knob.png"));
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    slider->setContinuous(true);
    slider->addAction(kControlEventValueChanged, [this](Control& sender) { sliderValueChanged(sender); });
  }
  // 6. Colour blocks.
  for (Button* block : {btnFontColor_.get(), btnShadowColor_.get(), btnBorderColor_.get()}) {
    block->layer().cornerRadius = kColorBlockCornerRadius;
    block->layer().masksToBounds = true;
  }
  btnFontColor_->addAction(kControlEventTouchUpInside, [this](Control&) { btnFontColorClick(); });
  btnShadowColor_->addAction(kControlEventTouchUpInside, [this](Control&) { btnShadowColorClick(); });
  btnBorderColor_->addAction(kControlEventTouchUpInside, [this](Control&) { btnBorderColorClick(); });
  // 7. Preview, then the slider positions.
  updateContentLabel();
  slSize_->setValue(sliderForFontSize(fontSize_));
  slPosition_->setValue(sliderForFontOffset(fontOffset_));
  slShadow_->setValue(sliderForShadowRadius(shadowRadius_));
  slBorder_->setValue(sliderForBorderSize(borderSize_));
  // 8. One picker for all three colours.
  colorPickerController_ = std::make_shared<ColorPickerController>(Color::red(), kPickerTitle);
  colorPickerController_->setDelegate(this);
  // 9. Back button.
  btnReturn_ = setUpModalBar(*customNavBar_, navItem_, [this] { btnBackClick(); });
}

void SubtitleStyleController::sliderValueChanged(Control& sender) {
  if (&sender == slSize_.get()) {
    fontSize_ = fontSizeForSlider(slSize_->value());
    DataHelper::setFontSize(fontSize_);
  } else if (&sender == slPosition_.get()) {
    fontOffset_ = fontOffsetForSlider(slPosition_->value());
    DataHelper::setFontOffset(fontOffset_);
  } else if (&sender == slShadow_.get()) {
    shadowRadius_ = shadowRadiusForSlider(slShadow_->value());
    DataHelper::setShadowRadius(shadowRadius_);
  } else if (&sender == slBorder_.get()) {
    borderSize_ = borderSizeForSlider(slBorder_->value());
    DataHelper::setBorderSize(borderSize_);
  }
  updateContentLabel();
}

void SubtitleStyleController::viewDidLayoutSubviews() {
  // A turn changes the width, and with it the columns and where the preview's lines wrap.
  if (view().bounds().width() == laidOutWidth_) return;
  placeControls(view().bounds().size);
  updateContentLabel();
}

void SubtitleStyleController::updateContentLabel() {
  View& root = view();
  lbContent_->setText(kPreviewText);
  lbContent_->setFont(Font::system(static_cast<float>(fontSize_)));
  // fontOffset is the distance between the bottom of the text and the bottom of the view. The
  // preview spans the width below the controls, or the right column beside them below the bar:
  // it never reaches over a control (a text too tall for that room is set smaller), and, as the
  // player's cue, never ends below the view's bottom.
  const Size size = root.bounds().size;
  laidOutWidth_ = size.width;
  const bool two_columns = usesTwoColumns(size);
  const float x = two_columns ? size.width / 2 : 0;
  const float top = (two_columns ? kBarHeight : kControlsBottom) + kMargin;
  const float bottom = std::min(size.height - static_cast<float>(fontOffset_), size.height);
  lbContent_->fitTextAbove(x, size.width - x, bottom, top);
  lbContent_->setBorderSize(borderSize_);
  LayerStyle& layer = lbContent_->layer();
  layer.masksToBounds = false;
  layer.shadowColor = shadowColor_;
  layer.shadowOffset = kPreviewShadowOffset;
  layer.shadowRadius = static_cast<float>(shadowRadius_);
  layer.shadowOpacity = 1.0f;
  lbContent_->setTextColor(fontColor_);
  lbContent_->setBorderColor(borderColor_);
  lbContent_->setNeedsDisplay();
}

void SubtitleStyleController::btnFontColorClick() {
  mode_ = kModeFont;
  showColorPicker();
}

void SubtitleStyleController::btnShadowColorClick() {
  mode_ = kModeShadow;
  showColorPicker();
}

void SubtitleStyleController::btnBorderColorClick() {
  mode_ = kModeBorder;
  showColorPicker();
}

void SubtitleStyleController::showColorPicker() {
  if (!colorPickerController_) return;
  // The picker opens at the colour of the block that opened it: a Save without a change keeps
  // that colour rather than storing whichever colour the picker showed last.
  switch (mode_) {
    case kModeFont: colorPickerController_->setSelectedColor(fontColor_); break;
    case kModeShadow: colorPickerController_->setSelectedColor(shadowColor_); break;
    case kModeBorder: colorPickerController_->setSelectedColor(borderColor_); break;
    default: break;
  }
  auto navigation = std::make_shared<NavigationController>(colorPickerController_);
  navigation->navigationBar().setBarStyle(kBarStyleBlack);
  presentViewController(navigation, true);
}

void SubtitleStyleController::colorPickerSaved(ColorPickerController& picker) {
  const Color color = picker.selectedColor();
  switch (mode_) {
    case kModeFont:
      fontColor_ = color;
      btnFontColor_->setBackgroundColor(color);
      DataHelper::setFontColor(storedColor(color));
      break;
    case kModeShadow:
      shadowColor_ = color;
      btnShadowColor_->setBackgroundColor(color);
      DataHelper::setShadowColor(storedColor(color));
      break;
    case kModeBorder:
      borderColor_ = color;
      btnBorderColor_->setBackgroundColor(color);
      DataHelper::setBorderColor(storedColor(color));
      break;
    default:
      break;
  }
  dismissViewController(true);
  updateContentLabel();
}

void SubtitleStyleController::colorPickerCancelled(ColorPickerController&) { dismissViewController(true); }

void SubtitleStyleController::btnBackClick() {
  if (parentController_) parentController_->subtitleSet();
}

unsigned SubtitleStyleController::supportedInterfaceOrientations() { return kOrientationMaskAll; }

}  // namespace velk
