// The UPnP browser driven like a person, over a real control point without SSDP sockets (the
// announcements are handed in) and fake devices on 127.0.0.1: opening from the Wi-Fi screen, the
// device list and its updates, browsing down to an item, playing it through a fake player screen
// and resuming it, Browses that fail and a real empty folder, slow folders shown page by page
// under the loading symbol, renderer events, and closing.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/upnp_fake_device.h"
#include "network/upnp_scene.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "support/paths.h"

namespace velk::test {
namespace {

namespace net = platform::net;
using namespace platform::ui;

constexpr const char* kClipUrl = "http://127.0.0.1:9/MediaItems/clip.mp4";

net::ControlPointOptions testOptions() {
  net::ControlPointOptions options;
  options.ssdp_sockets = false;
  options.event_address = "127.0.0.1";
  options.browse_timeout_ms = 1500;
  return options;
}

class UpnpScreensTest : public ::testing::Test, public UpnpScene {
 protected:
  UpnpScreensTest() : UpnpScene(testOptions()) {}
  void SetUp() override { ASSERT_TRUE(started); }

  void announce(const FakeUpnpDevice& device) { point.handleDatagram(device.aliveNotify(), {127, 0, 0, 1}, 1900); }
  // A media server "TestServer": root "0" holds "Video" (holding "Clips" with the item "clip")
  // and an empty container.
  void fillTestServer(FakeUpnpDevice& server) {
    server.setChildren("0", didl(didlContainer("2", "Empty") + didlContainer("1", "Video")));
    server.setChildren("1", didl(didlContainer("11", "Clips")));
    server.setChildren("11", didl(didlItem("111", "clip", kClipUrl) +
                                  "<item id=\"112\" parentID=\"11\"><dc:title>no address</dc:title></item>"));
    server.setChildren("2", didl(""));
  }
  // Browses TestServer down to the item row and taps it.
  FolderViewController* playClip(UpnpViewController& upnp) {
    TableView& devices = upnp.rootController().menuView();
    if (!waitForRows(devices, 1)) return nullptr;
    FolderViewController* folder = tapInto(upnp, devices, "TestServer");
    if (folder) folder = tapInto(upnp, folder->tableView(), "Video");
    if (folder) folder = tapInto(upnp, folder->tableView(), "Clips");
    if (!folder) return nullptr;
    const int row = rowNamed(folder->tableView(), "clip");
    if (row < 0 || !h.tapRow(folder->tableView(), IndexPath{0, row})) return nullptr;
    return folder;
  }
};

TEST_F(UpnpScreensTest, OpensFromTheWifiScreenAndBrowsesDownToAnItem) {
  UpnpViewController& upnp = open();
  EXPECT_EQ(browserNav->topViewController(), &upnp);
  EXPECT_EQ(browserNav->presentedViewController(), &upnp.navController());
  EXPECT_EQ(h.top(), &upnp.rootController());
  EXPECT_EQ(upnp.navController().navigationBar().barStyle(), kBarStyleBlackTranslucent);
  RootViewController& list = upnp.rootController();
  EXPECT_EQ(list.title(), "upnp");
  EXPECT_TRUE(upnp.navController().isToolbarHidden());
  TableView& devices = list.menuView();
  EXPECT_EQ(devices.numberOfRows(0), 0);

  // Every orientation; the bar is 44 high after a rotation.
  NavigationBar& bar = upnp.navController().navigationBar();
  bar.setFrame(Rect(bar.frame().origin, Size{bar.frame().width(), 32}));
  ASSERT_TRUE(h.rotate(kOrientationLandscapeLeft));
  EXPECT_EQ(bar.frame().height(), 44);
  ASSERT_TRUE(h.rotate(kOrientationPortrait));

  // Devices announced while the list shows are added without user action.
  FakeUpnpDevice server(net::kMediaServerType, "TestServer", "uuid:server-1");
  fillTestServer(server);
  FakeUpnpDevice other("urn:schemas-upnp-org:device:Basic:1", "Lamp", "uuid:lamp-1");
  announce(server);
  announce(other);
  ASSERT_TRUE(waitForRows(devices, 2)) << h.describe();
  const int lamp = rowNamed(devices, "Lamp");
  ASSERT_GE(lamp, 0);
  EXPECT_EQ(h.cellAt(devices, IndexPath{0, rowNamed(devices, "TestServer")})->accessoryType(),
            CellAccessoryType::DisclosureIndicator);
  EXPECT_EQ(h.cellAt(devices, IndexPath{0, lamp})->accessoryType(), CellAccessoryType::None);

  // Neither server nor renderer: nothing happens.
  ASSERT_TRUE(h.tapRow(devices, IndexPath{0, lamp}));
  EXPECT_EQ(upnp.navController().topViewController(), &list);
  EXPECT_EQ(list.titleLabel()->text(), "");

  FolderViewController* root_folder = tapInto(upnp, devices, "TestServer");
  ASSERT_NE(root_folder, nullptr);
  EXPECT_EQ(root_folder->title(), "root");
  EXPECT_EQ(root_folder->rootId(), "0");
  ASSERT_TRUE(PlayBack::GetInstance().server());
  EXPECT_EQ(PlayBack::GetInstance().server()->friendlyName(), "TestServer");
  EXPECT_EQ(titles(*root_folder), (std::vector<std::string>{"Empty", "Video"}));
  EXPECT_EQ(h.cellAt(root_folder->tableView(), IndexPath{0, 1})->accessoryType(),
            CellAccessoryType::DisclosureIndicator);

  FolderViewController* empty = tapInto(upnp, root_folder->tableView(), "Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title(), "Empty");
  EXPECT_EQ(empty->tableView().numberOfRows(0), 0);
  upnp.navController().popViewController(false);

  FolderViewController* video = tapInto(upnp, root_folder->tableView(), "Video");
  ASSERT_NE(video, nullptr);
  FolderViewController* clips = tapInto(upnp, video->tableView(), "Clips");
  ASSERT_NE(clips, nullptr);
  ASSERT_EQ(titles(*clips), (std::vector<std::string>{"clip", "no address"}));
  EXPECT_EQ(h.cellAt(clips->tableView(), IndexPath{0, 0})->accessoryType(), CellAccessoryType::None);
  // An item without a resource has nothing to play: no record, no player screen.
  ASSERT_TRUE(h.tapRow(clips->tableView(), IndexPath{0, 1}));
  EXPECT_EQ(player->records.size(), 0u);
  EXPECT_EQ(upnp.navController().presentedViewController(), nullptr);
  ASSERT_TRUE(h.tapRow(clips->tableView(), IndexPath{0, 0}));
  ASSERT_EQ(player->records.size(), 1u);
  EXPECT_EQ(player->records[0]->mediaPath(), kClipUrl);  // the last res
  EXPECT_EQ(player->records[0]->itemName(), kClipUrl);
  EXPECT_EQ(upnp.navController().presentedViewController(), player.get());
  EXPECT_TRUE(Application::shared().isStatusBarHidden());
  EXPECT_EQ(Application::shared().statusBarStyle(), kStatusBarStyleBlackOpaque);

  // Going back and forward again browses anew; the screen gone back to shows no row chosen.
  const int browses = server.browseCount();
  player->delegate->playEnded(false);
  EXPECT_TRUE(video->tableView().indexPathForSelectedRow());  // "Clips", under the folder shown
  upnp.navController().popViewController(false);
  EXPECT_FALSE(video->tableView().indexPathForSelectedRow());
  for (int row = 0; row < video->tableView().numberOfRows(0); ++row)
    EXPECT_FALSE(h.cellAt(video->tableView(), IndexPath{0, row})->isSelected()) << row;
  ASSERT_NE(tapInto(upnp, video->tableView(), "Clips"), nullptr);
  EXPECT_EQ(server.browseCount(), browses + 1);

  // Back to the device list: the server's row is not left highlighted either.
  while (upnp.navController().topViewController() != &list) upnp.navController().popViewController(false);
  EXPECT_FALSE(devices.indexPathForSelectedRow());
  EXPECT_FALSE(h.cellAt(devices, IndexPath{0, rowNamed(devices, "TestServer")})->isSelected());
}

// Items whose address is not a network stream's are refused with a message: no record, no player.
TEST_F(UpnpScreensTest, ItemsAddressingLocalFilesAreRefused) {
  FakeUpnpDevice server(net::kMediaServerType, "TestServer", "uuid:server-1");
  fillTestServer(server);
  server.setChildren("11", didl(didlItem("111", "file", "file:///etc/passwd") +
                                didlItem("112", "concat", "concat:/etc/passwd|/etc/group") +
                                didlItem("113", "clip", kClipUrl)));
  UpnpViewController& upnp = open();
  announce(server);
  TableView& devices = upnp.rootController().menuView();
  ASSERT_TRUE(waitForRows(devices, 1));
  FolderViewController* folder = tapInto(upnp, devices, "TestServer");
  if (folder) folder = tapInto(upnp, folder->tableView(), "Video");
  if (folder) folder = tapInto(upnp, folder->tableView(), "Clips");
  ASSERT_NE(folder, nullptr);
  for (const char* name : {"file", "concat"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(h.tapRow(folder->tableView(), IndexPath{0, rowNamed(folder->tableView(), name)}));
    EXPECT_EQ(player->records.size(), 0u);
    EXPECT_EQ(upnp.navController().presentedViewController(), nullptr);
    ASSERT_NE(h.topAlert(), nullptr);
    EXPECT_EQ(h.topAlert()->message(), "TxtAddressNotNetwork");
    EXPECT_EQ(h.topAlert()->title(), "");
    ASSERT_TRUE(h.tapAlertButton(0));
    EXPECT_EQ(h.topAlert(), nullptr);
  }
  ASSERT_TRUE(h.tapRow(folder->tableView(), IndexPath{0, rowNamed(folder->tableView(), "clip")}));
  EXPECT_EQ(player->records.size(), 1u);
}

TEST_F(UpnpScreensTest, PlayingAgainResumesWhereThePlaybackEnded) {
  FakeUpnpDevice server(net::kMediaServerType, "TestServer", "uuid:server-1");
  fillTestServer(server);
  UpnpViewController& upnp = open();
  announce(server);
  FolderViewController* clips = playClip(upnp);
  ASSERT_NE(clips, nullptr);
  ASSERT_EQ(player->records.size(), 1u);
  EXPECT_EQ(player->records[0]->currentTime(), 0);
  ASSERT_EQ(player->delegate, clips);
  EXPECT_TRUE(clips->tableView().indexPathForSelectedRow());  // the row tapped

  // The player sets the duration and the position on the record, then reports the end (a
  // position within 5 s of the end would start over).
  player->records[0]->setTotalTime(600);
  player->records[0]->setCurrentTime(42);
  player->delegate->playEnded(false);
  EXPECT_EQ(upnp.navController().presentedViewController(), nullptr);
  EXPECT_EQ(h.top(), clips);
  EXPECT_FALSE(clips->tableView().indexPathForSelectedRow());  // no row stays highlighted
  EXPECT_EQ(upnp.navController().navigationBar().frame().size.height, 44);
  std::vector<std::string> stored;
  ASSERT_TRUE(DataHelper::fetchMediaInfo(stored));
  const std::string key = player->records[0]->storageKey();
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                          [&](const std::string& line) { return line.find("," + key + ",") != std::string::npos; }))
      << ::testing::PrintToString(stored);

  const int row = rowNamed(clips->tableView(), "clip");
  ASSERT_TRUE(h.tapRow(clips->tableView(), IndexPath{0, row}));
  ASSERT_EQ(player->records.size(), 2u);
  EXPECT_EQ(player->records[1]->currentTime(), 42);
  EXPECT_EQ(playersMade, 1);  // the folder screen keeps its player screen
}

// A Browse that fails leaves no rows and says why in an alert, in the user's words: a server that
// never answers (within the injected time-out), one that answers with a SOAP fault (its UPnP error
// shown), one whose DIDL-Lite is truncated. A real empty container shows no rows and no alert.
TEST_F(UpnpScreensTest, AFailedBrowseIsToldAndNeverPassesForAnEmptyFolder) {
  ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  FakeUpnpDevice silent(net::kMediaServerType, "Silent", "uuid:silent-1");
  silent.setBrowseAnswer(FakeUpnpDevice::BrowseAnswer::Stall);
  FakeUpnpDevice broken(net::kMediaServerType, "Broken", "uuid:broken-1");
  broken.setChildren("0", didl(didlContainer("1", "Video")).substr(0, 150));
  FakeUpnpDevice refusing(net::kMediaServerType, "Refusing", "uuid:refusing-1");  // no object "0"
  FakeUpnpDevice empty(net::kMediaServerType, "Empty", "uuid:empty-1");
  empty.setChildren("0", didl(""));
  UpnpViewController& upnp = open();
  for (const FakeUpnpDevice* device : {&silent, &broken, &refusing, &empty}) announce(*device);
  TableView& devices = upnp.rootController().menuView();
  ASSERT_TRUE(waitForRows(devices, 4));
  const std::string title = "The folder could not be opened";
  const struct {
    const char* name;
    net::BrowseFailure failure;
    std::string alert;  // "title|message", or "<none>"
  } cases[] = {
      {"Silent", net::BrowseFailure::NoAnswer,
       title + "|The media server did not answer. Check that it is switched on and on this network, then try again."},
      {"Refusing", net::BrowseFailure::ServerError,
       title + "|The media server reported an error.\nNo such object (701)"},
      {"Broken", net::BrowseFailure::BadAnswer, title + "|The media server sent an answer that could not be read."},
      {"Empty", net::BrowseFailure::None, "<none>"},
  };
  for (const auto& c : cases) {
    FolderViewController* folder = tapInto(upnp, devices, c.name);
    ASSERT_NE(folder, nullptr) << c.name;
    EXPECT_EQ(folder->title(), "root");
    EXPECT_EQ(folder->tableView().numberOfRows(0), 0) << c.name;
    EXPECT_EQ(folder->browseFailure(), c.failure) << c.name;
    AlertView* alert = h.topAlert();
    EXPECT_EQ(alert ? alert->title() + "|" + alert->message() : "<none>", c.alert) << c.name;
    if (alert) {
      EXPECT_EQ(alert, folder->failureAlert());
      EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
      ASSERT_TRUE(h.tapAlertButton(0));
      EXPECT_EQ(h.topAlert(), nullptr);
    }
    upnp.navController().popViewController(false);
  }
  EXPECT_EQ(silent.browseCount(), 1);
  EXPECT_EQ(broken.browseCount(), 1);
  EXPECT_EQ(refusing.browseCount(), 1);
}

// A folder of 1,200 tracks from a server that caps its pages at 250 and tells no total arrives
// whole and in order.
TEST_F(UpnpScreensTest, ALargeFolderArrivesWholeFromAServerThatCapsItsPages) {
  FakeUpnpDevice server(net::kMediaServerType, "Library", "uuid:library-1");
  std::vector<std::string> tracks, expected;
  for (int i = 0; i < 1200; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "track %04d", i);
    tracks.push_back(didlItem(std::to_string(i), title, "http://127.0.0.1:9/" + std::to_string(i) + ".mp3"));
    expected.push_back(title);
  }
  server.setChildList("0", tracks);
  server.setPaging({.page_cap = 250, .total = 0});
  UpnpViewController& upnp = open();
  announce(server);
  TableView& devices = upnp.rootController().menuView();
  ASSERT_TRUE(waitForRows(devices, 1));
  FolderViewController* folder = tapInto(upnp, devices, "Library");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->browseFailure(), net::BrowseFailure::None);
  EXPECT_EQ(folder->tableView().numberOfRows(0), 1200);
  EXPECT_EQ(titles(*folder), expected);
  EXPECT_EQ(h.cellAt(folder->tableView(), IndexPath{0, 0})->textLabel().text(), "track 0000");
  EXPECT_EQ(server.browseCount(), 6);  // five pages and the empty one that ends the list
}

// Titles holding a direction override or a line break show with "?" in their place in the device
// list, the folder rows and a folder's title, so that none shows reordered or cut; the titles
// themselves are kept as sent.
TEST_F(UpnpScreensTest, TitlesShowEveryCharacterInItsPlace) {
  FakeUpnpDevice server(net::kMediaServerType, "Media\xe2\x80\xaeServer", "uuid:names-1");
  server.setChildren("0", didl(didlContainer("1", "rlo-\xe2\x80\xaegpm.exe") + didlItem("2", "a\nb.mp4", kClipUrl)));
  server.setChildren("1", didl(""));
  UpnpViewController& upnp = open();
  announce(server);
  TableView& devices = upnp.rootController().menuView();
  ASSERT_TRUE(waitForRows(devices, 1));
  FolderViewController* folder = tapInto(upnp, devices, "Media?Server");
  ASSERT_NE(folder, nullptr) << h.cellAt(devices, IndexPath{0, 0})->textLabel().text();
  EXPECT_EQ(titles(*folder), (std::vector<std::string>{"rlo-\xe2\x80\xaegpm.exe", "a\nb.mp4"}));
  EXPECT_EQ(h.cellAt(folder->tableView(), IndexPath{0, 0})->textLabel().text(), "rlo-?gpm.exe");
  EXPECT_EQ(h.cellAt(folder->tableView(), IndexPath{0, 1})->textLabel().text(), "a?b.mp4");
  FolderViewController* inner = tapInto(upnp, folder->tableView(), "rlo-?gpm.exe");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->title(), "rlo-?gpm.exe");
}

net::ControlPointOptions patientOptions() {
  net::ControlPointOptions options = testOptions();
  options.browse_timeout_ms = 120000;
  return options;
}

class UpnpScreensPatientTest : public ::testing::Test, public UpnpScene {
 protected:
  UpnpScreensPatientTest() : UpnpScene(patientOptions()) {}
  void SetUp() override { ASSERT_TRUE(started); }
};

// While a server keeps its answer back the folder screen is up and the main loop runs; leaving the
// screen ends the Browse at once (the server sees the connection close long before the 120 s
// time-out), and nothing is told of it.
TEST_F(UpnpScreensPatientTest, LeavingAFolderCancelsItsBrowse) {
  ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  FakeUpnpDevice silent(net::kMediaServerType, "Silent", "uuid:silent-1");
  silent.setBrowseAnswer(FakeUpnpDevice::BrowseAnswer::Stall);
  UpnpViewController& upnp = open();
  point.handleDatagram(silent.aliveNotify(), {127, 0, 0, 1}, 1900);
  TableView& devices = upnp.rootController().menuView();
  ASSERT_TRUE(waitForRows(devices, 1));
  FolderViewController* folder = tapInto(upnp, devices, "Silent", false);
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->browsing());  // the tap came back with the server still silent
  EXPECT_EQ(folder->tableView().numberOfRows(0), 0);
  ASSERT_TRUE(h.loop().runUntil([&] { return silent.browseCount() == 1; }, 30000));
  const std::weak_ptr<void> alive = folder->weakSelf();
  upnp.navController().popViewController(false);
  EXPECT_TRUE(alive.expired());
  EXPECT_TRUE(h.loop().runUntil([&] { return silent.stallsEnded() == 1; }, 60000));
  h.loop().runFor(100);
  EXPECT_EQ(h.topAlert(), nullptr);
  EXPECT_EQ(h.top(), &upnp.rootController());
}

net::ControlPointOptions pagedOptions() {
  net::ControlPointOptions options = testOptions();
  options.browse_timeout_ms = 30000;
  options.browse_page_count = 10;
  options.browse_deadline_ms = 2000;
  return options;
}

// Folders of 30 tracks in pages of 10, within a deadline of 2 s.
class UpnpSlowFolderTest : public ::testing::Test, public UpnpScene {
 protected:
  UpnpSlowFolderTest() : UpnpScene(pagedOptions()) {
    std::vector<std::string> tracks;
    for (int i = 0; i < 30; ++i)
      tracks.push_back(didlItem(std::to_string(i), "track " + std::to_string(i), "http://127.0.0.1:9/t.mp3"));
    server.setChildList("0", tracks);
  }
  void SetUp() override {
    ASSERT_TRUE(started);
    ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  }
  // Opens the browser and taps the server's row without waiting for the browse.
  FolderViewController* openFolder() {
    UpnpViewController& upnp = open();
    point.handleDatagram(server.aliveNotify(), {127, 0, 0, 1}, 1900);
    TableView& devices = upnp.rootController().menuView();
    if (!waitForRows(devices, 1)) return nullptr;
    return tapInto(upnp, devices, "Library", false);
  }
  // The loading symbol spins in the navigation bar, or is nowhere.
  bool loadingShown(FolderViewController& folder) {
    const ActivityIndicatorView& spinner = folder.loadingView();
    const BarButtonItemPtr& item = folder.navigationItem().rightBarButtonItem();
    const bool in_bar = item && item->itemView().get() == &spinner &&
                        spinner.superview() == &folder.navigationController()->navigationBar();
    EXPECT_EQ(in_bar, spinner.isAnimating() && !spinner.isHidden());
    return in_bar;
  }
  bool waitRows(FolderViewController& folder, int rows) { return waitForRows(folder.tableView(), rows, 30000); }

  FakeUpnpDevice server{net::kMediaServerType, "Library", "uuid:library-1"};
};

// While a page is awaited the loading symbol spins in the navigation bar, and each page's rows
// show as the page comes; it goes once the last page came.
TEST_F(UpnpSlowFolderTest, RowsShowPageByPageUnderTheLoadingSymbol) {
  server.holdFrom(0);
  FolderViewController* folder = openFolder();
  ASSERT_NE(folder, nullptr);
  h.window().layoutIfNeeded();
  EXPECT_TRUE(loadingShown(*folder)) << h.describe();
  EXPECT_EQ(folder->tableView().numberOfRows(0), 0);
  for (int rows : {10, 20}) {
    server.holdFrom(size_t(rows));
    ASSERT_TRUE(waitRows(*folder, rows));
    h.loop().runFor(100);
    h.window().layoutIfNeeded();
    EXPECT_EQ(folder->tableView().numberOfRows(0), rows);
    EXPECT_TRUE(folder->browsing());
    EXPECT_TRUE(loadingShown(*folder)) << rows;
    EXPECT_EQ(h.cellAt(folder->tableView(), IndexPath{0, rows - 1})->textLabel().text(),
              "track " + std::to_string(rows - 1));
  }
  server.holdFrom(SIZE_MAX);
  ASSERT_TRUE(h.loop().runUntil([&] { return !folder->browsing(); }, 30000));
  h.window().layoutIfNeeded();
  EXPECT_EQ(folder->tableView().numberOfRows(0), 30);
  EXPECT_FALSE(loadingShown(*folder));
  EXPECT_EQ(h.topAlert(), nullptr);
}

// Past the folder's deadline the rows that came stay, with no alert; a page that fails after
// others keeps their rows and says why.
TEST_F(UpnpSlowFolderTest, ADeadlineOrALaterFailureKeepsTheRowsThatCame) {
  server.holdFrom(20);
  FolderViewController* folder = openFolder();
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(h.loop().runUntil([&] { return !folder->browsing(); }, 30000));
  EXPECT_EQ(folder->tableView().numberOfRows(0), 20);
  EXPECT_EQ(folder->browseFailure(), net::BrowseFailure::None);
  EXPECT_EQ(h.topAlert(), nullptr);
  EXPECT_FALSE(loadingShown(*folder));
  wifi->upnpViewController()->navController().popViewController(false);
  server.holdFrom(SIZE_MAX);

  server.setPaging({.fault_from = 10});
  UpnpViewController& upnp = *wifi->upnpViewController();
  folder = tapInto(upnp, upnp.rootController().menuView(), "Library");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->tableView().numberOfRows(0), 10);
  EXPECT_EQ(folder->browseFailure(), net::BrowseFailure::ServerError);
  ASSERT_NE(h.topAlert(), nullptr);
  EXPECT_EQ(h.topAlert()->message(), "The media server reported an error.\nNo such object (701)");
  EXPECT_FALSE(loadingShown(*folder));
}

TEST_F(UpnpScreensTest, RendererEventsAreLoggedOnlyForTheChosenRenderer) {
  FakeUpnpDevice first(net::kMediaRendererType, "First", "uuid:first-1");
  FakeUpnpDevice second(net::kMediaRendererType, "Second", "uuid:second-1");
  UpnpViewController& upnp = open();
  announce(first);
  announce(second);
  RootViewController& list = upnp.rootController();
  TableView& devices = list.menuView();
  ASSERT_TRUE(waitForRows(devices, 2));
  EXPECT_EQ(h.cellAt(devices, IndexPath{0, rowNamed(devices, "First")})->accessoryType(), CellAccessoryType::None);

  ASSERT_TRUE(h.tapRow(devices, IndexPath{0, rowNamed(devices, "First")}));
  EXPECT_EQ(list.titleLabel()->text(), "First");
  EXPECT_EQ(upnp.navController().topViewController(), &list);
  EXPECT_EQ(PlayBack::GetInstance().observedSubscription(), first.subscriptionId());

  EXPECT_EQ(stoppedLinesLogged([&] {
              EXPECT_EQ(first.sendTransportState("PLAYING"), 200);
              EXPECT_EQ(first.sendTransportState("STOPPED"), 200);
            }),
            1);

  ASSERT_TRUE(h.tapRow(devices, IndexPath{0, rowNamed(devices, "Second")}));
  EXPECT_EQ(list.titleLabel()->text(), "Second");
  // The first subscription stays (its events are still accepted) but they reach nobody.
  EXPECT_EQ(stoppedLinesLogged([&] { EXPECT_EQ(first.sendTransportState("STOPPED"), 200); }), 0);
  EXPECT_EQ(stoppedLinesLogged([&] { EXPECT_EQ(second.sendTransportState("STOPPED"), 200); }), 1);

  // Choosing the first again observes its existing subscription.
  ASSERT_TRUE(h.tapRow(devices, IndexPath{0, rowNamed(devices, "First")}));
  EXPECT_EQ(stoppedLinesLogged([&] {
              EXPECT_EQ(first.sendTransportState("STOPPED"), 200);
              EXPECT_EQ(second.sendTransportState("STOPPED"), 200);
            }),
            1);
  EXPECT_EQ(first.subscribeCount(), 1);
  EXPECT_EQ(second.subscribeCount(), 1);
}

TEST_F(UpnpScreensTest, BackClosesTheBrowserAndReopeningListsAgain) {
  FakeUpnpDevice server(net::kMediaServerType, "TestServer", "uuid:server-1");
  UpnpViewController* first = &open();
  // The closed browser's address may come back for the new one: tell them apart by ownership.
  const std::weak_ptr<void> first_owner = first->weakSelf();
  announce(server);
  ASSERT_TRUE(waitForRows(first->rootController().menuView(), 1));
  ASSERT_TRUE(h.tapBarItem("backBtn")) << h.describe();
  EXPECT_EQ(browserNav->topViewController(), wifi.get());
  EXPECT_EQ(browserNav->presentedViewController(), nullptr);
  EXPECT_EQ(h.top(), wifi.get());

  // A new browser with a new device list, which shows the devices already known.
  UpnpViewController& second = open();
  EXPECT_TRUE(first_owner.expired());
  EXPECT_FALSE(second.weakSelf().expired());
  EXPECT_EQ(second.rootController().menuView().numberOfRows(0), 1);
  EXPECT_EQ(browserNav->topViewController(), &second);
}

}  // namespace
}  // namespace velk::test
