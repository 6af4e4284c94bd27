// The favourite streams, opened from the catalogue page's favourites button: listing what the
// media library holds, playing a row as TV, swipe and edit-mode deletes that never touch the disk,
// and a missing or damaged favourites file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_helper.h"
#include "library/media_item.h"
#include "network/screens/stream_fav_controller.h"
#include "network/screens/stream_fav_list_view_controller.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/image_store.h"
#include "platform/ui/label.h"
#include "platform/ui/render.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_metrics.h"
#include "library/j_list_view_cell.h"
#include "stream_screens_fixture.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;
using Streams = std::map<std::string, std::string>;

// The catalogue page on a navigation controller (its loader answers at once with an empty page)
// and the favourites screens its button opens.
struct FavScene : StreamScreens {
  FavScene() {
    fs::create_directories(root.host("/var/mobile/Media"));
    WebView::setPageLoader([](const std::string&, WebView::Done done) { done(true, ""); });
    StreamWebViewController::setCatalogueServer("http://catalogue.example");
    nav->pushViewController(page, false);
    h.window().layoutIfNeeded();
  }
  // Presses the page's favourites button; the favourites screen it pushed.
  StreamFavController& openFavourites() {
    h.tap(page->btnFavOrigin());
    auto* fav = dynamic_cast<StreamFavController*>(nav->topViewController());
    if (!fav) throw std::runtime_error("no favourites screen:\n" + h.describe());
    h.window().layoutIfNeeded();
    return *fav;
  }
  void back(StreamFavController& fav) {
    h.tap(fav.btnBackOrigin());
    ASSERT_EQ(nav->topViewController(), page.get());
  }
  // Saves favourites as the player's favourites button does.
  void save(const Streams& streams) {
    for (const auto& [title, address] : streams) hub.factory.savedStreams()[title] = address;
    hub.factory.saveFavedStreamToFile();
  }
  // What a fresh start would read from "savedstream".
  Streams stored() {
    MediaFactory fresh;
    fresh.readFavedStreamFromFile();
    return fresh.savedStreams();
  }
  std::string savedStreamFile() const { return root.host(DataHelper::savedStreamFilePath()); }

  std::shared_ptr<StreamWebViewController> page = std::make_shared<StreamWebViewController>();
};

std::vector<std::string> rowTitles(StreamFavController& fav) {
  std::vector<std::string> titles;
  for (const auto& item : *fav.favListController().listItems()) titles.push_back(item->itemName());
  return titles;
}

int rowOf(StreamFavController& fav, const std::string& title) {
  const auto titles = rowTitles(fav);
  auto it = std::find(titles.begin(), titles.end(), title);
  return it == titles.end() ? -1 : static_cast<int>(it - titles.begin());
}

// Swipes across a row and taps its Delete button, as a finger does.
bool swipeDelete(FavScene& s, StreamFavController& fav, const std::string& title) {
  const int row = rowOf(fav, title);
  TableView& table = fav.favListController().tableView();
  TableViewCell* cell = row < 0 ? nullptr : s.h.cellAt(table, IndexPath{0, row});
  if (!cell || !table.swipeRow(IndexPath{0, row}) || !cell->deleteConfirmationButton()) return false;
  return s.h.tap(*cell->deleteConfirmationButton());
}

TEST(StreamFavourites, ASavedFavouriteIsListedAfterReopeningAndPlaysAsTV) {
  FavScene s;
  StreamFavController& empty = s.openFavourites();
  EXPECT_TRUE(rowTitles(empty).empty());
  // With no rows the edit button does not enter edit mode, and the toolbar holds no delete item.
  ASSERT_TRUE(s.h.tap(empty.btnEditOrigin()));
  EXPECT_FALSE(empty.favListController().checkMode());
  for (const auto& item : empty.toolBar().items()) EXPECT_NE(item->customView().get(), &empty.btnDeleteOrigin());

  // Saved while the screen is open: it shows the next time the screen opens.
  s.save({{"News", "http://tv.example/live.m3u8"}, {"Radio One", "http://radio.example/a.mp3#forsys"}});
  EXPECT_TRUE(rowTitles(empty).empty());
  s.back(empty);
  StreamFavController& fav = s.openFavourites();
  ASSERT_EQ(rowTitles(fav), (std::vector<std::string>{"News", "Radio One"}));
  EXPECT_EQ(fav.favListController().tableView().rowHeight(), 36);
  EXPECT_TRUE(fav.favListController().simpleList());

  // Every favourite plays as TV, a "#forsys" one with its marker for the system player.
  const ResourceObject expected[] = {
      {"News", "http://tv.example/live.m3u8", ResourceObject::kTypeTV},
      {"Radio One", "http://radio.example/a.mp3#forsys", ResourceObject::kTypeTV},
  };
  for (int row = 0; row < 2; ++row) {
    ASSERT_TRUE(s.h.tapRow(fav.favListController().tableView(), IndexPath{0, row}));
    ASSERT_EQ(s.player->started.size(), static_cast<size_t>(row + 1));
    EXPECT_EQ(s.player->started.back(), expected[row]);
    EXPECT_EQ(s.player->presentingViewController(), s.nav.get());  // presented through its container
    EXPECT_TRUE(s.h.app().isStatusBarHidden());
    EXPECT_EQ(s.h.app().statusBarStyle(), kStatusBarStyleBlackOpaque);
    s.player->end();
    EXPECT_FALSE(s.player->shown());
  }
  EXPECT_EQ(s.players_made, 1);
  EXPECT_EQ(s.stored().size(), 2u);  // playing changes nothing
}

// A stored favourite whose address is not a network stream's (the file may come from elsewhere)
// is refused with a message; the player is never shown.
TEST(StreamFavourites, AFavouriteAddressingALocalFileIsRefused) {
  FavScene s;
  s.save({{"Local", "file:///etc/passwd"}, {"Pipe", "pipe:0#forsys"}});
  StreamFavController& fav = s.openFavourites();
  for (const char* title : {"Local", "Pipe"}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(s.h.tapRow(fav.favListController().tableView(), IndexPath{0, rowOf(fav, title)}));
    EXPECT_TRUE(s.player->started.empty());
    EXPECT_FALSE(s.player->shown());
    ASSERT_NE(s.h.topAlert(), nullptr);
    EXPECT_EQ(s.h.topAlert()->message(), "TxtAddressNotNetwork");
    ASSERT_TRUE(s.h.tapAlertButton(0));
    EXPECT_EQ(s.h.topAlert(), nullptr);
  }
}

TEST(StreamFavourites, SwipeAndEditModeDeletesRewriteTheFileAndLeaveLocalFilesAlone) {
  FavScene s;
  // A favourite whose address is a path of the media home, where a file of that name lies.
  const std::string local = "/var/mobile/Media/clip.mp4";
  ASSERT_TRUE(writeFile(s.root.host(local), "movie"));
  s.save({{"Local", local}, {"Radio", "http://radio.example/a.mp3"}, {"TV", "http://tv.example/live.m3u8"}});
  StreamFavController& fav = s.openFavourites();
  TableView& table = fav.favListController().tableView();

  // Swipe delete: the favourite goes from the library and the file, the row fades out.
  s.h.app().clearTransitions();
  ASSERT_TRUE(swipeDelete(s, fav, "TV")) << s.h.describe();
  EXPECT_EQ(rowTitles(fav), (std::vector<std::string>{"Local", "Radio"}));
  EXPECT_EQ(s.stored(), (Streams{{"Local", local}, {"Radio", "http://radio.example/a.mp3"}}));
  EXPECT_FALSE(table.isEditing());
  bool faded = false;
  for (const Transition& t : s.h.app().transitions())
    faded = faded || (t.kind == Transition::Kind::DeleteRows && t.row_animation == static_cast<int>(RowAnimation::Fade));
  EXPECT_TRUE(faded);

  // Edit mode: the delete button appears; nothing marked, it does nothing.
  ASSERT_TRUE(s.h.tap(fav.btnEditOrigin()));
  ASSERT_TRUE(fav.favListController().checkMode());
  EXPECT_EQ(fav.btnEditOrigin().imageForState(kControlStateNormal), imageNamed("undo.png"));
  ASSERT_FALSE(fav.toolBar().items().empty());
  EXPECT_EQ(fav.toolBar().items().back()->customView().get(), &fav.btnDeleteOrigin());
  s.h.window().layoutIfNeeded();
  ASSERT_TRUE(s.h.tap(fav.btnDeleteOrigin()));
  EXPECT_EQ(s.h.topSheet(), nullptr);

  // Both rows marked; Cancel keeps them, Delete removes them.
  ASSERT_TRUE(s.h.tapRow(table, IndexPath{0, 0}));
  ASSERT_TRUE(s.h.tapRow(table, IndexPath{0, 1}));
  EXPECT_TRUE(s.player->started.empty());  // marking does not play
  ASSERT_TRUE(s.h.tap(fav.btnDeleteOrigin()));
  ASSERT_NE(s.h.topSheet(), nullptr);
  EXPECT_EQ(s.h.topSheet()->buttonTitleAtIndex(0), localizedString("MenuDelete"));
  ASSERT_TRUE(s.h.tapSheetButton(1));
  EXPECT_EQ(rowTitles(fav).size(), 2u);
  ASSERT_TRUE(s.h.tap(fav.btnDeleteOrigin()));
  ASSERT_TRUE(s.h.tapSheetButton(0));
  EXPECT_TRUE(rowTitles(fav).empty());
  EXPECT_TRUE(s.hub.factory.savedStreams().empty());

  // The file holds an empty dictionary; the local file is untouched.
  EXPECT_TRUE(s.stored().empty());
  const std::string raw = readFile(s.savedStreamFile());
  EXPECT_NE(raw.find("<dict/>"), std::string::npos) << raw;
  EXPECT_EQ(readFile(s.root.host(local)), "movie");

  // Leaving edit mode shows the edit picture and takes the delete item away.
  ASSERT_TRUE(s.h.tap(fav.btnEditOrigin()));
  EXPECT_FALSE(fav.favListController().checkMode());
  EXPECT_EQ(fav.btnEditOrigin().imageForState(kControlStateNormal), imageNamed("edit.png"));
  for (const auto& item : fav.toolBar().items()) EXPECT_NE(item->customView().get(), &fav.btnDeleteOrigin());
}

TEST(StreamFavourites, AMissingOrDamagedFileGivesAnEmptyListAndIsNotRewrittenByOpening) {
  FavScene s;
  // Missing: an empty list, and opening writes nothing.
  EXPECT_TRUE(rowTitles(s.openFavourites()).empty());
  EXPECT_FALSE(fs::exists(s.savedStreamFile()));
  s.back(*dynamic_cast<StreamFavController*>(s.nav->topViewController()));

  // Damaged: read at launch, listed as empty; its bytes stay on disk.
  const std::string damaged = "<plist><dict><key>News</key>";
  ASSERT_TRUE(writeFile(s.savedStreamFile(), damaged));
  s.hub.factory.readFavedStreamFromFile();
  StreamFavController& fav = s.openFavourites();
  EXPECT_TRUE(rowTitles(fav).empty());
  s.back(fav);
  int holding = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(s.savedStreamFile()).parent_path()))
    holding += readFile(entry.path().string()) == damaged;
  EXPECT_EQ(holding, 1);
  EXPECT_TRUE(!fs::exists(s.savedStreamFile()) || readFile(s.savedStreamFile()) == damaged);
}

// Favourites saved without a title carry their address as the title: two long addresses of one
// site differ only at their ends, and their rows show those ends (the middle gives way), so the
// two rows never look alike.
TEST(StreamFavourites, RowsOfLongAddressesShowWhereTheyDiffer) {
  FavScene s;
  const std::string site = "http://streams.example.com/live/channels/hd/with/a/long/path/";
  s.save({{site + "news-east.m3u8", site + "news-east.m3u8"}, {site + "news-west.m3u8", site + "news-west.m3u8"}});
  StreamFavController& fav = s.openFavourites();
  TableView& table = fav.favListController().tableView();
  ASSERT_EQ(table.numberOfRows(0), 2);
  setTextMetrics(nullptr);  // the rows drawn with real text
  std::vector<std::shared_ptr<Bitmap>> names;
  for (int row = 0; row < 2; ++row) {
    TableViewCell* cell = s.h.cellAt(table, IndexPath{0, row});
    ASSERT_NE(cell, nullptr);
    cell->layoutIfNeeded();
    View* name = cell->contentView().viewWithTag(JListViewCell::kTagName);
    ASSERT_NE(name, nullptr);
    ASSERT_LT(name->bounds().width(), textMetrics().measure(site, static_cast<Label*>(name)->font(), 0, 1,
                                                            LineBreakMode::Clip).width)
        << "the addresses fit the row: nothing to show";
    names.push_back(renderView(*name));
  }
  ASSERT_TRUE(names[0] && names[1]);
  EXPECT_NE(names[0]->pixels, names[1]->pixels);
  setTextMetrics(nullptr);
}

}  // namespace
}  // namespace velk::test
