/*
 * Runs the settings screen: a table whose sections are built in viewDidLoad from a Row list, each
 * row a toggle, the step slider or a tappable entry. The toggles and the slider are made once in
 * loadView and moved into whichever cell shows their row. Their actions change DataHelper values
 * and reload the table, and each redraw reads every toggle's state back from the store. Two
 * overlays, background and sleep, sit transparent over the table until a row fades one in. The
 * folder password goes through a two-question alert dialog, the app passcode through a
 * GCPINViewController, and a reset sheet restores fixed defaults.
 */
#include "app/settings/setting_view_controller.h"

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/passcode/gc_pin_view_controller.h"
#include "app/settings/bg_list_controller.h"
#include "app/settings/screen_layout.h"
#include "app/settings/sleep_setting_controller.h"
#include "app/settings/toggle_button.h"
#include "library/start_view_controller.h"
#include "platform/core/log.h"
#include "platform/core/strformat.h"
#include "platform/device/external_address.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

using namespace platform::ui;

namespace {

// Toggles are placed this far left of the table's right edge, so their x follows the table width:
// a 320-wide table on a phone puts them at 190.
constexpr float kPadToggleRightDistance = 250;
constexpr float kPhoneToggleRightDistance = 130;
constexpr float kSliderLeftOfToggle = 40;  // the slider starts this far left of where a toggle would
constexpr float kSliderWidth = 110, kSliderHeight = 30;
constexpr float kStepLabelGap = 5, kStepLabelWidth = 50;
constexpr float kTrackLeftCap = 9;
constexpr float kTextSize = 15;
constexpr float kHeaderLabelX = 10;
const Color kSeparator = Color::lightGray();
const Color kStepLabelColor{0, 0.79f, 0.99f, 1};

// Settings the reset stores (the app passcode, the folder password, the sort order, the
// background and the subtitle style stay as they are).
void storeResetValues() {
  DataHelper::setUseIpod(true);
  DataHelper::setUseSubtitle(true);
  DataHelper::setUseRetina(true);
  // Deblock off means image-first shows off and speed-first shows on, since both toggles read this
  // one value.
  DataHelper::setUseDeblock(false);
  DataHelper::setUseSleep(false);
  DataHelper::setUseGesture(true);
  DataHelper::setUsePassword(false);
  DataHelper::setUseRemember(true);
  DataHelper::setUseConsecutive(false);
  DataHelper::setStepValue(30);
  DataHelper::setSleepValue(600);
  DataHelper::setUseScreenLock(false);
  DataHelper::setUseBackup(false);
  DataHelper::setUseBgPlay(false);
  DataHelper::setUseShare(false);
}

}  // namespace

SettingViewController::SettingViewController() = default;

SettingViewController::~SettingViewController() {
  // Cancels the pending second password question and unhooks the alerts, the sheet and the
  // subtitle screen, so none of them calls back into this controller once it is gone.
  invalidate(secondEntryTimer_);
  if (passwordAlert_) passwordAlert_->setDelegate(nullptr);
  if (confirmAlert_) confirmAlert_->setDelegate(nullptr);
  if (resetSheet_) resetSheet_->setDelegate(nullptr);
  if (sc_) sc_->setParentController(nullptr);
}

void SettingViewController::loadView() {
  auto root = makeScreenRoot("SettingView");
  settingTable_ = addFillingTable(*root, "settingTable");

  // Every toggle shares one action; SwitchChangeClick tells them apart by pointer.
  auto toggle = [this](const char* name) {
    return makeToggleButton(name, [this](Button& b) { SwitchChangeClick(b); });
  };
  switchDefaultPlayer_ = toggle("switchDefaultPlayer");
  switchRemember_ = toggle("switchRemember");
  switchConsecutive_ = toggle("switchConsecutive");
  switchLock_ = toggle("switchLock");
  switchBgPlay_ = toggle("switchBgPlay");
  switchShare_ = toggle("switchShare");
  switchGesture_ = toggle("switchGesture");
  switchSubtitle_ = toggle("switchSubtitle");
  switchImgFirst_ = toggle("switchImgFirst");
  switchSpeedFirst_ = toggle("switchSpeedFirst");
  switchPassword_ = toggle("switchPassword");
  switchAppPwd_ = toggle("switchAppPwd");
  switchBackup_ = toggle("switchBackup");

  // The slider and its label are single views that are moved into the step row's cell each time
  // that row is drawn.
  proStepValue_ = std::make_shared<Slider>(Rect(0, 0, kSliderWidth, kSliderHeight));
  proStepValue_->setIdentifier("proStepValue");
  lbStepValue_ = std::make_shared<Label>(Rect(0, 0, kStepLabelWidth, SettingViewController::kRowHeight));
  lbStepValue_->setIdentifier("lbStepValue");
  setView(root);
}

void SettingViewController::viewDidLoad() {
  // The table over the browser's background.
  settingTable_->setBackgroundColor(Color::clear());
  settingTable_->setOpaque(false);
  settingTable_->setSeparatorStyle(SeparatorStyle::SingleLine);
  settingTable_->setSeparatorColor(kSeparator);
  if (AppConfig::isPad()) {
    auto empty = std::make_shared<View>(settingTable_->bounds());
    empty->setBackgroundColor(Color::clear());
    settingTable_->setBackgroundView(empty);
  }
  settingTable_->setRowHeight(kRowHeight);
  settingTable_->setSectionHeaderHeight(kHeaderHeight);

  // The step slider: "step" / 300, with its value beside it in light blue.
  auto track = [](const char* name) {
    ImagePtr image = imageNamed(name);
    // A missing image gives a null track. The cap keeps the left 9 points of the track from
    // stretching.
    return image ? image->stretchable(kTrackLeftCap, 0) : nullptr;
  };
  proStepValue_->setMinimumTrackImage(track("sliderlight.png"));
  proStepValue_->setMaximumTrackImage(track("slider.png"));
  proStepValue_->setThumbImage(imageNamed("sliderblock.png"));
  // The slider runs from 0 to 1. cellForRow and SliderChangeClick scale it by kStepRange_s.
  proStepValue_->setMinimumValue(0);
  proStepValue_->setMaximumValue(1);
  proStepValue_->addAction(kControlEventValueChanged, [this](Control& c) { SliderChangeClick(static_cast<Slider&>(c)); });
  lbStepValue_->setTextColor(kStepLabelColor);
  lbStepValue_->setBackgroundColor(Color::clear());
  lbStepValue_->setOpaque(false);
  lbStepValue_->setFont(Font::system(kTextSize));

  using K = Row::Kind;
  // Section order must match kHeaders in viewForHeader, where header i titles section i. Switch
  // rows hold raw pointers to toggles that this controller's members keep alive.
  sections_ = {
      {{K::Switch, "TxtUseIpod", switchDefaultPlayer_.get()},
       {K::Switch, "TxtUseRemember", switchRemember_.get()},
       {K::Switch, "TxtUseConsecutive", switchConsecutive_.get()},
       {K::Switch, "TxtLockScreen", switchLock_.get()},
       {K::Switch, "TxtBackgroundPlay", switchBgPlay_.get()},
       {K::Switch, "TxtEnableShare", switchShare_.get()},
       {K::Step, "TxtStepSet"}},
      {{K::Switch, "TxtUseGesture", switchGesture_.get()}},
      {{K::Switch, "TxtUseSubtitle", switchSubtitle_.get()}, {K::SubtitleStyle, "TxtSubtitleSet"}},
      {{K::Switch, "TxtImageFirst", switchImgFirst_.get()}, {K::Switch, "TxtSpeedFirst", switchSpeedFirst_.get()}},
      {{K::Switch, "TxtFolderPassword", switchPassword_.get()},
       {K::Switch, "TxtAppPassword", switchAppPwd_.get()},
       {K::Switch, "TxtUseBackup", switchBackup_.get()}},
      {{K::Background, "TxtSelectBg"}},
      {{K::Sleep, "TxtSleepSet"}},
      {{K::Rate, "TxtRateUs"}},
  };

  // The two overlays, fully transparent (so they take no touches) until a row fades them in.
  bgListSelector_ = std::make_shared<BgListController>();
  sleepSetting_ = std::make_shared<SleepSettingController>();
  for (ViewController* overlay : {static_cast<ViewController*>(bgListSelector_.get()),
                                  static_cast<ViewController*>(sleepSetting_.get())}) {
    // Each overlay's view is loaded here and added after the table, so it lies above the table
    // when faded in.
    addChildViewController(std::static_pointer_cast<ViewController>(overlay->shared_from_this()));
    overlay->view().setFrame(view().bounds());
    overlay->view().setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    overlay->view().setAlpha(0);
    view().addSubview(overlay->viewPtr());
  }
  // The overlays call back through parentDel to fade themselves out.
  bgListSelector_->setParentDel(this);
  sleepSetting_->setParentDel(this);

  // The table is wired last, after sections_ and the toggles exist, so its first load finds every
  // row.
  settingTable_->setDataSource(this);
  settingTable_->setDelegate(this);
}

TableView& SettingViewController::settingTable() {
  view();
  return *settingTable_;
}

// ---- the table ----

const SettingViewController::Row* SettingViewController::rowAt(const IndexPath& ip) const {
  // Any index outside sections_ gives null, which each caller treats as no row.
  if (ip.section < 0 || ip.section >= static_cast<int>(sections_.size())) return nullptr;
  const auto& rows = sections_[static_cast<size_t>(ip.section)];
  if (ip.row < 0 || ip.row >= static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<size_t>(ip.row)];
}

int SettingViewController::numberOfRows(TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  return static_cast<int>(sections_[static_cast<size_t>(section)].size());
}

// Built anew on each call. Each entry pairs a toggle with the DataHelper getter and setter it
// mirrors; the image-first, speed-first and two password toggles are not listed and are handled on
// their own in settingOf and SwitchChangeClick.
std::vector<SettingViewController::PlainSwitch> SettingViewController::plainSwitches() const {
  using D = DataHelper;
  return {
      {switchDefaultPlayer_.get(), D::useIpod, D::setUseIpod},
      {switchRemember_.get(), D::useRemember, D::setUseRemember},
      {switchConsecutive_.get(), D::useConsecutive, D::setUseConsecutive},
      {switchLock_.get(), D::useScreenLock, D::setUseScreenLock},
      {switchBgPlay_.get(), D::useBgPlay, D::setUseBgPlay},
      {switchShare_.get(), D::useShare, D::setUseShare},
      {switchGesture_.get(), D::useGesture, D::setUseGesture},
      {switchSubtitle_.get(), D::useSubtitle, D::setUseSubtitle},
      {switchBackup_.get(), D::useBackup, D::setUseBackup},
  };
}

bool SettingViewController::settingOf(const Button& toggle) const {
  const Button* t = &toggle;
  for (const PlainSwitch& p : plainSwitches())
    if (p.toggle == t) return p.get();
  // Image-first and speed-first share useDeblock, so they always show opposite states.
  if (t == switchImgFirst_.get()) return DataHelper::useDeblock();
  if (t == switchSpeedFirst_.get()) return !DataHelper::useDeblock();
  if (t == switchPassword_.get()) return DataHelper::usePassword();
  if (t == switchAppPwd_.get()) return DataHelper::useAppPassword();
  return false;
}

TableViewCellPtr SettingViewController::cellForRow(TableView& table, const IndexPath& ip) {
  // All rows share one identifier, so any cell may come back holding another row's toggle or the
  // slider.
  TableViewCellPtr cell = clearCell(table, kCellIdentifier);
  // A reused cell gives back the toggle or slider of the row it showed before.
  std::vector<View*> borrowed;
  for (const auto& v : cell->contentView().subviews())
    if (dynamic_cast<Button*>(v.get()) || v == proStepValue_ || v == lbStepValue_) borrowed.push_back(v.get());
  // The views are collected first and removed afterwards, so the subview list is not changed while
  // it is being walked.
  for (View* v : borrowed) v->removeFromSuperview();

  const Row* row = rowAt(ip);
  if (!row) return cell;
  cell->textLabel().setText(localizedString(row->textKey));
  const float toggle_x =
      table.bounds().width() - (AppConfig::isPad() ? kPadToggleRightDistance : kPhoneToggleRightDistance);
  switch (row->kind) {
    case Row::Kind::Switch:
      cell->setSelectionStyle(CellSelectionStyle::None);
      cell->setAccessoryType(CellAccessoryType::None);
      row->toggle->setFrame(Rect(toggle_x, 0, kToggleWidth, kToggleHeight));
      // The state is read from the store on every draw, which is why a reload is enough to show
      // any change.
      showToggle(*row->toggle, settingOf(*row->toggle));
      cell->contentView().addSubview(row->toggle->sharedView());
      break;
    case Row::Kind::Step: {
      cell->setSelectionStyle(CellSelectionStyle::None);
      cell->setAccessoryType(CellAccessoryType::None);
      const int step = DataHelper::getStepValue();
      const float x = toggle_x - kSliderLeftOfToggle;
      proStepValue_->setFrame(Rect(x, (kRowHeight - kSliderHeight) / 2, kSliderWidth, kSliderHeight));
      // Example: a stored step of 30 sets the slider to 30 / 300 = 0.1, and the label reads "30S".
      proStepValue_->setValue(static_cast<float>(step) / kStepRange_s);
      // The label sits just right of the slider: at x + 110 + 5.
      lbStepValue_->setFrame(Rect(x + kSliderWidth + kStepLabelGap, 0, kStepLabelWidth, kRowHeight));
      lbStepValue_->setText(strformat("%dS", step));
      cell->contentView().addSubview(proStepValue_);
      cell->contentView().addSubview(lbStepValue_);
      break;
    }
    case Row::Kind::SubtitleStyle:
      // The subtitle-style row is selectable but gets no disclosure indicator; the three below get
      // one.
      cell->setSelectionStyle(CellSelectionStyle::Blue);
      cell->setAccessoryType(CellAccessoryType::None);
      break;
    case Row::Kind::Background:
    case Row::Kind::Sleep:
    case Row::Kind::Rate:
      cell->setSelectionStyle(CellSelectionStyle::Blue);
      cell->setAccessoryType(CellAccessoryType::DisclosureIndicator);
      break;
  }
  return cell;
}

std::shared_ptr<View> SettingViewController::viewForHeader(TableView& table, int section) {
  static const char* const kHeaders[kSectionCount] = {"TxtPlayerSet", "TxtGestureSet", "TxtSubtitleSet", "TxtFirstSet",
                                                      "TxtSystemSet", "TxtBg",         "TxtSleepSet",    "TxtRateUs"};
  // A section outside the kSectionCount headers gets no header view.
  if (section < 0 || section >= kSectionCount) return nullptr;
  auto header = std::make_shared<View>(Rect(0, 0, table.bounds().width(), kHeaderHeight));
  header->setBackgroundColor(Color::clear());
  header->setOpaque(false);
  auto label = std::make_shared<Label>(Rect(kHeaderLabelX, 0, table.bounds().width() - 2 * kHeaderLabelX, kHeaderHeight));
  label->setText(localizedString(kHeaders[section]));
  label->setTextColor(Color::whiteColor());
  label->setFont(Font::boldSystem(17));
  label->setBackgroundColor(Color::clear());
  label->setOpaque(false);
  header->addSubview(label);
  return header;
}

void SettingViewController::didSelectRow(TableView& table, const IndexPath& ip) {
  table.deselectRow(ip, true);
  const Row* row = rowAt(ip);
  if (!row) return;
  switch (row->kind) {
    case Row::Kind::SubtitleStyle: {
      // The subtitle screen is made on first use and then reused; if making it fails, the next tap
      // tries again.
      if (!sc_) {
        sc_ = makeSubtitleController();
        if (sc_) sc_->setParentController(this);
      }
      NavigationController* navigation = browserNavigation();
      if (!sc_ || !navigation) {
        logf("settings: no subtitle style screen to show");
        return;
      }
      navigation->pushViewController(sc_, true);
      break;
    }
    case Row::Kind::Background:
    case Row::Kind::Sleep:
      // Fading to alpha 1 shows the overlay and lets it take touches. On a pad the browser's back
      // control is shown so the overlay can be left; selectBgFinished and setSleepFinished fade it
      // back to 0.
      fadeOverlay(row->kind == Row::Kind::Background ? static_cast<ViewController&>(*bgListSelector_)
                                                     : static_cast<ViewController&>(*sleepSetting_),
                  1);
      if (AppConfig::isPad() && parentDel_) parentDel_->showBackBtn(true);
      break;
    case Row::Kind::Rate:
      platform::device::openExternalAddress(AppConfig::kAppStorePage);
      break;
    default:
      break;
  }
}

// Reruns cellForRow for every visible row, rereading all toggles and the step from DataHelper.
void SettingViewController::reloadInterFace() { settingTable().reloadData(); }

void SettingViewController::adjustFrameSize(Size size) {
  View& v = view();
  v.setFrame(Rect(v.frame().origin, size));
}

View* SettingViewController::bgListSelectorView() {
  // Null until the overlay exists and its view has loaded, so callers never cause a load.
  return bgListSelector_ && bgListSelector_->isViewLoaded() ? &bgListSelector_->view() : nullptr;
}

View* SettingViewController::sleepSettingView() {
  return sleepSetting_ && sleepSetting_->isViewLoaded() ? &sleepSetting_->view() : nullptr;
}

void SettingViewController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
  ViewController::didRotateFromInterfaceOrientation(from);
  // Toggle and slider positions depend on the table width, so a rotation reloads the rows to move
  // them.
  reloadInterFace();
}

// ---- toggles and the slider ----

void SettingViewController::SwitchChangeClick(Button& sender) {
  Button* s = &sender;
  if (s == switchImgFirst_.get() || s == switchSpeedFirst_.get()) {
    DataHelper::setUseDeblock(!DataHelper::useDeblock());
  } else if (s == switchPassword_.get()) {
    // "pw" is stored on only together with a confirmed, non-empty password (at the end of the
    // dialog), so the store never holds the switch on without one.
    if (DataHelper::usePassword()) {
      // Turning the folder password off also drops the stored password and any pending first
      // entry.
      DataHelper::setUsePassword(false);
      prePassword_.clear();
      DataHelper::setNewPassword("");
    } else {
      // Turning it on stores nothing yet: the dialog's first question starts, and the reload below
      // keeps showing the switch off until both entries are confirmed.
      showPasswordBox(localizedString("TxtInputPassword1"), 1);
    }
  } else if (s == switchAppPwd_.get()) {
    toggleAppPasscode();
  } else {
    for (const PlainSwitch& p : plainSwitches()) {
      if (p.toggle != s) continue;
      // Flips the stored value. Background play warns only when it has just been turned on.
      p.set(!p.get());
      if (s == switchBgPlay_.get() && p.get()) showMessage(localizedString("TxtBgPlayWarning"));
    }
  }
  reloadInterFace();
}

void SettingViewController::SliderChangeClick(Slider& sender) {
  // The value is truncated: 0.1234 with a range of 300 gives 37.02, stored as 37 and shown as
  // "37S".
  const int step = static_cast<int>(sender.value() * kStepRange_s);
  DataHelper::setStepValue(step);
  lbStepValue_->setText(strformat("%dS", step));
}

NavigationController* SettingViewController::browserNavigation() {
  // The parent's navigation controller is used first, then this controller's own; the result is
  // null if neither exists.
  if (parentDel_)
    if (NavigationController* navigation = parentDel_->navigationController()) return navigation;
  return navigationController();
}

ViewController& SettingViewController::presenter() {
  // The passcode view is presented from parentDel_, else from the parent view controller, else
  // from this controller.
  if (parentDel_) return *parentDel_;
  ViewController* parent = parentViewController();
  return parent ? *parent : *this;
}

void SettingViewController::toggleAppPasscode() {
  const bool on = DataHelper::useAppPassword();
  // The current state picks the mode: when the passcode is on, the code is verified to turn it
  // off; when it is off, a new one is created.
  auto pin = std::make_shared<GCPINViewController>(on ? GCPINViewController::kModeVerify : GCPINViewController::kModeCreate);
  pin->setMessageText(localizedString("TxtInputPassword1"));
  // The blocks hold this controller weakly, so the passcode view does not keep it alive, and
  // refresh does nothing once it is gone.
  std::weak_ptr<Responder> weak_self = weak_from_this();
  auto refresh = [weak_self] {
    if (auto self = std::static_pointer_cast<SettingViewController>(weak_self.lock())) self->reloadInterFace();
  };
  if (on) {
    pin->setTitle(localizedString("TxtInputPassword1"));
    pin->setErrorText(localizedString("TxtWrongPassword"));
    pin->setVerifyBlock([refresh](const std::string& code) {
      // A wrong code returns false, so the passcode view shows the error text and clears the
      // entry; the settings stay unchanged.
      if (code != DataHelper::getAppCode()) return false;
      DataHelper::setUseAppPassword(false);
      DataHelper::setAppCode("");
      refresh();
      return true;
    });
  } else {
    pin->setTitle(localizedString("TxtPassword"));
    pin->setErrorText(localizedString("TxtPasswordNotMatch"));
    pin->setVerifyBlock([refresh](const std::string& code) {
      // In create mode the passcode view calls this only after both entries agree, so the code is
      // stored as given.
      DataHelper::setUseAppPassword(true);
      DataHelper::setAppCode(code);
      refresh();
      return true;
    });
  }
  pin->presentFromViewController(presenter(), true);
}

// ---- dialogs ----

void SettingViewController::showMessage(const std::string& text) {
  // One message alert is made on first use and reused with new text. Its button clicks reach
  // alertViewClickedButtonAtIndex and are ignored there.
  if (!confirmAlert_) confirmAlert_ = std::make_shared<AlertView>("Info", "", this, localizedString("BtnOK"));
  confirmAlert_->setMessage(text);
  confirmAlert_->show();
}

void SettingViewController::showPasswordBox(const std::string& text, int stage) {
  // curTime_ records which question is open (1 for the first entry, 2 for the confirmation) for
  // the click handler.
  curTime_ = stage;
  if (stage == 1) {
    prePassword_.clear();
    invalidate(secondEntryTimer_);  // a dialog started over asks its second question anew
  }
  if (passwordAlert_) {  // one dialog at a time
    passwordAlert_->setDelegate(nullptr);
    // The delegate is cleared before dismissing, so the old dialog's cancel is not reported and
    // cannot turn the switch off.
    passwordAlert_->dismissWithClickedButtonIndex(passwordAlert_->cancelButtonIndex(), false);
  }
  passwordAlert_ = std::make_shared<AlertView>(text, "\n\n", this, localizedString("MenuCancel"),
                                               std::vector<std::string>{localizedString("BtnOK")});
  passwordAlert_->setIdentifier("passwordAlert");
  passwordAlert_->setAlertViewStyle(AlertViewStyle::SecureTextInput);
  textField_ = passwordAlert_->textFieldAtIndex(0);
  if (textField_) textField_->setText("");
  passwordAlert_->show();
  if (textField_) textField_->becomeFirstResponder();
}

void SettingViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  if (&alert != passwordAlert_.get()) return;  // the message alert only informs
  // The entry is read before the dialog is dropped, since the text field belongs to it.
  const std::string entry = textField_ ? textField_->text() : std::string();
  const bool yes = index != alert.cancelButtonIndex();
  // The dialog is made anew for each question.
  passwordAlert_->setDelegate(nullptr);
  passwordAlert_.reset();
  textField_ = nullptr;
  // Cancelling at either question leaves the folder password off.
  if (!yes) {
    DataHelper::setUsePassword(false);
  } else if (curTime_ == 1) {
    if (entry.empty()) {
      // An empty password would protect nothing: the switch stays off and the user is told.
      DataHelper::setUsePassword(false);
      showMessage(localizedString("TxtPasswordEmpty"));
    } else {
      prePassword_ = entry;
      invalidate(secondEntryTimer_);
      // Any earlier timer is cancelled so only one second question comes; it opens after
      // kSecondEntryDelay_ms through the timer tied to this controller.
      secondEntryTimer_ = performAfter(weakSelf(), kSecondEntryDelay_ms,
                                       [this] { showPasswordBox(localizedString("TxtInputPassword2"), 2); });
    }
  } else if (!entry.empty() && entry == prePassword_) {
    DataHelper::setNewPassword(entry);
    DataHelper::setUsePassword(true);
  } else {
    // On a mismatch the user is told and the switch stays off; a new attempt starts from the
    // toggle.
    showMessage(localizedString("TxtPasswordNotMatch"));
    DataHelper::setUsePassword(false);
  }
  reloadInterFace();
}

// ---- reset ----

void SettingViewController::resetConfig() {
  resetSheet_ = std::make_shared<ActionSheet>("", this, localizedString("MenuCancel"), localizedString("BtnReset"));
  // The sheet is shown from the parent's toolbar if there is a parent, else from this screen's
  // view.
  resetSheet_->showFromToolbar(parentDel_ ? static_cast<View*>(&parentDel_->toolBar()) : &view());
}

void SettingViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  // Only the destructive Reset button resets; cancel and any other button do nothing.
  if (index != sheet.destructiveButtonIndex()) return;
  storeResetValues();
  reloadInterFace();
}

// ---- overlays ----

void SettingViewController::fadeOverlay(ViewController& overlay, float alpha) {
  View& v = overlay.view();
  // The alpha change runs over kFade_ms; alpha 0 hides the overlay and stops it taking touches.
  animate(kFade_ms, [&v, alpha] { v.setAlpha(alpha); });
}

void SettingViewController::selectBgFinished() { fadeOverlay(*bgListSelector_, 0); }

void SettingViewController::setSleepFinished() { fadeOverlay(*sleepSetting_, 0); }

void SettingViewController::subtitleSet() {
  // Pops the top of the browser's navigation, which is the subtitle screen pushed in didSelectRow.
  if (NavigationController* navigation = browserNavigation()) navigation->popViewController(true);
}

}  // namespace velk
