// The browser and its file list driven like a person on the fixture tree of browser_scene.h.
#include <gtest/gtest.h>

#include "library/folder_list_view_controller.h"
#include "library/j_list_view_cell.h"
#include "library/media_factory.h"
#include "library/screen_parts.h"
#include "library/video_list_view_controller.h"
#include "platform/defaults/user_defaults.h"
#include "platform/device/device.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "library/browser_scene.h"

namespace velk {
namespace {

using namespace platform::ui;
using test::alertText;
using test::BrowserScene;
using test::kHome;
using Names = std::vector<std::string>;

// Folders come first and then files, each group in name order. The back button shows the last part
// of the parent's path ("mobile" for /var/mobile/Media), and the title is the last part of the
// listed folder's path.
TEST(Browser, ListsTheMediaHomeFoldersFirstAndOpensFolders) {
  BrowserScene s;
  EXPECT_EQ(s.rows(), (Names{"Movies", "Private", "clip.mp4", "notes.txt", "song.mp3", "zero.mkv"})) << s.h.describe();
  EXPECT_EQ(s.backTitle(), "mobile");  // the name of the listed folder's parent
  EXPECT_EQ(s.browser->navItem().title(), "Media");

  // Opening a folder sets MediaFactory's current path and lists it again. Deep is a folder, so it
  // comes first; a.srt is listed among the files.
  ASSERT_TRUE(s.tapRow("Movies"));
  EXPECT_EQ(MediaFactory::currentPath(), kHome + "/Movies");
  EXPECT_EQ(s.rows(), (Names{"Deep", "a.mp4", "a.srt", "b.avi"}));
  EXPECT_EQ(s.backTitle(), "Media");
  EXPECT_EQ(s.browser->navItem().title(), "Movies");
  EXPECT_TRUE(s.player->started.empty());

  // Back with a folder name as title lists the parent.
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));
  // Movies is row 0 again, so the parent was listed again.
  EXPECT_EQ(MediaFactory::currentPath(), kHome);
  EXPECT_EQ(s.rowOf("Movies"), 0);
}


// Swipes across a row and taps its Delete button, as a finger does.
bool swipeDelete(BrowserScene& s, const std::string& name) {
  // Returns false when the name is not listed, no cell is on screen, the swipe fails or no Delete
  // button appears. Otherwise it returns the result of the tap.
  const int row = s.rowOf(name);
  if (row < 0) return false;
  TableViewCell* cell = s.h.cellAt(s.table(), IndexPath{0, row});
  if (!cell || !s.table().swipeRow(IndexPath{0, row}) || !cell->deleteConfirmationButton()) return false;
  return s.h.tap(*cell->deleteConfirmationButton());
}

TEST(Browser, ProtectedFolderOpensOnlyWithItsPassword) {
  BrowserScene s;
  ASSERT_TRUE(s.tapRow("Private"));
  AlertView* prompt = s.h.topAlert();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->title(), "TxtInputPassword1");
  EXPECT_EQ(prompt->buttonTitleAtIndex(0), "MenuCancel");
  EXPECT_EQ(prompt->buttonTitleAtIndex(1), "BtnOK");

  // Wrong: a message, and the list stays.
  ASSERT_TRUE(s.h.type("0000"));
  // Button 1 is OK. A wrong password brings an alert with an empty title, and its button 0
  // dismisses it without changing the folder.
  ASSERT_TRUE(s.h.tapAlertButton(1));
  EXPECT_EQ(alertText(s.h.topAlert()), "|TxtWrongPassword");
  ASSERT_TRUE(s.h.tapAlertButton(0));
  EXPECT_EQ(MediaFactory::currentPath(), kHome);

  // Cancelled: nothing, even with the right password typed.
  ASSERT_TRUE(s.tapRow("Private"));
  // Cancel is button 0, and it ignores the typed text.
  ASSERT_TRUE(s.h.type("1234"));
  ASSERT_TRUE(s.h.tapAlertButton(0));
  EXPECT_EQ(s.h.topAlert(), nullptr);
  EXPECT_EQ(MediaFactory::currentPath(), kHome);

  // Right: the folder opens; the prompt's field was emptied for this entry.
  ASSERT_TRUE(s.tapRow("Private"));
  ASSERT_TRUE(s.h.type("1234"));
  ASSERT_TRUE(s.h.tapAlertButton(1));
  EXPECT_EQ(MediaFactory::currentPath(), kHome + "/Private");
  // Inside Private the folder Inner comes before secret.mp4, since folders are listed first.
  EXPECT_EQ(s.rows(), (Names{"Inner", "secret.mp4"}));
  EXPECT_EQ(s.backTitle(), "Media");
}

// F100 to F112 sort before Movies and Private ('F' < 'M'), so they take rows 0 to 12 and F112 is
// row 12. The refresh is needed because these folders were made after the first scan.
TEST(Browser, AFolderOpensScrolledToTheRowItWasTappedAt) {
  BrowserScene s;
  for (int i = 0; i < 13; ++i) s.folder(kHome + "/F" + std::to_string(100 + i));
  for (int i = 0; i < 20; ++i) s.file(kHome + "/F112/v" + std::to_string(100 + i) + ".mp4", 10);
  s.file(kHome + "/F111/only.mp4", 10);
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnRefresh()));
  ASSERT_EQ(s.rowOf("F112"), 12);
  ASSERT_TRUE(s.tapRow("F112"));
  // The tapped row, 12, is kept as preIndex. The 20-row listing of F112 is then scrolled so that
  // its row 12 starts at the top.
  EXPECT_EQ(VideoListViewController_IP::preIndex(), 12);
  EXPECT_EQ(s.table().contentOffset().y, s.table().rectForRow(IndexPath{0, 12}).y());
  // A folder of 12 rows or fewer opens at its top.
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));
  ASSERT_TRUE(s.tapRow("F111"));
  EXPECT_EQ(s.table().contentOffset().y, 0);
}

// With these files, the expected orders work out as follows: sort 1 is ascending size (0, 50,
// 1500, 5000), sort 2 is ascending extension (mkv, mp3, mp4, txt), sort 3 is ascending
// modification time (100 to 400), and sort 0 is by name.
TEST(Browser, SortsFourWays) {
  BrowserScene s;
  test::setMtime(s.host(kHome + "/clip.mp4"), 400);
  test::setMtime(s.host(kHome + "/notes.txt"), 300);
  test::setMtime(s.host(kHome + "/song.mp3"), 200);
  test::setMtime(s.host(kHome + "/zero.mkv"), 100);
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnOrder()));
  EXPECT_TRUE(s.browser->showSort());
  EXPECT_GE(s.browser->sortView().frame().x(), 0);  // slid in
  const struct {
    int sort;
    Names files;
  } cases[] = {
      {1, {"zero.mkv", "notes.txt", "clip.mp4", "song.mp3"}},
      {2, {"zero.mkv", "song.mp3", "clip.mp4", "notes.txt"}},
      {3, {"zero.mkv", "song.mp3", "notes.txt", "clip.mp4"}},
      {0, {"clip.mp4", "notes.txt", "song.mp3", "zero.mkv"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(s.h.tap(s.browser->sortButton(c.sort))) << c.sort << s.h.describe();
    EXPECT_EQ(DataHelper::getSortType(), c.sort);
    Names files = s.rows();
    ASSERT_EQ(files.size(), 6u);
    // Under every sort, the two folders stay in rows 0 and 1, ahead of the files.
    EXPECT_EQ((Names{files[0], files[1]}), (Names{"Movies", "Private"})) << c.sort;
    EXPECT_EQ(Names(files.begin() + 2, files.end()), c.files) << c.sort;
    // Only the chosen sort button carries a background image.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(s.browser->sortButton(i).backgroundImageForState(kControlStateNormal) != nullptr, i == c.sort);
  }
  // A second tap on the order button closes the panel and moves it past the left edge.
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnOrder())) << s.h.describe();
  EXPECT_FALSE(s.browser->showSort());
  EXPECT_LT(s.browser->sortView().frame().x(), 0);
}

// A name is refused when it contains "..", contains "/", or is empty. For every name the box opens
// above the bottom edge (480) and goes back to y 480 after Done, accepted or not. Only "New" makes
// a folder.
TEST(Browser, MakesFoldersAndRefusesNamesThatLeaveTheListedFolder) {
  BrowserScene s;
  for (const std::string name : {"../Escaped", "a/b", "..", "", "New"}) {
    ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnNewFolder())) << name;
    EXPECT_FALSE(s.browser->inputView().isHidden());
    EXPECT_LT(s.browser->inputView().frame().y(), 480);
    ASSERT_TRUE(s.h.type(name));
    ASSERT_TRUE(s.h.tap(s.browser->btnDone()));
    EXPECT_TRUE(s.browser->inputView().isHidden());
    EXPECT_EQ(s.browser->inputView().frame().y(), 480);
  }
  EXPECT_TRUE(s.exists(kHome + "/New"));
  EXPECT_GE(s.rowOf("New"), 0);
  // "../Escaped" would have ended up as a sibling of the media home.
  EXPECT_FALSE(s.exists("/var/mobile/Escaped"));
  EXPECT_FALSE(s.exists(kHome + "/a"));
  // The folder tree was rebuilt for the picker.
  bool in_tree = false;
  // folderItems is the tree the move picker shows. The new folder appears in it without a refresh.
  for (const auto& f : s.hub.factory.folderItems()) in_tree = in_tree || f->mediaPath() == kHome + "/New";
  EXPECT_TRUE(in_tree);
}

// A folder name holding a control character (C0, DEL, C1, a line or paragraph separator, a
// direction override or isolate) makes nothing and says why.
TEST(Browser, NewFolderRefusesControlCharactersSayingWhy) {
  // Each character goes in the middle of "New…Folder". The box closes, an alert with an empty
  // title explains the refusal, and its button 0 dismisses it.
  BrowserScene s;
  for (const std::string c : {"\t", "\n", "\r", "\x1b", "\x01", "\x7f", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xae",
                              "\xe2\x81\xa7"}) {
    SCOPED_TRACE(::testing::PrintToString(c));
    ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnNewFolder()));
    ASSERT_TRUE(s.h.type("New" + c + "Folder"));
    ASSERT_TRUE(s.h.tap(s.browser->btnDone()));
    EXPECT_TRUE(s.browser->inputView().isHidden());
    EXPECT_EQ(alertText(s.h.topAlert()), "|TxtNameControlChars");
    ASSERT_TRUE(s.h.tapAlertButton(0));
    EXPECT_FALSE(s.exists(kHome + "/New" + c + "Folder"));
  }
}

// Names holding control characters, direction overrides or bytes that are not UTF-8 show in their
// rows with "?" in their place: none shows cut at a line break or reordered.
TEST(Browser, RowsShowEveryCharacterOfANameInItsPlace) {
  // Each pair holds the name on disk and the text its row label shows. The last name is valid
  // UTF-8 with é and a right-to-left script, and it shows unchanged.
  BrowserScene s;
  const std::pair<std::string, std::string> names[] = {
      {"a\nb.mp4", "a?b.mp4"},
      {"rlo-\xe2\x80\xaegpm.exe", "rlo-?gpm.exe"},
      {"caf\xe9.mp4", "caf?.mp4"},
      {"Odd\xc2\x85" "Folder", "Odd?Folder"},
      {"Caf\xc3\xa9 \xd7\xa9\xd7\x9c.mp4", "Caf\xc3\xa9 \xd7\xa9\xd7\x9c.mp4"},
  };
  for (const auto& [raw, shown] : names) s.file(kHome + "/" + raw, 1);
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnRefresh()));
  for (const auto& [raw, shown] : names) {
    // rowOf matches the raw name, so the item keeps the bytes from disk while only the label
    // replaces characters.
    const int row = s.rowOf(raw);
    ASSERT_GE(row, 0) << shown;
    TableViewCell* cell = s.h.cellAt(s.table(), IndexPath{0, row});
    ASSERT_NE(cell, nullptr) << shown;
    auto* label = static_cast<Label*>(cell->contentView().viewWithTag(JListViewCell::kTagName));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), shown);
  }
}

// Each y is the screen height minus 216 or 162, 30 and 96, and on a pad 100 more; pad landscape
// takes 145 more still. That gives 138 and 32 on a phone, and 582 and 235 on a pad. With the box
// hidden, every case gives 480.
TEST(EntryBox, SitsAboveTheKeyboardOfTheDeviceAndOrientation) {
  const struct {
    platform::device::DeviceKind kind;
    InterfaceOrientation o;
    float y;
  } cases[] = {
      {platform::device::DeviceKind::Phone, kOrientationPortrait, 480 - (216 + 30 + 96)},
      {platform::device::DeviceKind::Phone, kOrientationLandscapeLeft, 320 - (162 + 30 + 96)},
      {platform::device::DeviceKind::Pad, kOrientationPortraitUpsideDown, 1024 - (216 + 30 + 96) - 100},
      {platform::device::DeviceKind::Pad, kOrientationLandscapeRight, 768 - (162 + 30 + 96) - 100 - 145},
  };
  for (const auto& c : cases) {
    // The harness is built for the device kind of each case, and inputBoxY reads that kind.
    testing::UiHarness h(c.kind);
    EXPECT_EQ(inputBoxY(true, c.o, c.o), c.y) << static_cast<int>(c.kind) << " " << c.o;
    EXPECT_EQ(inputBoxY(false, c.o, c.o), 480);
  }
}

TEST(Browser, MovesMarkedItemsWithTheirPasswords) {
  BrowserScene s;
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  ASSERT_TRUE(s.list().checkMode());
  s.mark({"clip.mp4", "Private"});
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnMove()));
  FolderListViewController* picker = s.browser->folderListViewController();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(s.h.top(), picker) << s.h.describe();
  // The paths come in row order (Private is row 1, clip.mp4 is row 2), not in the order they were
  // marked.
  EXPECT_EQ(picker->filesToMove(), (Names{kHome + "/Private", kHome + "/clip.mp4"}));
  // The tree: the home, then each folder followed by its own folders.
  std::vector<std::pair<std::string, int>> tree;
  for (const auto& f : picker->folderList()) tree.emplace_back(f->itemName(), f->indexLevel());
  // The tree is depth first. indexLevel is the depth below the home, which is 0.
  EXPECT_EQ(tree, (std::vector<std::pair<std::string, int>>{
                      {"Media", 0}, {"Movies", 1}, {"Deep", 2}, {"Private", 1}, {"Inner", 2}}));
  ASSERT_TRUE(s.h.tapRow(picker->folderTable(), IndexPath{0, 1}));  // Movies

  EXPECT_NE(s.h.top(), picker);
  EXPECT_TRUE(s.exists(kHome + "/Movies/clip.mp4"));
  EXPECT_TRUE(s.exists(kHome + "/Movies/Private/secret.mp4"));
  EXPECT_FALSE(s.exists(kHome + "/Private"));
  EXPECT_EQ(s.rows(), (Names{"Movies", "notes.txt", "song.mp3", "zero.mkv"}));
  // Passwords are looked up by path, so they move with the folder to its new path, and the old
  // path has none left.
  MediaItem moved, inner, old;
  moved.setMediaPath(kHome + "/Movies/Private");
  inner.setMediaPath(kHome + "/Movies/Private/Inner");
  old.setMediaPath(kHome + "/Private");
  EXPECT_EQ(moved.getPassword(), std::optional<std::string>("1234"));
  EXPECT_EQ(inner.getPassword(), std::optional<std::string>("9"));
  EXPECT_FALSE(old.hasSetPrivate());

  // A folder never goes into itself or below itself; the picker closes all the same.
  ASSERT_TRUE(s.list().checkMode() || (s.h.tapBarItem(*s.browser->btnEdit()), s.list().checkMode()));
  s.mark({"Movies"});
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnMove()));
  // Deep lies inside Movies. Moving Movies into it changes nothing on disk, yet the picker still
  // closes.
  const int deep = 2;
  ASSERT_EQ(picker->folderList()[deep]->itemName(), "Deep");
  ASSERT_TRUE(s.h.tapRow(picker->folderTable(), IndexPath{0, deep}));
  EXPECT_TRUE(s.exists(kHome + "/Movies/Deep"));
  EXPECT_FALSE(s.exists(kHome + "/Movies/Deep/Movies"));
  EXPECT_NE(s.h.top(), picker);
}

TEST(Browser, MoveWithNothingMarkedOpensNoPicker) {
  BrowserScene s;
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnMove()));
  EXPECT_EQ(s.browser->folderListViewController(), nullptr);
  // With nothing marked, Delete shows no action sheet.
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnDelete()));
  EXPECT_EQ(s.h.topSheet(), nullptr);
}

TEST(Browser, DeletesMarkedItemsButNeverAProtectedFolder) {
  BrowserScene s;
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  // One protected folder among the marks blocks the whole delete. An alert shows instead of the
  // sheet, and even notes.txt stays.
  s.mark({"Private", "notes.txt"});
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnDelete()));
  EXPECT_EQ(s.h.topSheet(), nullptr);
  EXPECT_EQ(alertText(s.h.topAlert()), "|TxtRemovePwd");
  ASSERT_TRUE(s.h.tapAlertButton(0));
  EXPECT_TRUE(s.exists(kHome + "/Private"));
  EXPECT_TRUE(s.exists(kHome + "/notes.txt"));

  s.mark({"Private", "Movies"});  // Private unmarked again, Movies marked
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnDelete()));
  // Button 0 deletes and button 1 cancels. After the delete, the marks are cleared.
  ActionSheet* sheet = s.h.topSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "MenuDelete");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "MenuCancel");
  ASSERT_TRUE(s.h.tapSheetButton(1));  // cancel deletes nothing
  EXPECT_TRUE(s.exists(kHome + "/notes.txt"));
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnDelete()));
  ASSERT_TRUE(s.h.tapSheetButton(0));
  EXPECT_FALSE(s.exists(kHome + "/notes.txt"));
  EXPECT_FALSE(s.exists(kHome + "/Movies"));  // with everything in it
  EXPECT_EQ(s.rows(), (Names{"Private", "clip.mp4", "song.mp3", "zero.mkv"}));
  EXPECT_EQ(s.list().getSelectedMediaItem().size(), 0u);
}

TEST(Browser, ADeletedFolderTakesThePasswordsOfItsFoldersAlong) {
  BrowserScene s;
  // The password is set through a MediaItem on a path below Movies, so deleting Movies has to
  // remove records it does not list itself.
  MediaItem deep;
  deep.setMediaPath(kHome + "/Movies/Deep");
  deep.setPassword("d");
  ASSERT_TRUE(swipeDelete(s, "Movies"));
  EXPECT_FALSE(s.exists(kHome + "/Movies"));
  // A folder made again at that path is not protected by the old password.
  s.folder(kHome + "/Movies/Deep");
  EXPECT_FALSE(deep.hasSetPrivate());
  EXPECT_TRUE(deep.getPassword() == std::nullopt);
  // Other folders keep theirs.
  MediaItem other;
  other.setMediaPath(kHome + "/Private");
  EXPECT_TRUE(other.hasSetPrivate());
}

TEST(Browser, SwipeDeletesFilesAndRefusesProtectedFolders) {
  BrowserScene s;
  // A protected folder brings the alert and is kept. Its row, 1, still shows the delete
  // confirmation afterwards.
  ASSERT_TRUE(swipeDelete(s, "Private"));
  EXPECT_EQ(alertText(s.h.topAlert()), "|TxtRemovePwd");
  ASSERT_TRUE(s.h.tapAlertButton(0));
  EXPECT_TRUE(s.exists(kHome + "/Private"));
  EXPECT_EQ(s.table().rowShowingDeleteConfirmation(), (std::optional<IndexPath>(IndexPath{0, 1})));

  ASSERT_TRUE(swipeDelete(s, "song.mp3"));
  EXPECT_FALSE(s.exists(kHome + "/song.mp3"));
  EXPECT_EQ(s.rowOf("song.mp3"), -1);
  // Six rows drop to five, and the table leaves editing after the delete.
  EXPECT_EQ(s.table().numberOfRows(0), 5);
  EXPECT_FALSE(s.table().isEditing());
}

TEST(Browser, ADeleteThatFailsOnDiskKeepsTheRowAndTheRecord) {
  BrowserScene s;
  std::function<void()> undo;
  // The test is skipped when neither the immutable flag nor a read-only folder can be applied.
  if (!test::makeUndeletable(s.host(kHome + "/notes.txt"), &undo)) GTEST_SKIP() << "cannot make a file undeletable here";
  // The record is taken before the delete so that identity can be compared later in the saved
  // items.
  auto record = s.list().itemAt(s.rowOf("notes.txt"));
  ASSERT_TRUE(swipeDelete(s, "notes.txt"));
  EXPECT_TRUE(s.exists(kHome + "/notes.txt"));
  EXPECT_GE(s.rowOf("notes.txt"), 0);

  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  s.mark({"notes.txt", "song.mp3"});
  // In a batch delete, one failing file does not stop the others: song.mp3 goes, and notes.txt
  // keeps its row.
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnDelete()));
  ASSERT_TRUE(s.h.tapSheetButton(0));
  undo();
  EXPECT_TRUE(s.exists(kHome + "/notes.txt"));
  EXPECT_FALSE(s.exists(kHome + "/song.mp3"));
  EXPECT_EQ(s.rows(), (Names{"Movies", "Private", "clip.mp4", "notes.txt", "zero.mkv"}));
  // The record stays among those saved.
  bool saved = false;
  for (const auto& item : *s.hub.factory.usedMediaItems()) saved = saved || item == record;
  EXPECT_TRUE(saved);
}

TEST(Browser, AddingTheSameFileToThePlaylistTwiceKeepsOneEntry) {
  BrowserScene s;
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  // Movies (row 0) and clip.mp4 (row 2) are added twice, and the playlist keeps two entries, not
  // four.
  s.mark({"clip.mp4", "Movies"});
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnAddToPlaylist()));
    ASSERT_NE(s.h.topSheet(), nullptr);
    EXPECT_EQ(s.h.topSheet()->buttonTitleAtIndex(0), "TxtAddToPlayList");
    ASSERT_TRUE(s.h.tapSheetButton(0));
  }
  ASSERT_EQ(s.browser->playList().size(), 2u);
  EXPECT_EQ(s.browser->playList()[0]->itemName(), "Movies");  // folders too, in row order
  EXPECT_EQ(s.browser->playList()[1]->itemName(), "clip.mp4");
  EXPECT_EQ(s.browser->tbPlaylist().numberOfRows(0), 2);
}

TEST(Browser, PlaysATappedFileAndEndsWithOrWithoutTheNext) {
  BrowserScene s;
  // A file of 0 bytes presents no player when tapped.
  ASSERT_TRUE(s.tapRow("zero.mkv"));  // an empty file plays nothing
  EXPECT_TRUE(s.player->started.empty());

  ASSERT_TRUE(s.tapRow("clip.mp4"));
  ASSERT_EQ(s.h.top(), s.player.get());
  EXPECT_EQ(s.player->delegate, s.browser.get());
  EXPECT_EQ(s.player->started, (Names{kHome + "/clip.mp4"}));

  // Closed by the user: saved, dismissed, nothing more, even with "consecutive" on.
  DataHelper::setUseConsecutive(true);
  // playEnded(false) stands for the user closing the player. The player is dismissed, refresh is
  // disabled, and a record file is written in the media home.
  s.browser->playEnded(false);
  EXPECT_NE(s.h.top(), s.player.get());
  EXPECT_EQ(s.player->started.size(), 1u);
  EXPECT_TRUE(s.browser->disableRefresh());
  EXPECT_TRUE(s.exists(kHome + "/record"));

  // Reached the end with "consecutive" on: the next playable file, skipping folders and
  // subtitle files, wrapping to the top after the last.
  ASSERT_TRUE(s.tapRow("song.mp3"));
  s.browser->playEnded(true);
  EXPECT_EQ(s.player->started.back(), kHome + "/zero.mkv");  // size 0 is not skipped here
  s.browser->playEnded(true);
  EXPECT_EQ(s.player->started.back(), kHome + "/clip.mp4");
  EXPECT_EQ(s.h.top(), s.player.get());

  // With "consecutive" off the end plays nothing more.
  DataHelper::setUseConsecutive(false);
  const size_t played = s.player->started.size();
  s.browser->playEnded(true);
  EXPECT_EQ(s.player->started.size(), played);
  // With "consecutive" off, the end also dismisses the player.
  EXPECT_NE(s.h.top(), s.player.get());
}

TEST(Browser, NextFileSearchSkipsSubtitlesAndStaysInsideAShorterFolder) {
  BrowserScene s;
  DataHelper::setUseConsecutive(true);
  // In Movies the rows are Deep (0), a.mp4 (1), a.srt (2) and b.avi (3).
  ASSERT_TRUE(s.tapRow("Movies"));
  ASSERT_TRUE(s.tapRow("a.mp4"));  // row 1; a.srt (row 2) is skipped
  s.browser->playEnded(true);
  EXPECT_EQ(s.player->started.back(), kHome + "/Movies/b.avi");
  s.browser->playEnded(false);

  // The row played last (3) lies past the end of an empty folder listed since.
  ASSERT_TRUE(s.tapRow("Deep"));
  ASSERT_EQ(s.table().numberOfRows(0), 0);
  const size_t played = s.player->started.size();
  // There is no row after 3 in an empty list, so nothing starts.
  s.list().playNextVideo();
  EXPECT_EQ(s.player->started.size(), played);
  // In a folder with one playable file, the search from a later row finds it above.
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));  // Movies
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));  // the home: 6 rows, row 3 is notes.txt
  // The search starts after row 3 (notes.txt) and reaches song.mp3 in row 4.
  s.list().playNextVideo();
  EXPECT_EQ(s.player->started.back(), kHome + "/song.mp3");
}

TEST(Browser, PlaylistChainsThenContinuesWithTheList) {
  BrowserScene s;
  DataHelper::setUseConsecutive(true);
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  // The entries are notes.txt, song.mp3 and zero.mkv, in row order.
  s.mark({"notes.txt", "song.mp3", "zero.mkv"});
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnAddToPlaylist()));
  ASSERT_TRUE(s.h.tapSheetButton(0));
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));  // leave check mode
  ASSERT_TRUE(s.tapRow("clip.mp4"));                   // the list's last tapped file
  s.browser->playEnded(false);

  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnPlaylist()));
  EXPECT_TRUE(s.browser->showPlaylist());
  // Tapping playlist row 0 starts notes.txt. Each end moves to the next entry, so two ends play
  // song.mp3 and then zero.mkv, which leaves the index at 2.
  ASSERT_TRUE(s.h.tapRow(s.browser->tbPlaylist(), IndexPath{0, 0}));
  EXPECT_EQ(s.browser->curPlaylistIndex(), 0);
  s.browser->playEnded(true);
  s.browser->playEnded(true);
  EXPECT_EQ(s.browser->curPlaylistIndex(), 2);
  // The list's clip.mp4 is row 2, so the next file in the list is notes.txt in row 3. That is why
  // notes.txt appears twice in the started paths.
  s.browser->playEnded(true);  // the playlist is done: the file after the list's clip.mp4
  EXPECT_EQ(s.player->started, (Names{kHome + "/clip.mp4", kHome + "/notes.txt", kHome + "/song.mp3",
                                      kHome + "/zero.mkv", kHome + "/notes.txt"}));

  // A playlist row's delete button removes that entry; the position is not adjusted.
  s.browser->playEnded(false);
  TableViewCell* cell = s.h.cellAt(s.browser->tbPlaylist(), IndexPath{0, 0});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(s.h.tap(*cell->contentView().viewWithTag(StartViewController_IP::kTagPlaylistDelete)));
  // Deleting an entry leaves two entries while the index stays at 2.
  EXPECT_EQ(s.browser->playList().size(), 2u);
  EXPECT_EQ(s.browser->curPlaylistIndex(), 2);
}

// The player asks whether an end goes on (a system-player film then closes instead of staying
// open at its end): while the playlist holds a later entry, or with "consecutive" on.
TEST(Browser, TellsThePlayerWhetherAnEndGoesOn) {
  BrowserScene s;
  DataHelper::setUseConsecutive(false);
  ASSERT_TRUE(s.tapRow("clip.mp4"));
  // With a single tapped file and no playlist, only "consecutive" decides the answer.
  EXPECT_FALSE(s.browser->playsOnAfterEnd());
  DataHelper::setUseConsecutive(true);
  EXPECT_TRUE(s.browser->playsOnAfterEnd());
  DataHelper::setUseConsecutive(false);
  s.browser->playEnded(false);

  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  s.mark({"clip.mp4", "song.mp3"});
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnAddToPlaylist()));
  ASSERT_TRUE(s.h.tapSheetButton(0));
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnPlaylist()));
  // The playlist holds clip.mp4 and song.mp3, and "consecutive" is off, so here only the playlist
  // position decides.
  ASSERT_TRUE(s.h.tapRow(s.browser->tbPlaylist(), IndexPath{0, 0}));
  EXPECT_TRUE(s.browser->playsOnAfterEnd());  // the second entry follows
  s.browser->playEnded(true);
  EXPECT_EQ(s.player->started.back(), kHome + "/song.mp3");
  EXPECT_FALSE(s.browser->playsOnAfterEnd());  // the last entry
}

TEST(Browser, AVanishedFileFallsBackToTheMediaHome) {
  BrowserScene s;
  ASSERT_TRUE(s.tapRow("Movies"));
  // The file is removed after it was listed, so the row stays but the path no longer exists.
  std::filesystem::remove(s.host(kHome + "/Movies/a.mp4"));
  ASSERT_TRUE(s.tapRow("a.mp4"));
  EXPECT_TRUE(s.player->started.empty());
  // Tapping that row starts nothing and lists the media home again.
  EXPECT_EQ(MediaFactory::currentPath(), kHome);
}

TEST(Browser, BackClosesTheSettingsOverlaysFirstThenPopsToTheMenu) {
  BrowserScene s(false);
  // The view index is set before the push, so the browser opens on the settings screen.
  s.browser->setCurViewIndex(StartViewController_IP::kSettings);
  s.pushBrowser();
  EXPECT_FALSE(s.settings->view().isHidden());
  EXPECT_EQ(s.browser->navItem().title(), "BtnSetting");
  EXPECT_TRUE(s.browser->toolBar().isHidden());
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnReset()));
  EXPECT_EQ(s.settings->resets, 1);
  // Once the back text is "BtnBack", the back button pops the browser instead of climbing a
  // folder.
  s.browser->updateBackBtnText("BtnBack");

  // An overlay with alpha 1 counts as open. Back closes it through its finishing call, and the
  // browser stays on top.
  s.settings->bg->setAlpha(1);
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));
  EXPECT_EQ(s.settings->bgFinished, 1);
  EXPECT_EQ(s.nav->topViewController(), s.browser.get());
  s.settings->sleep->setAlpha(1);
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));
  EXPECT_EQ(s.settings->sleepFinished, 1);
  EXPECT_EQ(s.nav->topViewController(), s.browser.get());
  // With both overlays closed, back pops to the menu.
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));
  EXPECT_EQ(s.nav->topViewController(), s.menu.get());
}

TEST(Browser, BackLeavesCheckModeAndClosesPanelsBeforePopping) {
  BrowserScene s;
  s.browser->updateBackBtnText("BtnBack");
  // The sort panel is open and check mode is on when back is tapped.
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnOrder()));
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  ASSERT_TRUE(s.list().checkMode());
  // Check mode swaps the toolbar so that btnSelect comes first in place of the order button.
  EXPECT_EQ(s.browser->toolBar().items().front(), s.browser->btnSelect());
  // A single back tap leaves check mode, closes and hides the sort panel, and pops to the menu.
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));
  EXPECT_FALSE(s.list().checkMode());
  EXPECT_EQ(s.browser->toolBar().items().front(), s.browser->btnOrder());
  EXPECT_FALSE(s.browser->showSort());
  EXPECT_TRUE(s.browser->sortView().isHidden());
  EXPECT_EQ(s.nav->topViewController(), s.menu.get());
}

TEST(Browser, AFolderNamedLikeTheBackTextPopsToTheMenu) {
  BrowserScene s;
  s.folder(kHome + "/BtnBack/inside");
  // After a refresh the button is enabled again, the loading view is hidden, and the update label
  // starts with "TxtUpdate: ".
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnRefresh()));
  EXPECT_TRUE(s.browser->btnRefresh()->isEnabled());
  EXPECT_TRUE(s.browser->loadingView().isHidden());
  EXPECT_EQ(s.browser->lbUpdate().text().rfind("TxtUpdate: ", 0), 0u);
  ASSERT_TRUE(s.tapRow("BtnBack"));
  ASSERT_TRUE(s.tapRow("inside"));
  // Inside BtnBack/inside the back title is the parent's name. It equals the back text, so back
  // pops to the menu instead of climbing.
  EXPECT_EQ(s.backTitle(), "BtnBack");
  ASSERT_TRUE(s.h.tap(s.browser->btnBackOrigin()));
  EXPECT_EQ(s.nav->topViewController(), s.menu.get());
}

TEST(Browser, HomeTitlesBackAndPopsWithoutLeavingCheckMode) {
  BrowserScene s;
  EXPECT_FALSE(s.browser->btnHome().isHidden());
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  // Home gives the back button the title "BtnBack" and pops to the menu, while check mode stays
  // on.
  ASSERT_TRUE(s.h.tap(s.browser->btnHome()));
  EXPECT_EQ(s.backTitle(), "BtnBack");
  EXPECT_TRUE(s.list().checkMode());
  EXPECT_EQ(s.nav->topViewController(), s.menu.get());
}

TEST(Browser, EditOnAnEmptyFolderKeepsTheNormalToolbar) {
  BrowserScene s;
  ASSERT_TRUE(s.tapRow("Movies"));
  ASSERT_TRUE(s.tapRow("Deep"));
  // An empty folder has nothing to mark, so Edit leaves check mode off and the toolbar unchanged.
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  EXPECT_FALSE(s.list().checkMode());
  EXPECT_EQ(s.browser->toolBar().items().front(), s.browser->btnOrder());
}

TEST(Browser, InPickerModeATappedFileBecomesThePlayersSubtitle) {
  BrowserScene s(false);
  auto picker = std::make_shared<StartViewController_IP>();
  // In load-file mode the browser is presented over the player. It has no toolbar, no home button
  // and no right bar item.
  picker->setLoadFileMode(true);
  picker->setSubtitleParent(s.player.get());
  s.nav->pushViewController(s.browser, false);  // the menu's browser listed the home
  s.browser->presentViewController(s.player, false);
  s.player->presentViewController(picker, false);
  s.h.window().layoutIfNeeded();
  ASSERT_EQ(s.h.top(), picker.get());
  EXPECT_TRUE(picker->toolBar().isHidden());
  EXPECT_TRUE(picker->btnHome().isHidden());
  EXPECT_EQ(picker->navItem().rightBarButtonItem(), nullptr);
  auto& list = *picker->videoListViewController();
  // Row 3 of the home listing is notes.txt. The tapped file is handed over as a subtitle,
  // finishing is reported once, and the picker is dismissed back to the player.
  ASSERT_TRUE(s.h.tapRow(list.tableView(), IndexPath{0, 3}));  // notes.txt
  EXPECT_EQ(s.player->subtitles, (Names{kHome + "/notes.txt"}));
  EXPECT_EQ(s.player->subtitleFinished, 1);
  EXPECT_TRUE(s.player->started.empty());
  EXPECT_EQ(s.h.top(), s.player.get());

  // Back climbs to "/", where the button reads "BtnBack"; then the player dismisses the picker.
  s.player->presentViewController(picker, false);
  s.h.window().layoutIfNeeded();
  // Each back climbs one folder above the home and keeps the picker on top. At "/" the title
  // becomes "BtnBack", and the next back dismisses the picker.
  for (const std::string expected : {"/var/mobile", "/var", "/"}) {
    ASSERT_TRUE(s.h.tap(picker->btnBackOrigin()));
    EXPECT_EQ(MediaFactory::currentPath(), expected);
    EXPECT_EQ(s.h.top(), picker.get());
  }
  EXPECT_EQ(picker->btnBackOrigin().titleForState(kControlStateNormal), "BtnBack");
  ASSERT_TRUE(s.h.tap(picker->btnBackOrigin()));
  EXPECT_EQ(s.h.top(), s.player.get());
}

// The picker offers no refresh button; it rescans its folder each time it is shown. After a
// folder change, a climb back and a rescan that lists a file arrived on disk, a tapped file is
// still picked and the picker closes, on a phone and on a pad.
TEST(Browser, InPickerModeAFileIsPickedAfterFolderChangesAndARescan) {
  for (const auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
    SCOPED_TRACE(kind == platform::device::DeviceKind::Pad ? "pad" : "phone");
    BrowserScene s(false);
    s.h.setDeviceKind(kind);
    s.pushBrowser();
    auto picker = std::make_shared<StartViewController_IP>();
    picker->setLoadFileMode(true);
    picker->setSubtitleParent(s.player.get());
    s.browser->presentViewController(s.player, false);
    // The lambda returns void, so its ASSERT only ends the lambda. The callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    auto show = [&] {
      s.player->presentViewController(picker, false);
      s.h.window().layoutIfNeeded();
      ASSERT_EQ(s.h.top(), picker.get());
    };
    // Looks up the row through the picker's own list, not the scene's browser. It returns false
    // when the name is not listed.
    auto tap = [&](const std::string& name) {
      VideoListViewController_IP& list = *picker->videoListViewController();
      const auto& items = *list.listItems();
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->itemName() == name) return s.h.tapRow(list.tableView(), IndexPath{0, static_cast<int>(i)});
      return false;
    };
    auto picks = [&](const std::string& path) {
      EXPECT_EQ(s.h.top(), s.player.get()) << s.h.describe();
      ASSERT_FALSE(s.player->subtitles.empty());
      EXPECT_EQ(s.player->subtitles.back(), path);
    };

    ASSERT_NO_FATAL_FAILURE(show());
    // The tap fails because the picker offers no refresh button.
    EXPECT_FALSE(s.h.tapBarItem(*picker->btnRefresh()));
    ASSERT_TRUE(tap("Movies"));
    ASSERT_TRUE(tap("a.srt"));
    ASSERT_NO_FATAL_FAILURE(picks(kHome + "/Movies/a.srt"));

    // Shown again in the folder it left, with a file that arrived since.
    s.file(kHome + "/Movies/late.srt", 20);
    ASSERT_NO_FATAL_FAILURE(show());
    // The picker comes back in the folder it was last in, and the file written since then is
    // listed.
    EXPECT_EQ(MediaFactory::currentPath(), kHome + "/Movies");
    ASSERT_TRUE(tap("late.srt"));
    ASSERT_NO_FATAL_FAILURE(picks(kHome + "/Movies/late.srt"));

    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(s.h.tap(picker->btnBackOrigin()));
    EXPECT_EQ(MediaFactory::currentPath(), kHome);
    ASSERT_TRUE(tap("notes.txt"));
    ASSERT_NO_FATAL_FAILURE(picks(kHome + "/notes.txt"));
    // Each of the three picks reports finishing once, and none of them starts playback.
    EXPECT_EQ(s.player->subtitleFinished, 3);
    EXPECT_TRUE(s.player->started.empty());
  }
}

TEST(Browser, TheShownListTakesTheLibraryUpdatesBackFromThePickerBrowser) {
  BrowserScene s;
  {
    auto picker = std::make_shared<StartViewController_IP>();
    picker->setLoadFileMode(true);
    picker->setSubtitleParent(s.player.get());
    s.browser->presentViewController(s.player, false);
    s.player->presentViewController(picker, false);
    s.h.window().layoutIfNeeded();
    // While the picker is shown, its list receives the library updates.
    EXPECT_EQ(s.hub.factory.mfDel(), picker->videoListViewController());
    s.player->dismissViewController(false);
    s.browser->dismissViewController(false);
    s.h.window().layoutIfNeeded();
  }  // the picker browser is gone
  // Once the picker browser is destroyed, the browser's own list receives the updates again. A
  // refresh then lists the new file, and the table's row count matches the items.
  EXPECT_EQ(s.hub.factory.mfDel(), &s.list());
  s.file(kHome + "/new.mp4", 10);
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnRefresh()));
  EXPECT_GE(s.rowOf("new.mp4"), 0);
  EXPECT_EQ(s.table().numberOfRows(0), static_cast<int>(s.rows().size()));
}

TEST(Browser, AFileListThatIsGoneIsNoLongerTheUpdateReceiver) {
  BrowserScene s;
  {
    auto other = std::make_shared<VideoListViewController_IP>();
    // Loading the view of a list that is never shown already makes it the receiver.
    other->view();  // its first listing makes it the receiver
    EXPECT_EQ(s.hub.factory.mfDel(), other.get());
  }
  // Destroying that list clears the receiver instead of leaving it pointing at the gone list.
  EXPECT_EQ(s.hub.factory.mfDel(), nullptr);
  s.hub.factory.refreshCurrentDirectory();  // tells nobody
}

}  // namespace
}  // namespace velk
