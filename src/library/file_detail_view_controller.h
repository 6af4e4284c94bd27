// The details screen: a file's or a folder's facts; renames the entry, sets, changes or removes
// a folder's password, and chooses the text encoding of a file's subtitle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/modal_screen_parent.h"
#include "library/screen_parts.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace velk {

class MediaItem;

class FileDetailViewController : public platform::ui::ViewController,
                                 public platform::ui::AlertViewDelegate,
                                 public platform::ui::PickerViewDataSource,
                                 public platform::ui::PickerViewDelegate {
 public:
  static constexpr int64_t kSecondPromptDelay_ms = 500;

  const std::shared_ptr<MediaItem>& curMedia() const { return curMedia_; }
  void setCurMedia(std::shared_ptr<MediaItem> item) { curMedia_ = std::move(item); }
  void setParentDel(ModalScreenParent* parent) { parentDel_ = parent; }

  // Fills the panels from curMedia.
  void parseData();
  void btnRenameClick();
  void btnInputDoneClick();
  void SwitchChangeClick(platform::ui::Button& sender);
  void updateEncoding();
  void btnReturnClick();
  void showConfirmMessage(const std::string& message);

  // Outlets, for the browser's tests and for a person reading describe().
  platform::ui::View& fileView() { view(); return *fileView_; }
  platform::ui::View& folderView() { view(); return *folderView_; }
  platform::ui::Label& fileName() { view(); return *fileName_; }
  platform::ui::Label& fileInfo() { view(); return *fileInfo_; }
  platform::ui::Label& videoInfo() { view(); return *videoInfo_; }
  platform::ui::Label& audioInfo() { view(); return *audioInfo_; }
  platform::ui::View& subtitleView() { view(); return *subtitleView_; }
  platform::ui::TextField& subtitle() { view(); return *subtitle_; }
  platform::ui::Label& folderName() { view(); return *folderName_; }
  platform::ui::Label& folderInfo() { view(); return *folderInfo_; }
  platform::ui::Label& folderCreated() { view(); return *folderCreated_; }
  platform::ui::Label& folderPath() { view(); return *folderPath_; }
  platform::ui::Button& password() { view(); return *password_; }
  platform::ui::View& inputView() { view(); return *inputBox_.view; }
  platform::ui::TextField& inputBox() { view(); return *inputBox_.field; }
  platform::ui::Button& btnDone() { view(); return *inputBox_.done; }
  platform::ui::Button& btnRename() { view(); return *btnRename_; }
  platform::ui::Button& btnEncoding() { view(); return *btnEncoding_; }
  platform::ui::Button& btnReturnButton() { view(); return *btnReturnOrigin_; }
  platform::ui::ActionSheet* actionSheet() const { return actionSheet_.get(); }
  platform::ui::PickerView* listPicker() const { return listPicker_.get(); }
  platform::ui::SegmentedControl* closeControl() const { return closeControl_.get(); }
  const std::vector<std::string>& encodings() const { return encodings_; }

  void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
  int numberOfRowsInComponent(platform::ui::PickerView&, int) override;
  std::string titleForRow(platform::ui::PickerView&, int row, int) override;
  void didSelectRow(platform::ui::PickerView&, int row, int) override;

  void viewWillAppear(bool animated) override;
  // Shown over the browser, which hides the status bar: it stays hidden.
  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) override { return true; }
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  // The encoding chooser's size for the screen's height.
  void placeEncodingSheet();
  // The path line's height for its text at its width: one or two lines.
  void fitPathLine();
  void closeInputBox();
  void showEntryPrompt(const std::string& title);
  void syncPasswordSwitch();
  void dropEntryPrompt();

  std::shared_ptr<MediaItem> curMedia_;
  ModalScreenParent* parentDel_ = nullptr;  // not owned
  std::vector<std::string> encodings_;
  std::string prePassword_;
  int curTime_ = 0;
  std::shared_ptr<platform::ui::AlertView> passwordAlert_;
  // The entry prompt dropped last, kept until the next one is dropped: it may still be in the
  // middle of reporting its click.
  std::shared_ptr<platform::ui::AlertView> droppedAlert_;
  std::shared_ptr<platform::ui::AlertView> removePasswordAlert_;
  std::shared_ptr<platform::ui::TextField> textField2_;
  std::shared_ptr<platform::ui::AlertView> confirmAlert_;
  std::shared_ptr<platform::ui::ActionSheet> actionSheet_;
  std::shared_ptr<platform::ui::PickerView> listPicker_;
  std::shared_ptr<platform::ui::SegmentedControl> closeControl_;

  std::shared_ptr<platform::ui::ImageView> viewBg_;
  std::shared_ptr<platform::ui::NavigationBar> customNavBar_;
  std::shared_ptr<platform::ui::Button> btnReturnOrigin_;
  platform::ui::BarButtonItemPtr btnReturn_;
  std::shared_ptr<platform::ui::View> fileView_, subtitleView_, folderView_;
  std::shared_ptr<platform::ui::ImageView> fileImage_, folderImage_;
  std::shared_ptr<platform::ui::Label> fileName_, fileInfo_, videoInfo2_, videoInfo_, audioInfo2_, audioInfo_,
      setSubtitle_;
  std::shared_ptr<platform::ui::TextField> subtitle_;
  std::shared_ptr<platform::ui::Label> folderName_, folderInfo_, folderCreated2_, folderCreated_, folderPath2_,
      folderPath_, usePassword_;
  std::shared_ptr<platform::ui::Button> password_, btnRename_, btnEncoding_;
  EntryBox inputBox_;  // the rename box: inputView, inputTitle, inputBox, btnDone
};

}  // namespace velk
