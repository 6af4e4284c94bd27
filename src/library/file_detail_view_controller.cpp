/*
 * Shows the details of one library entry and lets the user change it. loadView builds a file panel
 * and a folder panel in the same place, along with a rename button and a rename box. parseData
 * fills one panel from curMedia_ and hides the other. From the screen the user renames the entry,
 * picks a text encoding in a picker inside an action sheet, and sets or removes a folder password
 * through alert prompts. Changes go to the media item, the media factory and parentDel_. Setting a
 * password takes two matching entries; removing one takes a single entry checked against the
 * stored password.
 */
#include "library/file_detail_view_controller.h"

#include <algorithm>
#include <ctime>

#include "app/data_helper.h"
#include "app/shared_fields.h"
#include "app/widgets/custom_navigation_bar.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "library/screen_parts.h"
#include "library/subtitle_match.h"
#include "platform/core/path_util.h"
#include "platform/core/strformat.h"
#include "platform/fs/entry_names.h"
#include "platform/ui/application.h"
#include "platform/ui/image_store.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/timers.h"

namespace velk {

using namespace platform::ui;

namespace {

// The navigation bar's height; both panels start right below it.
constexpr float kBarHeight = 44;
// The picker starts 40 below the sheet's top, which leaves the top strip for the title and the
// Close control at kCloseFrame. kSheetBounds is the sheet's full portrait size.
const Rect kPickerFrame(0, 40, 320, 500);
const Rect kCloseFrame(260, 7, 50, 30);
const Rect kSheetBounds(0, 0, 320, 485);
const Rect kRemovalFieldFrame(12, 50, 260, 25);

// Formats the day as year-month-day in local time; the 32-byte buffer holds those 10 characters
// and the terminator.
std::string dayText(std::chrono::system_clock::time_point date) {
  const std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace

void FileDetailViewController::loadView() {
  const Size size = Screen::main().bounds().size;
  const float w = size.width;
  auto root = std::make_shared<View>(Rect(Point{}, size));
  root->setBackgroundColor(Color::black());
  viewBg_ = std::make_shared<ImageView>(Rect(Point{}, size));
  viewBg_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->addSubview(viewBg_);
  customNavBar_ = std::make_shared<CustomNavigationBar>(Rect(0, 0, w, kBarHeight));
  customNavBar_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  root->addSubview(customNavBar_);

  // The file panel.
  fileView_ = std::make_shared<View>(Rect(0, kBarHeight, w, 260));
  fileView_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  fileImage_ = std::make_shared<ImageView>(Rect(10, 10, 48, 48));
  fileName_ = makeClearLabel(Rect(68, 10, w - 78, 24), 17, Color::whiteColor());
  fileName_->setFont(Font::boldSystem(17));
  fileInfo_ = makeClearLabel(Rect(68, 36, w - 78, 20), 14, Color::lightGray());
  videoInfo2_ = makeClearLabel(Rect(10, 70, 70, 20), 14, Color::lightGray());
  videoInfo_ = makeClearLabel(Rect(80, 70, w - 90, 40), 13, Color::whiteColor());
  videoInfo_->setNumberOfLines(2);
  audioInfo2_ = makeClearLabel(Rect(10, 115, 70, 20), 14, Color::lightGray());
  audioInfo_ = makeClearLabel(Rect(80, 115, w - 90, 40), 13, Color::whiteColor());
  audioInfo_->setNumberOfLines(2);
  subtitleView_ = std::make_shared<View>(Rect(0, 160, w, 40));
  setSubtitle_ = makeClearLabel(Rect(10, 8, 70, 20), 14, Color::lightGray());
  subtitle_ = std::make_shared<TextField>(Rect(80, 5, w - 90, 25));
  subtitle_->setEnabled(false);
  subtitle_->setTextColor(Color::whiteColor());
  subtitle_->setFont(Font::system(14));
  subtitleView_->addSubview(setSubtitle_);
  subtitleView_->addSubview(subtitle_);
  btnEncoding_ = makeTitleButton(Rect(10, 210, 150, 36), localizedString("BtnEncoding"));
  btnEncoding_->setBackgroundImage(imageNamed("barbtnbg.png"));
  btnEncoding_->addAction(kControlEventTouchUpInside, [this](Control&) { updateEncoding(); });
  for (const auto& v : std::initializer_list<std::shared_ptr<View>>{
           fileImage_, fileName_, fileInfo_, videoInfo2_, videoInfo_, audioInfo2_, audioInfo_, subtitleView_,
           btnEncoding_})
    fileView_->addSubview(v);
  root->addSubview(fileView_);

  // The folder panel.
  folderView_ = std::make_shared<View>(Rect(0, kBarHeight, w, 260));
  folderView_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  folderImage_ = std::make_shared<ImageView>(Rect(10, 10, 48, 48));
  folderName_ = makeClearLabel(Rect(68, 10, w - 78, 24), 17, Color::whiteColor());
  folderName_->setFont(Font::boldSystem(17));
  folderInfo_ = makeClearLabel(Rect(68, 36, w - 78, 20), 14, Color::lightGray());
  folderCreated2_ = makeClearLabel(Rect(10, 70, 70, 20), 14, Color::lightGray());
  folderCreated_ = makeClearLabel(Rect(80, 70, w - 90, 20), 14, Color::whiteColor());
  folderPath2_ = makeClearLabel(Rect(10, 100, 70, 20), 14, Color::lightGray());
  folderPath_ = makeClearLabel(Rect(80, 100, w - 90, 40), 14, Color::whiteColor());
  folderPath_->setNumberOfLines(2);
  usePassword_ = makeClearLabel(Rect(10, 155, 160, 24), 15, Color::whiteColor());
  // This button works as a switch. Its tag (1 on, 0 off) and its image show whether the folder has
  // a password, and syncPasswordSwitch keeps both in step with the item.
  password_ = std::make_shared<Button>(Rect(w - 90, 150, 80, 34));
  password_->setAutoresizingMask(kAutoresizingFlexibleLeftMargin);  // stays at the right edge
  password_->addAction(kControlEventTouchUpInside,
                       [this](Control& sender) { SwitchChangeClick(static_cast<Button&>(sender)); });
  for (const auto& v : std::initializer_list<std::shared_ptr<View>>{
           folderImage_, folderName_, folderInfo_, folderCreated2_, folderCreated_, folderPath2_, folderPath_,
           usePassword_, password_})
    folderView_->addSubview(v);
  root->addSubview(folderView_);

  // Placed 60 above the bottom at the right edge; the flexible top and left margins keep it there
  // when the screen turns.
  btnRename_ = makeTitleButton(Rect(w - 160, size.height - 60, 150, 36), localizedString("BtnRename"));
  btnRename_->setBackgroundImage(imageNamed("barbtnbg.png"));
  btnRename_->setAutoresizingMask(kAutoresizingFlexibleTopMargin | kAutoresizingFlexibleLeftMargin);
  btnRename_->addAction(kControlEventTouchUpInside, [this](Control&) { btnRenameClick(); });
  root->addSubview(btnRename_);

  // The rename box.
  inputBox_ = makeEntryBox(w, [this] { btnInputDoneClick(); });
  root->addSubview(inputBox_.view);
  const std::pair<View*, const char*> outlets[] = {
      {customNavBar_.get(), "customNavBar"},
      {fileView_.get(), "fileView"},
      {fileImage_.get(), "fileImage"},
      {fileName_.get(), "fileName"},
      {fileInfo_.get(), "fileInfo"},
      {videoInfo2_.get(), "videoInfo2"},
      {videoInfo_.get(), "videoInfo"},
      {audioInfo2_.get(), "audioInfo2"},
      {audioInfo_.get(), "audioInfo"},
      {subtitleView_.get(), "subtitleView"},
      {setSubtitle_.get(), "setSubtitle"},
      {subtitle_.get(), "subtitle"},
      {btnEncoding_.get(), "btnEncoding"},
      {folderView_.get(), "folderView"},
      {folderImage_.get(), "folderImage"},
      {folderName_.get(), "folderName"},
      {folderInfo_.get(), "folderInfo"},
      {folderCreated2_.get(), "folderCreated2"},
      {folderCreated_.get(), "folderCreated"},
      {folderPath2_.get(), "folderPath2"},
      {folderPath_.get(), "folderPath"},
      {usePassword_.get(), "usePassword"},
      {password_.get(), "password"},
      {btnRename_.get(), "btnRename"},
  };
  // Each view gets an identifier equal to its field name.
  for (const auto& [outlet, id] : outlets) outlet->setIdentifier(id);
  // The values run to the panels' right edge, which follows the screen's width (made at the
  // portrait width, the screen may open or turn to landscape).
  for (View* value : std::initializer_list<View*>{fileName_.get(), fileInfo_.get(), videoInfo_.get(), audioInfo_.get(),
                                                  subtitleView_.get(), subtitle_.get(), folderName_.get(),
                                                  folderInfo_.get(), folderCreated_.get(), folderPath_.get()})
    value->setAutoresizingMask(kAutoresizingFlexibleWidth);
  setView(root);
}

void FileDetailViewController::viewDidLoad() {
  // The return item shows a custom view, which is kept here cast to a Button.
  btnReturn_ = setUpModalBar(*customNavBar_, navigationItem(), [this] { btnReturnClick(); });
  btnReturnOrigin_ = std::static_pointer_cast<Button>(btnReturn_->customView());

  encodings_.clear();
  // The picker's rows index this list in the encoding table's iteration order, and didSelectRow
  // maps a row back through it, so the list must stay as filled here.
  for (const auto& [name, number] : SharedFields::encodingDic()) encodings_.push_back(name);
  folderCreated2_->setText(localizedString("TxtCreated"));
  folderPath2_->setText(localizedString("TxtPath"));
  usePassword_->setText(localizedString("TxtUsePassword"));
  videoInfo2_->setText(localizedString("TxtVideoInfo"));
  audioInfo2_->setText(localizedString("TxtAudioInfo"));
  setSubtitle_->setText(localizedString("TxtSubtitle"));
  inputBox_.done->setTitle(localizedString("BtnDone"));
}

void FileDetailViewController::viewWillAppear(bool) { viewBg_->setImage(appBackgroundImage()); }

void FileDetailViewController::parseData() {
  // Asks for the view first so that loadView has made the labels before they are filled.
  view();
  // Without an item the panels keep whatever they showed before.
  if (!curMedia_) return;
  const MediaItem& m = *curMedia_;
  if (m.spItem() == MediaItem::kFolder) {
    folderView_->setHidden(false);
    fileView_->setHidden(true);
    folderName_->setText(platform::fs::printableEntryName(m.itemName()));
    folderImage_->setImage(imageNamed(m.itemImage()));
    syncPasswordSwitch();
    folderInfo_->setText(strformat("%s %s", countText(m.numberOfFiles(), "TxtFile", "TxtFiles").c_str(),
                                   countText(m.numberOfFolders(), "TxtFolder", "TxtFolders").c_str()));
    folderPath_->setText(detailPathLine(m.mediaPath()));
    // Must follow setting the path text, because the line's height is measured from that text.
    fitPathLine();
    folderCreated_->setText(dayText(m.modifiedDate()));
    return;
  }
  fileView_->setHidden(false);
  folderView_->setHidden(true);
  fileImage_->setImage(imageNamed(m.itemImage()));
  fileName_->setText(platform::fs::printableEntryName(m.itemName()));
  // The picture size is added to the file size only when the item has valid video.
  if (m.videoValid())
    fileInfo_->setText(strformat("%s  %dx%d", m.mediaSize().c_str(), m.width(), m.height()));
  else
    fileInfo_->setText(m.mediaSize());
  if (m.videoValid()) videoInfo_->setText(m.videoInfo());
  if (m.audioValid()) audioInfo_->setText(m.audioInfo());
  MediaFactory* factory = DataHelper::getMediaFactory();
  // The subtitle is looked up among the factory's subtitle files by the media path. Without a
  // factory there is no subtitle and its row stays hidden.
  const std::string subtitle_file = factory ? subtitleFileFor(factory->stFiles(), m.mediaPath()) : std::string();
  if (!subtitle_file.empty()) {
    subtitle_->setText(lastPathComponent(subtitle_file));
    subtitleView_->setHidden(false);
  } else {
    subtitleView_->setHidden(true);
  }
}

void FileDetailViewController::fitPathLine() {
  // The path's first line sits level with its caption; a second line runs below it.
  Rect path_frame = folderPath_->frame();
  // The height is the larger of the caption's height and the text's height measured in a box as
  // wide as the path and 40 high. Example: caption 20 and one measured line of 17 give 20; two
  // lines measuring 34 give 34.
  path_frame.size.height =
      std::max(folderPath2_->frame().height(),
               sizeWithFont(folderPath_->text(), folderPath_->font(), Size{path_frame.width(), 40}).height);
  folderPath_->setFrame(path_frame);
}

void FileDetailViewController::syncPasswordSwitch() {
  // With no item the switch shows off.
  const bool on = curMedia_ && curMedia_->hasSetPrivate();
  password_->setTag(on ? 1 : 0);
  password_->setBackgroundImage(imageNamed(on ? "son.png" : "soff.png"));
}

void FileDetailViewController::btnRenameClick() {
  if (!curMedia_) return;
  // A folder that has a password is not renamed; a message is shown instead.
  if (curMedia_->spItem() == MediaItem::kFolder && curMedia_->hasSetPrivate()) {
    showConfirmMessage(localizedString("TxtRemovePwd"));
    return;
  }
  // The box is pre-filled with the printable name, which btnInputDoneClick compares against to
  // detect an unchanged name.
  openEntryBox(inputBox_, localizedString("TxtNewName"), platform::fs::printableEntryName(curMedia_->itemName()),
               interfaceOrientation());
}

void FileDetailViewController::closeInputBox() { closeEntryBox(inputBox_, interfaceOrientation()); }

void FileDetailViewController::btnInputDoneClick() {
  // The box closes whatever the outcome of the rename.
  closeInputBox();
  if (!curMedia_) return;
  // A name that would take the entry out of its folder, or one already taken, is refused like
  // any failed rename: nothing changes. One holding control characters is refused with a message.
  const std::string old_path = curMedia_->mediaPath();
  const std::string name = inputBox_.field->text();
  // The box offers the name as shown ("?" for what it hides): left so, it renames nothing.
  if (name == platform::fs::printableEntryName(curMedia_->itemName())) return;
  if (const std::string refusal = entryNameRefusal(name); !refusal.empty()) {
    showConfirmMessage(refusal);
    return;
  }
  // The new name stays in the old folder. Example: old path "/docs/a.mp4" and name "b.mp4" give
  // "/docs/b.mp4".
  const std::string new_path = appendingPathComponent(deletingLastPathComponent(old_path), name);
  MediaFactory* factory = DataHelper::getMediaFactory();
  // The item takes the new path and name only when the factory reports a successful rename. The
  // directory refresh and the redisplay run either way, so a refused rename shows the old name
  // again.
  if (factory && factory->renameItem(old_path, name)) {
    curMedia_->setMediaPath(new_path);
    curMedia_->setItemName(lastPathComponent(new_path));
  }
  DataHelper::refreshCurrentDirectory();
  parseData();
}

void FileDetailViewController::btnReturnClick() {
  closeInputBox();
  if (parentDel_) parentDel_->moveFinished();
}

void FileDetailViewController::didRotateFromInterfaceOrientation(InterfaceOrientation) {
  placeEntryBox(inputBox_, interfaceOrientation());
  fitPathLine();  // wider or narrower, the path wraps elsewhere
  // The sheet is only re-placed while it is showing; updateEncoding places it each time it opens.
  if (actionSheet_ && actionSheet_->isVisible()) placeEncodingSheet();
}

void FileDetailViewController::placeEncodingSheet() {
  // In landscape the screen is far lower than the sheet: the sheet takes the screen's height so
  // that its title and Close stay on it, and the picker shortens with it. In portrait it keeps
  // its full height.
  Rect bounds = kSheetBounds;
  // Example: in landscape with a view 320 high, the sheet becomes 320x320 and the flexible-height
  // picker loses 165 of its height (485 minus 320).
  if (isLandscape(interfaceOrientation()))
    bounds.size.height = std::min(kSheetBounds.height(), view().bounds().height());
  actionSheet_->setBounds(bounds);
}

void FileDetailViewController::updateEncoding() {
  // The sheet, its picker and its Close control are made once and reused on every later opening.
  if (!actionSheet_) {
    actionSheet_ = std::make_shared<ActionSheet>("Select Encoding", nullptr, "", "");
    // At its full size before the picker goes in, so that the picker keeps its frame in it.
    actionSheet_->setBounds(kSheetBounds);
    listPicker_ = std::make_shared<PickerView>(kPickerFrame);
    listPicker_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    listPicker_->setShowsSelectionIndicator(true);
    listPicker_->setDataSource(this);
    listPicker_->setDelegate(this);
    actionSheet_->addSubview(listPicker_);
    closeControl_ = std::make_shared<SegmentedControl>(std::vector<std::string>{"Close"});
    closeControl_->setMomentary(true);
    closeControl_->setFrame(kCloseFrame);
    closeControl_->setAutoresizingMask(kAutoresizingFlexibleLeftMargin);  // at the right end of the bar
    closeControl_->setControlStyle(SegmentedControlStyle::Bar);
    closeControl_->setTintColor(Color::black());
    closeControl_->addAction(kControlEventValueChanged, [this](Control&) {
      // Close is a momentary segment, so every tap fires a value change and dismisses the sheet.
      if (actionSheet_) actionSheet_->dismissWithClickedButtonIndex(0, true);
    });
    actionSheet_->addSubview(closeControl_);
  }
  actionSheet_->showInView(&view());
  // Placed after it is shown, so the landscape height replaces the full bounds it was made with.
  placeEncodingSheet();
}

int FileDetailViewController::numberOfRowsInComponent(PickerView&, int) { return static_cast<int>(encodings_.size()); }

std::string FileDetailViewController::titleForRow(PickerView&, int row, int) {
  return row >= 0 && row < static_cast<int>(encodings_.size()) ? encodings_[row] : std::string();
}

void FileDetailViewController::didSelectRow(PickerView&, int row, int) {
  // Rows outside the list are ignored. A valid row sets the item's encoding at once and passes the
  // item to the parent; the sheet stays open.
  if (!curMedia_ || row < 0 || row >= static_cast<int>(encodings_.size())) return;
  curMedia_->setEncoding(encodings_[row]);
  if (parentDel_) parentDel_->updateMediaItem(curMedia_);
}

void FileDetailViewController::SwitchChangeClick(Button& sender) {
  if (&sender != password_.get() || !curMedia_) return;
  // A nonzero tag means the folder has a password, so a tap asks for it in order to remove it;
  // otherwise a tap starts setting a new one.
  if (sender.tag() != 0) {
    if (!removePasswordAlert_) {
      // The blank message lines make room in the alert for the text field added at
      // kRemovalFieldFrame.
      removePasswordAlert_ =
          std::make_shared<AlertView>(localizedString("TxtInputPassword1"), "\n\n", this, localizedString("MenuCancel"),
                                      std::vector<std::string>{localizedString("BtnOK")});
      textField2_ = std::make_shared<TextField>(kRemovalFieldFrame);
      textField2_->setBackgroundColor(Color::whiteColor());
      removePasswordAlert_->addSubview(textField2_);
    }
    // The field is cleared each time so a password typed earlier is not shown again.
    textField2_->setText("");
    removePasswordAlert_->show();
    textField2_->becomeFirstResponder();
    return;
  }
  // curTime_ counts the entries: 1 for the first, 2 for the confirmation. prePassword_ holds the
  // first entry between the two.
  curTime_ = 1;
  prePassword_.clear();
  showEntryPrompt(localizedString("TxtInputPassword1"));
}

void FileDetailViewController::showEntryPrompt(const std::string& title) {
  // The previous prompt is dropped before a new one is made, so only one entry prompt is current
  // at a time.
  dropEntryPrompt();
  passwordAlert_ = std::make_shared<AlertView>(title, "\n\n", this, localizedString("MenuCancel"),
                                               std::vector<std::string>{localizedString("BtnOK")});
  passwordAlert_->setAlertViewStyle(AlertViewStyle::PlainTextInput);
  if (TextField* field = passwordAlert_->textFieldAtIndex(0)) field->setText("");
  passwordAlert_->show();
}

void FileDetailViewController::dropEntryPrompt() {
  // The dropped alert is moved to droppedAlert_ rather than destroyed. This keeps it alive until
  // the next drop, including while its own button handler is still running.
  if (passwordAlert_) droppedAlert_ = std::move(passwordAlert_);
}

void FileDetailViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  // Index 1 is OK, the button after Cancel. The password is removed only when one is stored and
  // the typed text equals it.
  if (curMedia_ && &alert == removePasswordAlert_.get() && index == 1) {
    const auto current = curMedia_->getPassword();
    if (current && textField2_->text() == *current)
      curMedia_->removePassword();
    else
      showConfirmMessage(localizedString("TxtWrongPassword"));
  } else if (curMedia_ && &alert == passwordAlert_.get() && index == 1) {
    TextField* field = alert.textFieldAtIndex(0);
    const std::string typed = field ? field->text() : std::string();
    if (curTime_ == 1 && typed.empty()) {
      // An empty password would protect nothing.
      showConfirmMessage(localizedString("TxtPasswordEmpty"));
    } else if (curTime_ == 1) {
      prePassword_ = typed;
      // The first entry is kept, and the confirmation prompt is shown after kSecondPromptDelay_ms
      // with curTime_ set to 2.
      performAfter(weakSelf(), kSecondPromptDelay_ms, [this] {
        curTime_ = 2;
        showEntryPrompt(localizedString("TxtInputPassword2"));
      });
    } else if (typed == prePassword_) {
      curMedia_->setPassword(typed);
    } else {
      showConfirmMessage(localizedString("TxtPasswordNotMatch"));
    }
  }
  // Runs after any button, Cancel included, so the switch always shows whether the item now has a
  // password; the answered prompt is then dropped.
  syncPasswordSwitch();
  dropEntryPrompt();
}

void FileDetailViewController::showConfirmMessage(const std::string& message) {
  // The confirmation alert is made once and only its message changes on each later call.
  if (!confirmAlert_) confirmAlert_ = std::make_shared<AlertView>("", message, this, localizedString("BtnOK"));
  confirmAlert_->setMessage(message);
  confirmAlert_->show();
}

}  // namespace velk
