/*
 * Keeps the file list in step with the media library. The list registers as the library's update
 * receiver, and each update rebuilds the library's used-items collection with folders first and
 * points the rows at it. A tap either lists a folder, going through the password prompt when the
 * folder is protected, or passes a file to the play delegate and records its row so that
 * playNextVideo can continue from it. The last tapped row is also kept process-wide. A swipe
 * deletion removes the entry from disk before it removes the row and its selection flag.
 */
#include "library/video_list_view_controller.h"

#include "app/app_config.h"
#include "app/app_hub.h"
#include "app/data_helper.h"
#include "library/media_item.h"
#include "library/screen_parts.h"
#include "platform/core/path_util.h"
#include "platform/fs/file_manager.h"
#include "platform/ui/string_table.h"
#include "platform/ui/text_field.h"

namespace velk {

using namespace platform::ui;

namespace {
// Shared by every file list instance.
int g_pre_index = 0;
constexpr int kSubtitleFileType = 9;
}  // namespace

int VideoListViewController_IP::preIndex() { return g_pre_index; }

// Example: "/videos/a" loses its last component to give "/videos", and the last component of that
// is "videos".
std::string backTextForListedFolder(const std::string& current_path) {
  if (current_path == "/") return localizedString("BtnBack");
  return lastPathComponent(deletingLastPathComponent(current_path));
}

// Clears the receiver only while it is still this list, so a list registered later keeps getting
// its updates.
VideoListViewController_IP::~VideoListViewController_IP() {
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (factory && factory->mfDel() == this) factory->setMfDel(nullptr);
}

// The fresh JItemList is needed because MediaDataUpdated clears listItems_ first, even when there
// is no library to fill it.
void VideoListViewController_IP::initData() {
  if (MediaFactory* factory = DataHelper::getMediaFactory()) factory->setMfDel(this);
  listItems_ = std::make_shared<JItemList>();
  MediaDataUpdated();
  cellHeight_ = kCellHeight;
}

void VideoListViewController_IP::MediaDataUpdated() {
  listItems_->clear();
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (factory) {
    // The records to save are those listed here, folders first. The collection is emptied
    // first: a list made after another one filled it, without a scan between, would otherwise
    // list every entry twice.
    JItemList& used = *factory->usedMediaItems();
    used.clear();
    // folders counts the folders placed so far, and each new folder is inserted at that index.
    // Example: the library order file A, folder F, file B, folder G gives F, G, A, B.
    size_t folders = 0;
    for (const auto& item : factory->mediaItems()) {
      if (item->spItem() == MediaItem::kFolder)
        used.insert(used.begin() + static_cast<std::ptrdiff_t>(folders++), item);
      else
        used.push_back(item);
    }
    // listItems_ now shares the library's collection, so later clears and row erasures here also
    // change what the library saves.
    listItems_ = factory->usedMediaItems();
  }
  reloadData();
  // The browser gets the back text and the loading stop only after the table has been reloaded.
  if (parentDel_) {
    parentDel_->updateBackBtnText(backTextForListedFolder(MediaFactory::currentPath()));
    parentDel_->stopLoading();
  }
}

void VideoListViewController_IP::reloadMediaDataWithDirectory(const std::optional<std::string>& directory) {
  listItems_->clear();
  // The rows are emptied before the hub refresh, and this list takes back the library's update
  // receiver in case another list holds it.
  if (AppHub* hub = AppConfig::getCurrentInstance()) hub->refreshMediaDataWithDirectory(directory);
  if (MediaFactory* factory = DataHelper::getMediaFactory()) factory->setMfDel(this);
  tableView().reloadData();
}

void VideoListViewController_IP::listDidSelectAtIndex(int row) {
  // Recorded before the item check, so even a row that is not a media item updates the shared
  // index.
  g_pre_index = row;
  auto item = std::dynamic_pointer_cast<MediaItem>(itemAt(row));
  if (!item) return;
  curItem_ = item;
  if (item->spItem() == MediaItem::kFolder) {
    if (item->hasSetPrivate()) {
      // Marks the password alert's answer as opening curItem_; the folder is then listed only from
      // alertViewClickedButtonAtIndex.
      isEnter_ = true;
      showPasswordPrompt(localizedString("TxtInputPassword1"));
      return;
    }
    reloadMediaDataWithDirectory(item->mediaPath());
    // Scrolls to the tapped row's number only if the new folder has that many rows. For example,
    // tapping row 7 and entering a folder of 5 rows leaves the scroll where it is.
    if (g_pre_index < numberOfRows(tableView(), 0))
      tableView().scrollToRow(IndexPath{0, g_pre_index}, ScrollPosition::Top, false);
    return;
  }
  // Files of size zero are ignored, and the row becomes playNextVideo's starting point only when
  // it is played.
  if (item->fileSize() > 0) {
    curPlayIndex_ = row;
    if (videoControllerDelegate_) videoControllerDelegate_->startPlayMedia(item);
  }
}

void VideoListViewController_IP::showPasswordPrompt(const std::string& title) {
  // Made once and reused; each showing gets the new title and a cleared field.
  if (!passwordAlert_) {
    passwordAlert_ = std::make_shared<AlertView>(title, "\n\n", this, localizedString("MenuCancel"),
                                                 std::vector<std::string>{localizedString("BtnOK")});
    passwordAlert_->setAlertViewStyle(AlertViewStyle::PlainTextInput);
  }
  passwordAlert_->setTitle(title);
  if (TextField* field = passwordAlert_->textFieldAtIndex(0)) field->setText("");
  passwordAlert_->show();  // gives the field the keyboard
}

void VideoListViewController_IP::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  // Acts only on button index 1 of the password alert while a folder tap is pending.
  if (&alert != passwordAlert_.get() || index != 1 || !isEnter_ || !curItem_) return;
  TextField* field = alert.textFieldAtIndex(0);
  const std::string typed = field ? field->text() : std::string();
  const auto password = curItem_->getPassword();
  // A folder without a stored password never opens, whatever is typed.
  if (password && typed == *password) {
    reloadMediaDataWithDirectory(curItem_->mediaPath());
    if (parentDel_)
      parentDel_->updateBackBtnText(lastPathComponent(deletingLastPathComponent(MediaFactory::currentPath())));
  } else {
    showConfirmMessage(localizedString("TxtWrongPassword"));
  }
}

void VideoListViewController_IP::playNextVideo() {
  // The search is bounded by the rows listed now: the row played last may lie past the end of
  // a folder listed since.
  const int rows = listItems_ ? static_cast<int>(listItems_->size()) : 0;
  auto playable = [&](int row) {
    auto item = std::dynamic_pointer_cast<MediaItem>(itemAt(row));
    return item && item->spItem() == MediaItem::kFile && item->fileType() != kSubtitleFileType;
  };
  // Searches from the row after curPlayIndex_ to the end, then from row 0 up to, but not
  // including, curPlayIndex_. Example: with 6 rows, curPlayIndex_ 4 and only rows 1 and 4
  // playable, row 5 fails and row 1 is chosen.
  int chosen = -1;
  for (int row = curPlayIndex_ + 1; row < rows && chosen < 0; ++row)
    if (playable(row)) chosen = row;
  if (chosen < 0 && curPlayIndex_ >= 1)
    for (int row = 0; row < std::min(curPlayIndex_, rows) && chosen < 0; ++row)
      if (playable(row)) chosen = row;
  // When no other row is playable, nothing plays and curPlayIndex_ stays the same.
  if (chosen < 0) return;
  curPlayIndex_ = chosen;
  if (videoControllerDelegate_)
    videoControllerDelegate_->startPlayMedia(std::dynamic_pointer_cast<MediaItem>(itemAt(chosen)));
}

void VideoListViewController_IP::togglePrivate(Button& sender) {
  const auto row = rowFromButtonTitle(sender);
  auto item = row ? std::dynamic_pointer_cast<MediaItem>(itemAt(*row)) : nullptr;
  // Nothing happens when the button maps to no row or to a row that is not a media item.
  if (!item) return;
  curItem_ = item;
  if (parentDel_) parentDel_->showDetailForItem(item);
}

void VideoListViewController_IP::commitEditingStyle(TableView& table, CellEditingStyle style, const IndexPath& ip) {
  if (style != CellEditingStyle::Delete) return;
  auto item = std::dynamic_pointer_cast<MediaItem>(itemAt(ip.row));
  // Rows that are neither a file nor a folder are never deleted; the table simply leaves edit
  // mode.
  if (!item || (item->spItem() != MediaItem::kFile && item->spItem() != MediaItem::kFolder)) {
    table.setEditing(false);
    return;
  }
  // A protected folder must have its password removed before it can be deleted.
  if (item->spItem() == MediaItem::kFolder && item->hasSetPrivate()) {
    showConfirmMessage(localizedString("TxtRemovePwd"));
    return;
  }
  if (!removeItemFromDisk(item->mediaPath())) {
    table.setEditing(false, true);  // still on disk: the row and its record stay
    return;
  }
  // The row and its selection flag are removed together so that selectedArray keeps one flag per
  // row; the flag is erased only if the array reaches that row.
  listItems_->erase(listItems_->begin() + ip.row);
  std::vector<bool> flags = selectedArray();
  if (ip.row < static_cast<int>(flags.size())) flags.erase(flags.begin() + ip.row);
  setSelectedArray(std::move(flags));
  table.deleteRows({ip}, RowAnimation::Right);
  table.setEditing(false, true);
}

void VideoListViewController_IP::showConfirmMessage(const std::string& message) {
  if (!confirmAlert_) confirmAlert_ = std::make_shared<AlertView>("", message, this, localizedString("BtnOK"));
  confirmAlert_->setMessage(message);
  confirmAlert_->show();
}

void VideoListViewController_IP::doPosition() {
  View& v = view();
  // The size is kept, and only the origin moves.
  v.setFrame(Rect(Point{0, 0}, v.frame().size));
}

bool VideoListViewController_IP::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) {
  // Repositions the view on every orientation query and allows any orientation.
  doPosition();
  return true;
}

}  // namespace velk
