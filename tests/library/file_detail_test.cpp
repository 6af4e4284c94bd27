// The details screen opened from the file list's detail buttons: facts of folders and files,
// rename, folder passwords and the subtitle encoding.
#include <gtest/gtest.h>

#include <ctime>

#include "app/shared_fields.h"
#include "library/file_detail_view_controller.h"
#include "library/j_list_view_cell.h"
#include "library/media_factory.h"
#include "library/record_line.h"
#include "library/screen_parts.h"
#include "library/browser_scene.h"
#include "platform/ui/action_sheet.h"
#include "platform/defaults/user_defaults.h"
#include "platform/ui/alert_view.h"

namespace velk {
namespace {

using namespace platform::ui;
using test::alertText;
using test::BrowserScene;
using test::kHome;
using Names = std::vector<std::string>;

// Check mode, then the detail button of the named row.
FileDetailViewController* openDetails(BrowserScene& s, const std::string& name) {
  // Check mode is entered through the edit bar button only when the list is not already in it. A
  // failed tap returns null, so each caller's ASSERT_NE stops the test there.
  if (!s.list().checkMode() && !s.h.tapBarItem(*s.browser->btnEdit())) return nullptr;
  const int row = s.rowOf(name);
  // rowOf gives a negative row for a name that is not listed. The cell lookup is then skipped, so
  // no IndexPath with row -1 is ever built.
  TableViewCell* cell = row < 0 ? nullptr : s.h.cellAt(s.table(), IndexPath{0, row});
  // The detail button is found by its tag inside the cell's content view. A missing cell and a
  // failed tap both end the helper with null.
  if (!cell || !s.h.tap(*cell->contentView().viewWithTag(JListViewCell::kTagDetail))) return nullptr;
  auto* details = s.browser->fileDetailViewController();
  // A controller that exists but is not the topmost screen also counts as failure, so tests only
  // get a details screen that is actually showing.
  return details && s.h.top() == details ? details : nullptr;
}

// A fresh MediaItem is built for the path and asked whether a password is recorded. The check
// therefore reads stored state, not the on-screen switch, and works for folders that no open
// screen shows.
bool protectedPath(const std::string& path) {
  MediaItem m;
  m.setMediaPath(path);
  return m.hasSetPrivate();
}

// Each case drops the first four path components. The third case keeps only "Deep", and the
// second, with just three components, also yields an empty line.
TEST(FileDetails, PathLineHidesTheFirstFourLevels) {
  const struct {
    std::string path, line;
  } cases[] = {
      {"/var/mobile/Media/Movies", ""},
      {"/var/mobile/Media", ""},
      {"/var/mobile/Media/Movies/Deep", "Deep"},
      {"/var/mobile/Media/Movies/Deep/Six", "Deep/Six"},
  };
  // The input path is streamed after the expectation so that a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(detailPathLine(c.path), c.line) << c.path;

  BrowserScene s;
  // Opening Movies lists Deep, whose only entry is the folder Six. Deep's info line therefore
  // counts no files and one folder.
  s.folder(kHome + "/Movies/Deep/Six");
  ASSERT_TRUE(s.tapRow("Movies"));
  FileDetailViewController* d = openDetails(s, "Deep");
  ASSERT_NE(d, nullptr) << s.h.describe();
  EXPECT_EQ(d->folderPath().text(), "Deep");
  // A one-line path stands level with its caption.
  const Label* caption = nullptr;
  // The caption is found among the folder view's subviews by its text, since no accessor for it is
  // used here.
  for (const auto& v : d->folderView().subviews())
    if (auto* label = dynamic_cast<const Label*>(v.get()); label && label->text() == "TxtPath") caption = label;
  ASSERT_NE(caption, nullptr);
  // The vertical centres must agree within one point.
  EXPECT_NEAR(d->folderPath().frame().midY(), caption->frame().midY(), 1);
  EXPECT_FALSE(d->folderView().isHidden());
  // A folder shows the folder view and hides the file view. The file case below checks the
  // reverse.
  EXPECT_TRUE(d->fileView().isHidden());
  EXPECT_EQ(d->folderInfo().text(), "0 TxtFile 1 TxtFolder");
}

TEST(FileDetails, FolderFactsAndFileFacts) {
  BrowserScene s;
  test::setMtime(s.host(kHome + "/Movies"), 1577934000);  // 2020-01-02 03:00 UTC
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnRefresh()));
  FileDetailViewController* d = openDetails(s, "Movies");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->folderName().text(), "Movies");
  // Three files take the plural key while the single folder keeps the singular one. Compare "0
  // TxtFile" in the test above, where zero still takes the singular key.
  EXPECT_EQ(d->folderInfo().text(), "3 TxtFiles 1 TxtFolder");
  EXPECT_EQ(d->folderPath().text(), "");
  // The expected day is formatted in the local time zone, as the screen shows it. The test then
  // holds in any zone where the stamp falls on a different calendar day.
  std::time_t t = 1577934000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  EXPECT_EQ(d->folderCreated().text(), day);
  // Tag 0 together with soff.png marks an unprotected folder. Tag 1 with son.png marks a protected
  // one in the tests below.
  EXPECT_EQ(d->password().tag(), 0);
  EXPECT_EQ(d->password().backgroundImageForState(kControlStateNormal)->name(), "soff.png");
  // The return button pops the details screen, leaving the browser on top again.
  ASSERT_TRUE(s.h.tap(d->btnReturnButton()));
  EXPECT_EQ(s.h.top(), s.browser.get());

  // A file with a probed picture shows its size and the picture size; the audio line is
  // written only for a valid audio stream.
  auto clip = std::dynamic_pointer_cast<MediaItem>(s.list().itemAt(s.rowOf("clip.mp4")));
  // The probe results are set on the listed item itself. The details screen opened afterwards
  // shows them without any probing of the file.
  clip->setVideoValid(1);
  clip->setWidth(640);
  clip->setHeight(360);
  clip->setVideoInfo("h264 640x360");
  d = openDetails(s, "clip.mp4");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->folderView().isHidden());
  EXPECT_EQ(d->fileName().text(), "clip.mp4");
  // The size text and the picture size are separated by two spaces.
  EXPECT_EQ(d->fileInfo().text(), "1 K  640x360");
  EXPECT_EQ(d->videoInfo().text(), "h264 640x360");
  // No audio validity was set on the item, so the audio line stays empty.
  EXPECT_EQ(d->audioInfo().text(), "");
  EXPECT_TRUE(d->subtitleView().isHidden());
  ASSERT_TRUE(s.h.tap(d->btnReturnButton()));

  d = openDetails(s, "song.mp3");
  ASSERT_NE(d, nullptr);
  // Without a picture size, the info line holds the size alone, with no trailing spaces.
  EXPECT_EQ(d->fileInfo().text(), "5 K");
}

TEST(FileDetails, ShowsTheSubtitleFileFoundForAVideo) {
  BrowserScene s;
  ASSERT_TRUE(s.tapRow("Movies"));
  FileDetailViewController* d = openDetails(s, "a.mp4");
  ASSERT_NE(d, nullptr);
  // a.mp4 has a.srt beside it in Movies, so the subtitle view shows that name. b.avi gets no
  // subtitle view.
  EXPECT_FALSE(d->subtitleView().isHidden());
  EXPECT_EQ(d->subtitle().text(), "a.srt");
  ASSERT_TRUE(s.h.tap(d->btnReturnButton()));
  d = openDetails(s, "b.avi");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->subtitleView().isHidden());
}

TEST(FileDetails, RenamesAndRefusesClashesAndNamesThatLeaveTheFolder) {
  BrowserScene s;
  FileDetailViewController* d = openDetails(s, "clip.mp4");
  ASSERT_NE(d, nullptr);
  // The names refused here are a clash with the existing notes.txt, an empty name, the two dot
  // names, names with a slash, and a NUL. The NUL name is built with an explicit length of 3 so it
  // keeps the byte after the NUL.
  const std::string refused[] = {"notes.txt", "", ".", "..", "../clip.mp4", "sub/clip.mp4",
                                 std::string("a\0b", 3)};
  for (const auto& name : refused) {
    ASSERT_TRUE(s.h.tap(d->btnRename())) << name;
    EXPECT_FALSE(d->inputView().isHidden());
    // Each round the box is offered again with the current name, even after a refused attempt.
    EXPECT_EQ(d->inputBox().text(), "clip.mp4");
    // The box is emptied first so the typed text becomes the whole new name.
    d->inputBox().setText("");
    ASSERT_TRUE(s.h.type(name));
    ASSERT_TRUE(s.h.tap(d->btnDone()));
    // Done hides the input view even when the name is refused.
    EXPECT_TRUE(d->inputView().isHidden());
    EXPECT_EQ(d->curMedia()->mediaPath(), kHome + "/clip.mp4") << name;
    // notes.txt still holds its 50 bytes, so a clash never overwrote it.
    EXPECT_EQ(test::readFile(s.host(kHome + "/notes.txt")), std::string(50, 'x'));
  }
  EXPECT_TRUE(s.exists(kHome + "/clip.mp4"));
  // "../clip.mp4" would land one level above home; this checks nothing was moved there.
  EXPECT_FALSE(s.exists("/var/mobile/clip.mp4"));

  ASSERT_TRUE(s.h.tap(d->btnRename()));
  d->inputBox().setText("");
  ASSERT_TRUE(s.h.type("film.mp4"));
  ASSERT_TRUE(s.h.tap(d->btnDone()));
  EXPECT_TRUE(s.exists(kHome + "/film.mp4"));
  EXPECT_FALSE(s.exists(kHome + "/clip.mp4"));
  EXPECT_EQ(d->curMedia()->mediaPath(), kHome + "/film.mp4");
  EXPECT_EQ(d->fileName().text(), "film.mp4");
  EXPECT_GE(s.rowOf("film.mp4"), 0);  // the listed folder was rescanned
}

// A new name holding a control character is refused with a message saying why; nothing changes.
TEST(FileDetails, RenameRefusesControlCharactersSayingWhy) {
  BrowserScene s;
  FileDetailViewController* d = openDetails(s, "clip.mp4");
  ASSERT_NE(d, nullptr);
  // Each entry is either a single-byte control code or a multibyte UTF-8 sequence. It is placed
  // between x and y so it sits inside the name rather than at its ends.
  for (const std::string c : {"\t", "\n", "\r", "\x1b", "\x01", "\x1f", "\x7f", "\xc2\x80", "\xc2\x9f", "\xe2\x80\xa9",
                              "\xe2\x80\xaa", "\xe2\x80\xad", "\xe2\x81\xa6", "\xe2\x81\xa9"}) {
    // The escaped form of the current character is printed on any failure inside the loop.
    SCOPED_TRACE(::testing::PrintToString(c));
    ASSERT_TRUE(s.h.tap(d->btnRename()));
    d->inputBox().setText("");
    ASSERT_TRUE(s.h.type("x" + c + "y.mp4"));
    ASSERT_TRUE(s.h.tap(d->btnDone()));
    // The alert has an empty title before the bar and the reason as its message.
    EXPECT_EQ(alertText(s.h.topAlert()), "|TxtNameControlChars");
    // Dismissing the alert first lets the next round tap rename again.
    ASSERT_TRUE(s.h.tapAlertButton(0));
    EXPECT_EQ(d->curMedia()->mediaPath(), kHome + "/clip.mp4");
    EXPECT_FALSE(s.exists(kHome + "/x" + c + "y.mp4"));
  }
  EXPECT_TRUE(s.exists(kHome + "/clip.mp4"));
}

// A name hiding text shows with "?" on the details screen and in its rename box; the box left as
// offered renames nothing, an edited name renames the file.
TEST(FileDetails, ANameHidingTextIsShownAndOfferedWithQuestionMarks) {
  BrowserScene s;
  // The file name holds escape bytes and a newline, and is created on disk under exactly these
  // bytes.
  const std::string raw = "rlo-\xe2\x80\xaegpm\n.exe";
  s.file(kHome + "/" + raw, 1);
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnRefresh()));
  FileDetailViewController* d = openDetails(s, raw);
  ASSERT_NE(d, nullptr);
  // Each hidden character is shown as a single "?", both in the name label and in the box below.
  EXPECT_EQ(d->fileName().text(), "rlo-?gpm?.exe");
  ASSERT_TRUE(s.h.tap(d->btnRename()));
  EXPECT_EQ(d->inputBox().text(), "rlo-?gpm?.exe");
  // Accepting the box as offered renames nothing and raises no alert, so the raw name stays on
  // disk.
  ASSERT_TRUE(s.h.tap(d->btnDone()));
  EXPECT_EQ(s.h.topAlert(), nullptr);
  EXPECT_TRUE(s.exists(kHome + "/" + raw));
  ASSERT_TRUE(s.h.tap(d->btnRename()));
  d->inputBox().setText("");
  ASSERT_TRUE(s.h.type("plain.exe"));
  ASSERT_TRUE(s.h.tap(d->btnDone()));
  EXPECT_TRUE(s.exists(kHome + "/plain.exe"));
  EXPECT_FALSE(s.exists(kHome + "/" + raw));
}

TEST(FileDetails, RenamingAProtectedFolderIsRefusedAndAFolderKeepsItsInnerPasswords) {
  BrowserScene s;
  FileDetailViewController* d = openDetails(s, "Private");
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(s.h.tap(d->btnRename()));
  // A protected folder cannot be renamed. The alert asks for the password to be removed first, and
  // the input view never opens.
  EXPECT_EQ(alertText(s.h.topAlert()), "|TxtRemovePwd");
  ASSERT_TRUE(s.h.tapAlertButton(0));
  EXPECT_TRUE(d->inputView().isHidden());
  ASSERT_TRUE(s.h.tap(d->btnReturnButton()));

  // A password is stored for Movies/Deep directly, without the UI. Renaming Movies must then move
  // that protection to Films/Deep and leave none under the old path.
  MediaItem deep;
  deep.setMediaPath(kHome + "/Movies/Deep");
  deep.setPassword("d");
  d = openDetails(s, "Movies");
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(s.h.tap(d->btnRename()));
  d->inputBox().setText("");
  ASSERT_TRUE(s.h.type("Films"));
  ASSERT_TRUE(s.h.tap(d->btnDone()));
  EXPECT_TRUE(s.exists(kHome + "/Films/Deep"));
  EXPECT_TRUE(protectedPath(kHome + "/Films/Deep"));
  EXPECT_FALSE(protectedPath(kHome + "/Movies/Deep"));
}

TEST(FileDetails, SetsAPasswordTypedTwiceAlike) {
  BrowserScene s;
  FileDetailViewController* d = openDetails(s, "Movies");
  ASSERT_NE(d, nullptr);
  // Passwords are kept in the standard user defaults, keyed by folder path, as the check near the
  // end of this test shows.
  auto store = platform::defaults::UserDefaults::standard();

  // Cancelled at the first entry, then at the second: no setting is written.
  for (int cancel_at : {1, 2}) {
    ASSERT_TRUE(s.h.tap(d->password()));
    EXPECT_EQ(alertText(s.h.topAlert()), "TxtInputPassword1|\n\n");
    if (cancel_at == 2) {
      ASSERT_TRUE(s.h.type("ab"));
      ASSERT_TRUE(s.h.tapAlertButton(1));
      EXPECT_EQ(s.h.topAlert(), nullptr);
      // The second prompt appears only after this delay; the check just before shows none right
      // after confirming.
      s.h.advance(FileDetailViewController::kSecondPromptDelay_ms);
      EXPECT_EQ(alertText(s.h.topAlert()), "TxtInputPassword2|\n\n");
    }
    ASSERT_TRUE(s.h.tapAlertButton(0));
    EXPECT_FALSE(store->hasKey(kHome + "/Movies"));
    EXPECT_EQ(d->password().tag(), 0);
  }

  // An empty first entry: a message and no second prompt.
  ASSERT_TRUE(s.h.tap(d->password()));
  // Confirming with nothing typed raises the empty-password message.
  ASSERT_TRUE(s.h.tapAlertButton(1));
  EXPECT_EQ(alertText(s.h.topAlert()), "|TxtPasswordEmpty");
  ASSERT_TRUE(s.h.tapAlertButton(0));
  // Advancing past the delay shows that no second prompt was queued behind the message.
  s.h.advance(FileDetailViewController::kSecondPromptDelay_ms);
  EXPECT_EQ(s.h.topAlert(), nullptr);
  EXPECT_FALSE(store->hasKey(kHome + "/Movies"));

  // Two different entries: a message, still unprotected.
  ASSERT_TRUE(s.h.tap(d->password()));
  ASSERT_TRUE(s.h.type("ab"));
  ASSERT_TRUE(s.h.tapAlertButton(1));
  s.h.advance(FileDetailViewController::kSecondPromptDelay_ms);
  ASSERT_TRUE(s.h.type("ac"));
  ASSERT_TRUE(s.h.tapAlertButton(1));
  EXPECT_EQ(alertText(s.h.topAlert()), "|TxtPasswordNotMatch");
  ASSERT_TRUE(s.h.tapAlertButton(0));
  // Mismatched entries write nothing, so the folder stays unprotected.
  EXPECT_FALSE(protectedPath(kHome + "/Movies"));

  // The same entry twice: protected, the switch on; the next entry prompt starts empty.
  ASSERT_TRUE(s.h.tap(d->password()));
  ASSERT_TRUE(s.h.type("ab"));
  ASSERT_TRUE(s.h.tapAlertButton(1));
  s.h.advance(FileDetailViewController::kSecondPromptDelay_ms);
  ASSERT_TRUE(s.h.type("ab"));
  ASSERT_TRUE(s.h.tapAlertButton(1));
  EXPECT_EQ(s.h.topAlert(), nullptr);
  // The stored value is the password text itself, under the folder's full path.
  EXPECT_EQ(store->stringForKey(kHome + "/Movies"), std::optional<std::string>("ab"));
  EXPECT_EQ(d->password().tag(), 1);
  EXPECT_EQ(d->password().backgroundImageForState(kControlStateNormal)->name(), "son.png");
}

TEST(FileDetails, RemovesAPasswordOnlyForTheRightOne) {
  BrowserScene s;
  FileDetailViewController* d = openDetails(s, "Private");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->password().tag(), 1);
  ASSERT_TRUE(s.h.tap(d->password()));
  EXPECT_EQ(alertText(s.h.topAlert()), "TxtInputPassword1|\n\n");
  ASSERT_TRUE(s.h.type("0000"));
  ASSERT_TRUE(s.h.tapAlertButton(1));
  // A wrong password raises a message and keeps the folder protected.
  EXPECT_EQ(alertText(s.h.topAlert()), "|TxtWrongPassword");
  ASSERT_TRUE(s.h.tapAlertButton(0));
  EXPECT_TRUE(protectedPath(kHome + "/Private"));

  ASSERT_TRUE(s.h.tap(d->password()));
  ASSERT_TRUE(s.h.type("1234"));  // the field was emptied
  ASSERT_TRUE(s.h.tapAlertButton(1));
  // The right password clears the protection, and the switch returns to its off image and tag 0.
  EXPECT_FALSE(protectedPath(kHome + "/Private"));
  EXPECT_EQ(d->password().tag(), 0);
  EXPECT_EQ(d->password().backgroundImageForState(kControlStateNormal)->name(), "soff.png");
}

TEST(FileDetails, EncodingPickerSavesTheChoiceForEveryEntryOfThatName) {
  BrowserScene s;
  FileDetailViewController* d = openDetails(s, "clip.mp4");
  ASSERT_NE(d, nullptr);
  // The picker offers exactly as many encodings as the shared encoding dictionary holds.
  ASSERT_EQ(d->encodings().size(), SharedFields::encodingDic().size());
  ASSERT_TRUE(s.h.tap(d->btnEncoding()));
  ActionSheet* sheet = s.h.topSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), "Select Encoding");
  // The sheet's bounds are fixed at 320 by 485 points.
  EXPECT_EQ(sheet->bounds(), Rect(0, 0, 320, 485));
  ASSERT_NE(d->listPicker(), nullptr);
  // With no encoding chosen yet, the picker starts on row 0.
  EXPECT_EQ(d->listPicker()->selectedRowInComponent(0), 0);
  // Picking a row applies at once, without a confirm button. It sets the encoding on both the
  // details item and the listed item.
  d->listPicker()->pickRow(8);
  const std::string chosen = d->encodings()[8];
  EXPECT_EQ(d->curMedia()->encoding(), chosen);
  auto listed = std::dynamic_pointer_cast<MediaItem>(s.list().itemAt(s.rowOf("clip.mp4")));
  EXPECT_EQ(listed->encoding(), chosen);
  // Saved: the stored line of clip.mp4 names the encoding.
  const std::string record = test::readFile(s.host(kHome + "/record"));
  // The record line holds the home path with its slashes dropped, two empty fields, then the
  // escaped encoding followed by a comma.
  EXPECT_NE(record.find("varmobileMediaclip.mp4,,," + record_line::escapeField(chosen) + ","), std::string::npos)
      << record;

  // The close control dismisses the sheet without changing the choice.
  ASSERT_TRUE(s.h.tap(*d->closeControl()));
  EXPECT_EQ(s.h.topSheet(), nullptr);
  // It opens again on the row chosen last.
  ASSERT_TRUE(s.h.tap(d->btnEncoding()));
  // Reopened, the picker starts on row 8, the row picked before closing.
  EXPECT_EQ(d->listPicker()->selectedRowInComponent(0), 8);
}

}  // namespace
}  // namespace velk
