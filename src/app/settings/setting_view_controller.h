// The settings screen: one of the browser's child screens, a table of eight sections of switches
// (toggle buttons redrawn from the settings store), the seek-step slider and rows that open the
// subtitle style screen, the background chooser, the sleep timer screen and the app's store page.
// The chooser and the sleep timer screen live over it as overlays that fade in and out. Every
// change is written to the settings store at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/subtitle_controller.h"
#include "library/browser_screens.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/timers.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {
class NavigationController;
}  // namespace velk::platform::ui

namespace velk {

class BgListController;
class SleepSettingController;

class SettingViewController : public BrowserSettingsScreen,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate,
                              public platform::ui::AlertViewDelegate,
                              public platform::ui::ActionSheetDelegate,
                              public SubtitleControllerProtocal {
 public:
  static constexpr int kSectionCount = 8;
  static constexpr float kRowHeight = 50;
  static constexpr float kHeaderHeight = 40;
  static constexpr int kStepRange_s = 300;          // the slider runs from 0 to 300 s
  static constexpr int64_t kFade_ms = 500;          // overlays fade in and out
  static constexpr int64_t kSecondEntryDelay_ms = 500;  // before the folder password is asked again
  static constexpr const char* kCellIdentifier = "SettingCell";

  SettingViewController();
  ~SettingViewController() override;

  // The browser showing this screen: it presents the passcode view, shows the back button for
  // the overlays on a pad and holds the toolbar the reset sheet rises from.
  StartViewController_IP* parentDel() const { return parentDel_; }
  void setParentDel(StartViewController_IP* browser) override { parentDel_ = browser; }
  BgListController* bgListSelector() const { return bgListSelector_.get(); }
  SleepSettingController* sleepSetting() const { return sleepSetting_.get(); }
  // The style screen, once made.
  SubtitleController* sc() const { return sc_.get(); }

  // Outlets (once the view has loaded).
  platform::ui::TableView& settingTable();
  platform::ui::Button& switchDefaultPlayer() { return *switchDefaultPlayer_; }
  platform::ui::Button& switchRemember() { return *switchRemember_; }
  platform::ui::Button& switchConsecutive() { return *switchConsecutive_; }
  platform::ui::Button& switchLock() { return *switchLock_; }
  platform::ui::Button& switchBgPlay() { return *switchBgPlay_; }
  platform::ui::Button& switchShare() { return *switchShare_; }
  platform::ui::Button& switchGesture() { return *switchGesture_; }
  platform::ui::Button& switchSubtitle() { return *switchSubtitle_; }
  platform::ui::Button& switchImgFirst() { return *switchImgFirst_; }
  platform::ui::Button& switchSpeedFirst() { return *switchSpeedFirst_; }
  platform::ui::Button& switchPassword() { return *switchPassword_; }
  platform::ui::Button& switchAppPwd() { return *switchAppPwd_; }
  platform::ui::Button& switchBackup() { return *switchBackup_; }
  platform::ui::Slider& proStepValue() { return *proStepValue_; }
  platform::ui::Label& lbStepValue() { return *lbStepValue_; }
  // The folder-password dialog while it is up, and the message alert once made.
  platform::ui::AlertView* passwordAlert() const { return passwordAlert_.get(); }
  platform::ui::AlertView* confirmAlert() const { return confirmAlert_.get(); }
  platform::ui::ActionSheet* resetSheet() const { return resetSheet_.get(); }

  // ---- actions ----
  // Every toggle button's touch-up-inside.
  void SwitchChangeClick(platform::ui::Button& sender);
  // The step slider's value changes.
  void SliderChangeClick(platform::ui::Slider& sender);
  // Fade the background chooser or the sleep timer screen out.
  void selectBgFinished() override;
  void setSleepFinished() override;
  // Asks whether to reset the settings (the browser's reset button).
  void resetConfig() override;
  void reloadInterFace() override;
  // Resizes the view, keeping its origin.
  void adjustFrameSize(platform::ui::Size size) override;
  // The overlays' views, for the browser's back control.
  platform::ui::View* bgListSelectorView() override;
  platform::ui::View* sleepSettingView() override;
  // The folder-password dialog at stage 1 (first entry) or 2 (second entry).
  void showPasswordBox(const std::string& text, int stage);

  // SubtitleControllerProtocal: the style screen is left.
  void subtitleSet() override;

  // TableViewDataSource / TableViewDelegate
  int numberOfSections(platform::ui::TableView&) override { return kSectionCount; }
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
  std::optional<float> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return kRowHeight; }
  std::optional<float> heightForHeader(platform::ui::TableView&, int) override { return kHeaderHeight; }
  std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

  // AlertViewDelegate / ActionSheetDelegate
  void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
  void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;

  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  // One row of the table.
  struct Row {
    enum class Kind { Switch, Step, SubtitleStyle, Background, Sleep, Rate } kind;
    const char* textKey;
    platform::ui::Button* toggle = nullptr;  // Switch rows
  };
  const Row* rowAt(const platform::ui::IndexPath& ip) const;
  // A toggle whose setting is simply inverted, with the setting's getter and setter.
  struct PlainSwitch {
    platform::ui::Button* toggle;
    bool (*get)();
    void (*set)(bool);
  };
  std::vector<PlainSwitch> plainSwitches() const;
  // The value a toggle shows, read from the store.
  bool settingOf(const platform::ui::Button& toggle) const;
  void toggleAppPasscode();
  void showMessage(const std::string& text);
  void fadeOverlay(platform::ui::ViewController& overlay, float alpha);
  // The screen the passcode view is presented from: the browser holding this one, else itself.
  platform::ui::ViewController& presenter();
  // The browser's navigation controller, which the style screen is pushed on.
  platform::ui::NavigationController* browserNavigation();

  StartViewController_IP* parentDel_ = nullptr;  // not owned
  std::shared_ptr<platform::ui::TableView> settingTable_;
  std::shared_ptr<platform::ui::Button> switchDefaultPlayer_, switchRemember_, switchConsecutive_, switchLock_,
      switchBgPlay_, switchShare_, switchGesture_, switchSubtitle_, switchImgFirst_, switchSpeedFirst_,
      switchPassword_, switchAppPwd_, switchBackup_;
  std::shared_ptr<platform::ui::Slider> proStepValue_;
  std::shared_ptr<platform::ui::Label> lbStepValue_;
  std::vector<std::vector<Row>> sections_;
  std::shared_ptr<BgListController> bgListSelector_;
  std::shared_ptr<SleepSettingController> sleepSetting_;
  std::shared_ptr<SubtitleController> sc_;
  // The folder-password dialog: the alert and its field (dropped after each answer), the first
  // entry, and the stage (1 first entry, 2 second).
  std::shared_ptr<platform::ui::AlertView> passwordAlert_;
  platform::ui::TextField* textField_ = nullptr;
  std::string prePassword_;
  int curTime_ = 1;
  platform::ui::TimerPtr secondEntryTimer_;
  std::shared_ptr<platform::ui::AlertView> confirmAlert_;
  std::shared_ptr<platform::ui::ActionSheet> resetSheet_;
};

}  // namespace velk
