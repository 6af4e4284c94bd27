/*
 * Builds the menu's views in code and places them from a per-device, per-orientation layout table,
 * both when the view loads and on every layout pass. viewDidLoad then fills the texts, makes the
 * browser and stream screens if they are absent, and wires the four big buttons. Each of those
 * buttons pushes one screen on the navigation stack. Touch-down sets its caption's pressed style,
 * and viewWillAppear resets it. A one-shot timer started in viewDidLoad runs the passcode check.
 */
#include "app/shell/menu_view_controller.h"

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/passcode/gc_pin_view_controller.h"
#include "app/shell/gradient_button.h"
#include "library/start_view_controller.h"
#include "platform/core/strformat.h"
#include "platform/device/device.h"
#include "platform/device/external_address.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {
constexpr const char* kProductName = "VelkPlayer";
constexpr const char* kPressedImage = "Bgmenubtnclick.png";
constexpr float kNameFontSize = 36;
constexpr float kCaptionFontSize = 18;
constexpr float kPressedShadowRadius = 10;
const Color kPressedColor = Color::rgb255(3, 199, 240);
const Color kOutlineColor = Color::darkGray();

// The menu's interface file, per device kind: sizes in points, scaled on a pad. In portrait the
// four buttons stand in two rows of two; in landscape in one row of four, so that the rating row
// and the texts below stay on the screen.
struct MenuLayout {
  // Multiplies only the rating button's size and the fonts of the rating, site and version texts;
  // every other field is used as given.
  float scale;
  float name_y, name_h;
  float button, gap_x, first_row_y, row_gap, caption_h;
  float rating_y, rating_h, site_y, version_y, text_h;
  // 2 puts the four buttons in two rows of two, and 4 puts them in one row.
  int columns;
};
const MenuLayout kPhoneLayout{1, 10, 48, 110, 30, 70, 14, 26, 370, 36, 408, 430, 20, 2};
const MenuLayout kPadLayout{2, 60, 80, 220, 60, 190, 80, 40, 840, 60, 910, 950, 30, 2};
const MenuLayout kPhoneLandscapeLayout{1, 4, 44, 104, 12, 56, 0, 26, 196, 36, 238, 260, 20, 4};
const MenuLayout kPadLandscapeLayout{2, 40, 80, 200, 40, 160, 0, 40, 460, 60, 540, 580, 30, 4};

// Landscape means strictly wider than tall, so a square size takes the portrait layout.
const MenuLayout& layoutFor(Size size) {
  const bool landscape = size.width > size.height;
  if (AppConfig::isPad()) return landscape ? kPadLandscapeLayout : kPadLayout;
  return landscape ? kPhoneLandscapeLayout : kPhoneLayout;
}
}  // namespace

MenuViewController::MenuViewController() = default;
MenuViewController::~MenuViewController() = default;

// Creates every view with an empty frame and sets the frames only at the end, through placeViews,
// once all subviews are in the root.
void MenuViewController::loadView() {
  const Rect frame = Screen::main().applicationFrame();
  auto root = std::make_shared<View>(Rect(Point{}, frame.size));
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->setOpaque(false);  // the window's background picture shows through

  lblName_ = std::make_shared<Label>();
  lblName_->setIdentifier("lblName");
  lblName_->setText(kProductName);
  lblName_->setTextColor(Color::whiteColor());
  lblName_->setTextAlignment(TextAlignment::Center);
  root->addSubview(lblName_);

  // The lambda writes the new button and caption into the member pointers it is passed, and adds
  // both to the root with the button first.
  auto make = [&](std::shared_ptr<GradientButton>& button, std::shared_ptr<Label>& caption, const char* button_id,
                  const char* caption_id) {
    button = std::make_shared<GradientButton>(Rect());
    button->setIdentifier(button_id);
    caption = std::make_shared<Label>();
    caption->setIdentifier(caption_id);
    caption->setTextAlignment(TextAlignment::Center);
    root->addSubview(button);
    root->addSubview(caption);
  };
  make(btnDocument_, lbDoc_, "btnDocument", "lbDoc");
  make(btnWifi_, lbWifi_, "btnWifi", "lbWifi");
  make(btnSetting_, lbSetting_, "btnSetting", "lbSetting");
  make(btnStream_, lbStream_, "btnStream", "lbStream");

  // Chosen by device kind alone: the portrait and landscape layouts of a kind share the same
  // scale, so fonts made here never need redoing on rotation.
  const float scale = AppConfig::isPad() ? kPadLayout.scale : kPhoneLayout.scale;
  ratingView_ = std::make_shared<View>();
  ratingView_->setIdentifier("ratingView");
  btnRating_ = std::make_shared<Button>();
  btnRating_->setIdentifier("btnRating");
  btnRating_->setTitle(localizedString("TxtRateUs"));
  btnRating_->setTitleColor(Color::whiteColor());
  btnRating_->setTitleColor(kPressedColor, kControlStateHighlighted);
  btnRating_->titleLabel().setFont(Font::boldSystem(16 * scale));
  btnRating_->layer().cornerRadius = 8;
  btnRating_->layer().borderWidth = 1;
  btnRating_->layer().borderColor = Color::lightGray();
  // Captures this by value, which relies on the button living no longer than the controller.
  btnRating_->addAction(kControlEventTouchUpInside, [this](Control&) { btnRatingClick(); });
  ratingView_->addSubview(btnRating_);
  root->addSubview(ratingView_);

  lblTwitter_ = std::make_shared<Label>();
  lblTwitter_->setIdentifier("lblTwitter");
  lblTwitter_->setTextColor(Color::lightGray());
  lblTwitter_->setFont(Font::system(14 * scale));
  lblTwitter_->setTextAlignment(TextAlignment::Center);
  root->addSubview(lblTwitter_);

  lbVersion_ = std::make_shared<Label>();
  lbVersion_->setIdentifier("lbVersion");
  lbVersion_->setFont(Font::system(14 * scale));
  lbVersion_->setTextAlignment(TextAlignment::Center);
  root->addSubview(lbVersion_);
  setView(root);
  // Gives the first placement before any layout pass. Later passes go through
  // viewDidLayoutSubviews.
  placeViews(root->bounds().size);
}

// Runs on every layout pass, so a rotation switches between the portrait and landscape tables.
void MenuViewController::viewDidLayoutSubviews() { placeViews(view().bounds().size); }

void MenuViewController::placeViews(Size size) {
  const MenuLayout& L = layoutFor(size);
  const float W = size.width;
  lblName_->setFrame(Rect(0, L.name_y, W, L.name_h));
  // The buttons centred, each with its caption below it.
  const float left = (W - L.columns * L.button - (L.columns - 1) * L.gap_x) / 2;
  const std::pair<GradientButton*, Label*> entries[] = {{btnDocument_.get(), lbDoc_.get()},
                                                        {btnWifi_.get(), lbWifi_.get()},
                                                        {btnSetting_.get(), lbSetting_.get()},
                                                        {btnStream_.get(), lbStream_.get()}};
  for (int i = 0; i < 4; ++i) {
    // With 2 columns the rows go 0, 0, 1, 1. With 4 columns every button is in row 0, so row_gap
    // does nothing there.
    const int column = i % L.columns, row = i / L.columns;
    const float x = left + static_cast<float>(column) * (L.button + L.gap_x);
    // Example, phone portrait: the first row is at y 70 and the second at 70 + (110 + 26 + 14) =
    // 220.
    const float y = L.first_row_y + static_cast<float>(row) * (L.button + L.caption_h + L.row_gap);
    entries[i].first->setFrame(Rect(x, y, L.button, L.button));
    // The caption starts 2 pt below its button and is widened by half a gap on each side, so
    // neighbouring captions meet exactly without overlapping.
    entries[i].second->setFrame(Rect(x - L.gap_x / 2, y + L.button + 2, L.button + L.gap_x, L.caption_h));
  }
  ratingView_->setFrame(Rect(0, L.rating_y, W, L.rating_h));
  // Relative to ratingView_: 200 * scale wide, centred, and inset 2 pt at top and bottom. On a
  // phone that is x = W/2 - 100, height 32.
  btnRating_->setFrame(Rect(W / 2 - 100 * L.scale, 2, 200 * L.scale, L.rating_h - 4));
  lblTwitter_->setFrame(Rect(0, L.site_y, W, L.text_h));
  lbVersion_->setFrame(Rect(0, L.version_y, W, L.text_h));
}

void MenuViewController::viewDidLoad() {
  // 1. No rating row in simplified Chinese.
  if (AppConfig::isChinese()) ratingView_->setHidden(true);
  // 2.
  lblTwitter_->setText(localizedString("TxtSite"));
  lblName_->setFont(Font::boldSystem(kNameFontSize));
  // 3. The browser and the stream page, once.
  if (!startViewController_) startViewController_ = std::make_shared<StartViewController_IP>();
  if (!streamWebViewController_) {
    // Made only when the factory holds a stream maker; otherwise the pointer stays null and
    // btnStreamClick returns at once.
    if (const auto& make = browserScreenFactory().makeStream) streamWebViewController_ = make();
  }
  // 4. The buttons and their captions.
  struct Entry {
    GradientButton* button;
    Label* caption;
    void (MenuViewController::*action)();
    const char* text_key;
  };
  const Entry entries[] = {
      {btnDocument_.get(), lbDoc_.get(), &MenuViewController::btnDocumentClick, "BtnDocument"},
      {btnWifi_.get(), lbWifi_.get(), &MenuViewController::btnWifiClick, "BtnWifi"},
      {btnSetting_.get(), lbSetting_.get(), &MenuViewController::btnSettingClick, "BtnSetting"},
      {btnStream_.get(), lbStream_.get(), &MenuViewController::btnStreamClick, "BtnStream"},
  };
  for (const Entry& e : entries) {
    // The pointer-to-member is copied into each lambda, so every button calls its own action.
    e.button->addAction(kControlEventTouchUpInside, [this, action = e.action](Control&) { (this->*action)(); });
    // Touch-down gives the caption the pressed style. Only viewWillAppear restores it, not
    // touch-up.
    e.button->addAction(kControlEventTouchDown, [this](Control& sender) { btnDownClick(sender); });
    e.button->setBackgroundImage(imageNamed(kPressedImage), kControlStateHighlighted);
    e.caption->setText(localizedString(e.text_key));
    updateLabelStyle(*e.caption);
  }
  // 5. "V" and the bundle version, then "Plus".
  const std::string version = platform::device::bundleInfoValue("CFBundleVersion").value_or("");
  // Example: bundle version "2.1" gives "V2.1Plus"; a missing version gives "VPlus".
  lbVersion_->setText(strformat("%s%s", "V", version.c_str()) + "Plus");
  lbVersion_->setTextColor(Color::lightGray());
  // 6. The passcode prompt, 0.1 s from now.
  passcodeTimer_ = performAfter(weakSelf(), kPasscodeDelay_ms, [this] { ViewLoadedCheck(); });
}

void MenuViewController::viewWillAppear(bool) {
  // Forces the view to load so the four captions exist before they are restyled.
  view();
  // Clears any pressed style left by a touch-down, for example when the user comes back from a
  // pushed screen.
  for (Label* caption : {lbDoc_.get(), lbWifi_.get(), lbSetting_.get(), lbStream_.get()}) updateLabelClickUpStyle(*caption);
}

void MenuViewController::updateLabelStyle(Label& label) {
  label.setFont(Font::boldSystem(kCaptionFontSize));
  label.setTextColor(Color::whiteColor());
  // Off so the shadow used as the pressed glow may draw beyond the label's frame.
  label.layer().masksToBounds = false;
  label.layer().shadowColor = Color::whiteColor();
  label.layer().shadowOffset = Size{0, 0};
  // A radius of 0 with full opacity keeps the shadow invisible until updateLabelClickStyle widens
  // it.
  label.layer().shadowRadius = 0;
  label.layer().shadowOpacity = 1;
  // Outlined text with an outline of width 0: the caption reads as plain text (the outline's
  // colour is kept for a wider outline).
  label.layer().borderWidth = 0;
  label.layer().borderColor = kOutlineColor;
}

void MenuViewController::updateLabelClickStyle(Label& label) {
  label.setTextColor(kPressedColor);
  label.layer().shadowColor = kPressedColor;
  // The glow comes from a radius-10 shadow in the pressed colour.
  label.layer().shadowRadius = kPressedShadowRadius;
}

void MenuViewController::updateLabelClickUpStyle(Label& label) {
  // Only the radius and text colour are reset; the shadow colour stays the pressed colour, which
  // shows nothing at radius 0.
  label.layer().shadowRadius = 0;
  label.setTextColor(Color::whiteColor());
}

// Matches by object identity. Any other control gives null, and btnDownClick then does nothing.
Label* MenuViewController::captionOf(const Control& button) {
  if (&button == btnDocument_.get()) return lbDoc_.get();
  if (&button == btnWifi_.get()) return lbWifi_.get();
  if (&button == btnSetting_.get()) return lbSetting_.get();
  if (&button == btnStream_.get()) return lbStream_.get();
  return nullptr;
}

void MenuViewController::btnDownClick(Control& sender) {
  if (Label* caption = captionOf(sender)) updateLabelClickStyle(*caption);
}

void MenuViewController::openBrowser(int index) {
  // Does nothing when there is no browser, or when the menu is not on a navigation stack.
  if (!startViewController_) return;
  // The index is set before the push, so the browser opens on the chosen page.
  startViewController_->setCurViewIndex(index);
  if (NavigationController* nav = navigationController()) nav->pushViewController(startViewController_, true);
}

void MenuViewController::btnDocumentClick() { openBrowser(StartViewController_IP::kFileList); }
void MenuViewController::btnWifiClick() { openBrowser(StartViewController_IP::kWifi); }
void MenuViewController::btnSettingClick() { openBrowser(StartViewController_IP::kSettings); }

void MenuViewController::btnStreamClick() {
  if (!streamWebViewController_) return;
  if (NavigationController* nav = navigationController()) nav->pushViewController(streamWebViewController_, true);
}

// Opens the review page address from the app config outside the app.
void MenuViewController::btnRatingClick() { platform::device::openExternalAddress(AppConfig::kAppStoreReviewPage); }

void MenuViewController::ViewLoadedCheck() {
  // Only when the user has switched the app passcode on.
  if (!DataHelper::useAppPassword()) return;
  auto pin = std::make_shared<GCPINViewController>(GCPINViewController::kModeVerify);
  pin->setMessageText(localizedString("TxtInputPassword1"));
  pin->setTitle(localizedString("TxtInputPassword1"));
  pin->setErrorText(localizedString("TxtWrongPassword"));
  // Accepts an entry only when it equals the stored app code exactly.
  pin->setVerifyBlock([](const std::string& code) { return code == DataHelper::getAppCode(); });
  // Shown without animation, over the menu.
  pin->presentFromViewController(*this, false);
}

}  // namespace velk
