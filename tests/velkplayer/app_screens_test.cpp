// The app's screens wired together, headless: the menu's Wi-Fi and Settings entries show the real
// Wi-Fi transfer and settings screens in the browser, the settings screen opens the real
// subtitle style screen, a file tapped in the browser plays on the real player screen; the app's
// options.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/passcode/gc_pin_view_controller.h"
#include "app/settings/sleep_setting_controller.h"
#include "app/settings/setting_view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/menu_view_controller.h"
#include "engine/av_decoder_lib.h"
#include "library/file_detail_view_controller.h"
#include "library/j_list_view_cell.h"
#include "library/media_item.h"
#include "library/start_view_controller.h"
#include "library/video_list_view_controller.h"
#include "network/screens/stream_web_view_controller.h"
#include "network/screens/wifi_view_controller.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/device.h"
#include "platform/ui/render.h"
#include "platform/ui/screen.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/web_view.h"
#include "player/subtitle_style_controller.h"
#include "player/video_display_view_controller.h"
#include "support/loopback_servers.h"
#include "support/paths.h"
#include "velkplayer/app_options.h"
#include "velkplayer/screen_factory.h"

namespace velk {
namespace {

using namespace platform::ui;

// The app launched with its screens registered, under a fresh device root.
using platform::ui::testing::isVisible;
using platform::ui::testing::windowCenter;

class AppScreens : public ::testing::Test {
 protected:
  bool launch() {
    registerAppScreens();
    d = makeAppDelegate();
    h.app().setDelegate(d.get());
    return h.app().launch();
  }
  ~AppScreens() override {
    h.app().setDelegate(nullptr);
    d.reset();
    setBrowserScreenFactory({});
    setSubtitleControllerFactory({});
    WebView::setPageLoader(nullptr);
    StreamWebViewController::clearCatalogueServer();
  }

  // Whether a touch at the view's centre reaches it (or one of its subviews) in the app's window.
  bool reachable(View& v) {
    Window& w = d->window();
    w.layoutIfNeeded();
    View* hit = w.hitTest(w.convertPointFrom(platform::ui::testing::windowCenter(v), nullptr));
    return hit && hit->isDescendantOf(&v);
  }

  test::ScopedDeviceRoot root;
  testing::UiHarness h;
  std::unique_ptr<AppDelegate> d;
};

TEST_F(AppScreens, MenuEntriesShowTheRealScreensInTheBrowser) {
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();

  auto shown = [&](auto* screen) {
    return screen && screen->isViewLoaded() && testing::isVisible(screen->view()) && screen->view().window();
  };
  ASSERT_TRUE(h.tap(menu.btnWifi()));
  ASSERT_EQ(d->window().topViewController(), &browser);
  ASSERT_NE(browser.wifiViewController(), nullptr);
  EXPECT_TRUE(shown(browser.wifiViewController()));
  // The Wi-Fi transfer screen itself shows inside the browser's content area.
  View* wifi = testing::findView([](View& v) { return dynamic_cast<WifiViewController*>(v.viewController()) != nullptr; });
  ASSERT_NE(wifi, nullptr) << h.describe();
  EXPECT_TRUE(testing::isVisible(*wifi));
  EXPECT_TRUE(wifi->isDescendantOf(&browser.contentView()));
  EXPECT_EQ(wifi->bounds().size, browser.contentView().bounds().size);

  d->navigationController().popViewController(false);
  ASSERT_TRUE(h.tap(menu.btnSetting()));
  ASSERT_NE(dynamic_cast<SettingViewController*>(browser.settingViewController()), nullptr);
  EXPECT_TRUE(shown(browser.settingViewController()));
  EXPECT_FALSE(testing::isVisible(browser.wifiViewController()->view()));
}

TEST_F(AppScreens, TheSettingsScreenOpensTheSubtitleStyleScreenAndItsBackButtonReturns) {
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  ASSERT_TRUE(h.tap(menu.btnSetting()));
  auto* settings = dynamic_cast<SettingViewController*>(browser.settingViewController());
  ASSERT_NE(settings, nullptr);

  // The subtitle style row; tapped as a view, since it lives in the app's window.
  TableViewCell* row = h.cellAt(settings->settingTable(), IndexPath{2, 1});
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(h.tap(*row));
  auto* style = dynamic_cast<SubtitleStyleController*>(d->navigationController().topViewController());
  ASSERT_NE(style, nullptr) << h.describe();
  EXPECT_TRUE(testing::isVisible(style->view()));
  EXPECT_NE(style->view().window(), nullptr);
  // A slider change on it is stored at once (sent as the slider sends it: the harness drags only
  // in its own window).
  style->slBorder().setValue(1);
  style->slBorder().sendActions(kControlEventValueChanged);
  EXPECT_EQ(DataHelper::getBorderSize(), 10);

  ASSERT_TRUE(h.tap(*style->btnReturn()->customView()));
  EXPECT_EQ(d->navigationController().topViewController(), &browser);
}

TEST_F(AppScreens, TheMenuStreamButtonShowsTheCataloguePage) {
  ASSERT_TRUE(launch());
  std::vector<std::string> requested;
  WebView::setPageLoader([&](const std::string& url, WebView::Done done) {
    requested.push_back(url);
    done(true, R"(<a href="list.aspx?t=1">Radio</a>)");
  });
  ASSERT_TRUE(StreamWebViewController::setCatalogueServer("http://127.0.0.1:9/"));
  MenuViewController& menu = *d->menuViewController();
  ASSERT_TRUE(h.tap(menu.btnStream()));
  auto* page = dynamic_cast<StreamWebViewController*>(d->navigationController().topViewController());
  ASSERT_NE(page, nullptr) << h.describe();
  EXPECT_EQ(page, menu.streamWebViewController());
  EXPECT_TRUE(testing::isVisible(page->webView()));
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0].rfind("http://127.0.0.1:9/wapstream.aspx?v=", 0), 0u) << requested[0];
  EXPECT_EQ(page->webView().links(), (std::vector<std::string>{"http://127.0.0.1:9/list.aspx?t=1"}));
}

// With the catalogue server set before the app starts (as the command line sets it), the page is
// fetched once: at the first press of Streams, not at start, not by the browser's screens and not
// again on a later press.
TEST_F(AppScreens, TheCataloguePageIsFetchedOnceAtTheFirstPressOfStreams) {
  test::AnsweringServer catalogue(
      [](const std::string&) { return test::AnsweringServer::reply("HTTP/1.1 200 OK", "<a href=\"list.aspx?t=1\">Radio</a>"); });
  ASSERT_TRUE(StreamWebViewController::setCatalogueServer(catalogue.url("/")));
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  h.loop().runFor(1500);  // past the page's one-second re-centring
  EXPECT_EQ(catalogue.heads().size(), 0u) << "fetched at start";
  for (Button* entry : {&menu.btnDocument(), &menu.btnWifi(), &menu.btnSetting()}) {
    ASSERT_TRUE(h.tap(*entry)) << h.describe();
    h.loop().runFor(300);
    d->navigationController().popViewController(false);
  }
  EXPECT_EQ(catalogue.heads().size(), 0u) << "fetched by the browser";
  for (int press = 0; press < 2; ++press) {
    ASSERT_TRUE(h.tap(menu.btnStream())) << h.describe();
    auto* page = dynamic_cast<StreamWebViewController*>(d->navigationController().topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(h.loop().runUntil([&] { return !page->webView().isLoading(); }, 20000));
    d->navigationController().popViewController(false);
  }
  h.loop().runFor(300);
  const auto heads = catalogue.heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].rfind("GET ", 0), 0u) << heads[0];
  EXPECT_NE(heads[0].find("/wapstream.aspx?v="), std::string::npos) << heads[0];
}

TEST_F(AppScreens, TheSettingsRowsLieInTheContentAreaAndTakeTouches) {
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  ASSERT_TRUE(h.tap(menu.btnSetting()));
  auto* settings = dynamic_cast<SettingViewController*>(browser.settingViewController());
  ASSERT_NE(settings, nullptr);
  TableView& table = settings->settingTable();
  View& content = browser.contentView();
  const Rect area = content.convertRectTo(content.bounds(), nullptr);
  const Rect shown = table.convertRectTo(table.bounds(), nullptr);
  EXPECT_EQ(area.intersection(shown), shown) << "table " << shown.y() << ".." << shown.maxY() << ", area "
                                             << area.y() << ".." << area.maxY();
  // The seek step row, scrolled into view: its slider takes a touch and a drag moves it.
  TableViewCell* step = h.cellAt(table, IndexPath{0, 6});
  ASSERT_NE(step, nullptr);
  EXPECT_TRUE(reachable(settings->proStepValue())) << h.describe();
  // Nothing of the screen is drawn outside the area: the content area clips its children.
  EXPECT_TRUE(content.clipsToBounds());
}

// The mouse wheel over the Wi-Fi screen brings its UPNP row, below the fold, into view; over the
// settings screen it reaches the last row.
TEST_F(AppScreens, TheWheelScrollsTheWifiAndSettingsScreens) {
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  Window& w = d->window();
  View& content = browser.contentView();
  auto inContent = [&](View& v) {
    const Rect r = v.convertRectTo(v.bounds(), &content);
    return content.bounds().intersection(r) == r;
  };
  ASSERT_TRUE(h.tap(menu.btnWifi()));
  View* shown = platform::ui::testing::findView(
      [](View& v) { return dynamic_cast<WifiViewController*>(v.viewController()) != nullptr && isVisible(v); });
  ASSERT_NE(shown, nullptr);
  TableView& wifi = static_cast<WifiViewController*>(shown->viewController())->tblWifi();
  // In portrait the whole table shows; in landscape its last row is below the fold.
  w.layoutIfNeeded();
  ASSERT_TRUE(w.rotateTo(kOrientationLandscapeLeft));
  w.layoutIfNeeded();
  TableViewCell* upnp = wifi.cellForRow(IndexPath{1, 0});
  ASSERT_TRUE(upnp == nullptr || !inContent(*upnp)) << "the row is above the fold already";
  for (int i = 0; i < 10 && w.scrollWheel(windowCenter(content), 1); ++i) w.layoutIfNeeded();
  upnp = wifi.cellForRow(IndexPath{1, 0});
  ASSERT_NE(upnp, nullptr);
  EXPECT_TRUE(inContent(*upnp));

  ASSERT_TRUE(w.rotateTo(kOrientationPortrait));
  ASSERT_TRUE(h.tap(browser.btnBackOrigin()));
  ASSERT_TRUE(h.tap(menu.btnSetting()));
  auto* settings = dynamic_cast<SettingViewController*>(browser.settingViewController());
  ASSERT_NE(settings, nullptr);
  TableView& table = settings->settingTable();
  for (int i = 0; i < 40 && w.scrollWheel(windowCenter(content), 1); ++i) w.layoutIfNeeded();
  TableViewCell* rate = table.cellForRow(IndexPath{7, 0});
  ASSERT_NE(rate, nullptr);
  EXPECT_TRUE(inContent(*rate));
  EXPECT_EQ(table.contentOffset().y, table.contentSize().height - table.bounds().height());
}

// After a playback the browser stops rescanning its folder each time the file list shows; the list
// still names its folder, and still lists what arrived meanwhile.
TEST_F(AppScreens, AfterAPlaybackTheFileListNamesItsFolderAndListsNewFiles) {
  const std::string home = root.host("/var/mobile/Media");
  std::filesystem::create_directories(home);
  std::filesystem::create_symlink(test::fixturePath("play_10s.mp4"), home + "/film.mp4");
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  auto listed = [&] {
    std::vector<std::string> names;
    for (const auto& item : *browser.videoListViewController()->listItems()) names.push_back(item->itemName());
    return names;
  };
  ASSERT_TRUE(h.tap(menu.btnDocument()));
  browser.playEnded(false);  // a playback closed by the user: rescans are off from now on
  ASSERT_TRUE(browser.disableRefresh());

  for (Button* entry : {&menu.btnSetting(), &menu.btnWifi()}) {
    SCOPED_TRACE(entry->identifier());
    ASSERT_TRUE(h.tap(browser.btnHome()));
    ASSERT_TRUE(h.tap(*entry));
    // A file arrives while the other screen is up.
    const std::string name = "new-" + entry->identifier() + ".mp4";
    std::filesystem::copy_file(test::fixturePath("play_10s.mp4"), home + "/" + name);
    ASSERT_TRUE(h.tap(browser.btnBackOrigin()));
    ASSERT_EQ(d->window().topViewController(), &menu);
    ASSERT_TRUE(h.tap(menu.btnDocument()));
    EXPECT_EQ(browser.navItem().title(), "Media");
    EXPECT_EQ(browser.btnBackOrigin().titleForState(kControlStateNormal), "mobile");
    const auto names = listed();
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << h.describe();
  }
  // Unchanged, the folder is not rescanned: the same records stay listed.
  const auto first = browser.videoListViewController()->listItems()->front();
  ASSERT_TRUE(h.tap(browser.btnHome()));
  ASSERT_TRUE(h.tap(menu.btnDocument()));
  EXPECT_EQ(browser.videoListViewController()->listItems()->front(), first);
  // The back button goes to the parent folder, not to the menu.
  ASSERT_TRUE(h.tap(browser.btnBackOrigin()));
  EXPECT_EQ(d->window().topViewController(), &browser);
  EXPECT_EQ(browser.navItem().title(), "mobile");
}

TEST(AppOptions, ParsesTheCommandLine) {
  using platform::device::DeviceKind;
  struct Case {
    std::vector<const char*> args;
    bool ok;
    std::optional<std::string> root;
    std::optional<DeviceKind> device;
    std::optional<std::string> catalogue = std::nullopt;
  };
  const Case cases[] = {
      {{}, true, std::nullopt, std::nullopt},
      {{"--root", "/tmp/r", "--device", "pad"}, true, "/tmp/r", DeviceKind::Pad},
      {{"--device", "phone"}, true, std::nullopt, DeviceKind::Phone},
      {{"--device", "tv"}, false, {}, {}},
      {{"--root"}, false, {}, {}},
      {{"--root", ""}, false, {}, {}},
      {{"--loop"}, false, {}, {}},
      {{"--catalogue", "http://127.0.0.1:8000/cat/"}, true, std::nullopt, std::nullopt, "http://127.0.0.1:8000/cat/"},
      {{"--catalogue", "https://catalogue.example"}, true, std::nullopt, std::nullopt, "https://catalogue.example"},
      {{"--catalogue", "ftp://catalogue.example"}, false, {}, {}},
      {{"--catalogue", "catalogue.example"}, false, {}, {}},
      {{"--catalogue"}, false, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"velkplayer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    auto o = parseAppOptions(static_cast<int>(argv.size()), argv.data(), &error);
    ASSERT_EQ(o.has_value(), c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << error;
    if (!o) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o->root, c.root);
    EXPECT_EQ(o->device, c.device);
    EXPECT_EQ(o->catalogue, c.catalogue);
  }
  const char* help[] = {"velkplayer", "--help"};
  std::string error;
  EXPECT_TRUE(parseAppOptions(2, help, &error)->help);
}

TEST_F(AppScreens, AFileTappedInTheBrowserPlaysAndResumesWhereItWasClosed) {
  std::filesystem::create_directories(root.host("/var/mobile/Media"));
  std::filesystem::create_symlink(test::fixturePath("play_10s.mp4"), root.host("/var/mobile/Media/film.mp4"));
  DataHelper::setUseIpod(false);
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  ASSERT_TRUE(h.tap(menu.btnDocument()));
  ASSERT_EQ(d->window().topViewController(), &browser);
  TableView& table = browser.videoListViewController()->tableView();
  AvDecoderLib& engine = *d->avDecoder();
  TAVDecoderShared& r = *engine.get_shareinfo();

  auto items = browser.videoListViewController()->listItems();
  ASSERT_TRUE(items && items->size() == 1) << h.describe();
  auto play = [&] {
    d->window().layoutIfNeeded();
    TableViewCell* cell = h.cellAt(table, IndexPath{0, 0});
    if (!cell || !h.tap(*cell)) return false;
    h.advance(VideoDisplayViewController::kStartDelay_ms);
    return h.loop().runUntil([&] { return r.iPlaying.load() == 1; }, 20000);
  };
  ASSERT_TRUE(play());
  auto* player = dynamic_cast<VideoDisplayViewController*>(browser.videoDisplayViewController());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(d->window().topViewController(), player);
  std::shared_ptr<MediaItem> item = player->mediaItem();
  ASSERT_TRUE(h.loop().runUntil([&] { return r.display_pts.load() >= 3000; }, 20000));
  h.advance(1000);  // the position goes into the record
  const int stored = item->currentTime();
  EXPECT_GE(stored, 3);
  player->dismiss();
  EXPECT_EQ(d->window().topViewController(), &browser);
  EXPECT_EQ(engine.videoThread(), nullptr);

  // Opened again, it goes on from the stored position.
  ASSERT_TRUE(play());
  EXPECT_EQ(item->currentTime(), stored);
  ASSERT_TRUE(h.loop().runUntil([&] { return r.display_pts.load() > 0; }, 20000));
  EXPECT_GE(r.display_pts.load() + 1000, stored * 1000);
  player->dismiss();
  engine.waitForRetiredPlayback();
}

// ---- turning the device ----

std::string text(const Rect& r) {
  std::ostringstream o;
  o << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
  return o.str();
}

// Equal but for the float noise that quarter turns leave in converted coordinates.
bool near(const Rect& a, const Rect& b) {
  return std::abs(a.x() - b.x()) < 0.01f && std::abs(a.y() - b.y()) < 0.01f &&
         std::abs(a.width() - b.width()) < 0.01f && std::abs(a.height() - b.height()) < 0.01f;
}

// Collects what is out of place, one line each, for the failure message.
struct LayoutFaults {
  std::string where;
  std::ostringstream out;
  void expect(bool ok, const std::string& what) {
    if (!ok) out << "  " << where << ": " << what << "\n";
  }
  void expectFrame(const View& v, const View& in, const Rect& want, const std::string& name) {
    const Rect got = v.convertRectTo(v.bounds(), &in);
    expect(near(got, want), name + " at " + text(got) + ", expected " + text(want));
  }
};

// The browser's own parts against its view: bars, content area, closed panels, and the shown
// child filling the content area.
void checkBrowser(StartViewController_IP& browser, Size interface, LayoutFaults& f) {
  View& root = browser.view();
  const float W = interface.width, H = interface.height;
  f.expect(root.bounds().size == interface, "browser view " + text(root.bounds()));
  f.expectFrame(browser.customNavBar(), root, Rect(0, 0, W, 44), "navigation bar");
  // Down to the update line above the toolbar, or to the bottom while the toolbar is hidden.
  f.expectFrame(browser.contentView(), root, Rect(0, 44, W, isVisible(browser.toolBar()) ? H - 108 : H - 44),
                "content area");
  if (isVisible(browser.toolBar())) f.expectFrame(browser.toolBar(), root, Rect(0, H - 44, W, 44), "toolbar");
  // Closed panels rest off screen.
  for (View* panel : {&browser.playlistView(), &browser.sortView()}) {
    if (panel == &browser.playlistView() && browser.showPlaylist()) continue;
    const Rect r = panel->convertRectTo(panel->bounds(), &root);
    f.expect(!isVisible(*panel) || !r.intersects(root.bounds()), panel->identifier() + " on screen at " + text(r));
  }
  for (ViewController* child : std::initializer_list<ViewController*>{
           browser.videoListViewController(), browser.wifiViewController(), browser.settingViewController()})
    if (child && child->isViewLoaded() && isVisible(child->view()))
      f.expectFrame(child->view(), browser.contentView(), browser.contentView().bounds(), child->className());
}

// The file list's rows: as wide as the list, with the lock icon and (in check mode) the detail
// button at the right edge, inside the content area.
void checkFileList(StartViewController_IP& browser, LayoutFaults& f) {
  auto* list = browser.videoListViewController();
  TableView& table = list->tableView();
  const float w = table.bounds().width();
  f.expect(!table.visibleCells().empty(), "no rows shown");
  for (TableViewCell* cell : table.visibleCells()) {
    f.expect(cell->frame().width() == w, "row width " + std::to_string(cell->frame().width()));
    for (int tag : {JListViewCell::kTagLock, JListViewCell::kTagDetail}) {
      View* v = cell->contentView().viewWithTag(tag);
      if (!v || !isVisible(*v)) continue;
      f.expect(v->frame().x() == w - 29, "icon " + std::to_string(tag) + " at x " + std::to_string(v->frame().x()));
      const Rect r = v->convertRectTo(v->bounds(), &browser.contentView());
      f.expect(browser.contentView().bounds().intersection(r) == r, "icon outside the content area " + text(r));
    }
  }
}

class TurningScreens : public AppScreens {
 protected:
  // The screen's size in an orientation (the browser and the player hide the status bar).
  Size interfaceSize(InterfaceOrientation o) {
    const Size portrait = Screen::main().bounds().size;
    return isLandscape(o) ? Size{portrait.height, portrait.width} : portrait;
  }
  // Turns left, back, right and back, checking after each turn.
  void turnBothWays(const std::function<void(InterfaceOrientation, LayoutFaults&)>& check) {
    for (InterfaceOrientation o : {kOrientationLandscapeLeft, kOrientationPortrait, kOrientationLandscapeRight,
                                   kOrientationPortrait}) {
      ASSERT_TRUE(d->window().rotateTo(o));
      d->window().layoutIfNeeded();
      LayoutFaults f;
      f.where = "orientation " + std::to_string(o);
      check(o, f);
      EXPECT_EQ(f.out.str(), "") << h.describe();
    }
  }
  // Every screen, opened one after the other as a person would, turned both ways.
  void turnEveryScreen();
  void keepThePlayerInLandscape();
  void turnThePlayerUpsideDown();
  void passcodeTurns(bool fromSettings);
};

void TurningScreens::turnEveryScreen() {
  const std::string home = root.host("/var/mobile/Media");
  std::filesystem::create_directories(home + "/locked");
  std::filesystem::create_directories(home + "/open");
  std::filesystem::create_symlink(test::fixturePath("play_10s.mp4"), home + "/film.mp4");
  DataHelper::setUseIpod(false);
  ASSERT_TRUE(launch());
  const bool pad = AppConfig::isPad();
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  auto listed = [&](const std::string& name) -> std::shared_ptr<MediaItem> {
    for (auto& item : *browser.videoListViewController()->listItems())
      if (item->itemName() == name) return std::static_pointer_cast<MediaItem>(item);
    return nullptr;
  };
  auto details = [&] { return browser.fileDetailViewController(); };
  auto settings = [&] { return dynamic_cast<SettingViewController*>(browser.settingViewController()); };
  auto style = [&] { return dynamic_cast<SubtitleStyleController*>(d->navigationController().topViewController()); };
  auto player = [&] { return dynamic_cast<VideoDisplayViewController*>(d->window().topViewController()); };
  // Whether v lies wholly inside `in`'s bounds.
  auto inside = [](View& v, View& in) {
    const Rect r = v.convertRectTo(v.bounds(), &in);
    return in.bounds().intersection(r) == r;
  };

  struct Case {
    const char* name;
    std::function<void()> open;
    std::function<void(InterfaceOrientation, LayoutFaults&)> check;
  };
  auto browserCheck = [&](InterfaceOrientation o, LayoutFaults& f) { checkBrowser(browser, interfaceSize(o), f); };
  auto playerCheck = [&](InterfaceOrientation o, LayoutFaults& f) {
    VideoDisplayViewController* shown = player();
    f.expect(shown != nullptr, "no player on top");
    if (!shown) return;
    View& v = shown->view();
    const Rect frame = v.convertRectTo(v.bounds(), nullptr);
    f.expect(near(frame, d->window().bounds()), "player view at " + text(frame));
    f.expect(v.bounds().size == interfaceSize(o), "player bounds " + text(v.bounds()));
    const float W = v.bounds().width();
    f.expect(shown->topView->frame().width() == W, "top bar " + text(shown->topView->frame()));
    f.expect(shown->toolView->frame().maxX() == W, "tool column " + text(shown->toolView->frame()));
    const Rect hud = shown->HUDView->frame();
    f.expect(std::abs(hud.midX() - W / 2) < 1 && hud.maxY() <= v.bounds().height(), "controls " + text(hud));
  };
  // The details screen fills the screen, and the values beside the icon and the captions (the
  // name first) run to 10 points from its right edge.
  auto detailsCheck = [&](InterfaceOrientation o, LayoutFaults& f) {
    View& v = details()->view();
    f.expect(v.bounds().size == interfaceSize(o), "details bounds " + text(v.bounds()));
    FileDetailViewController& screen = *details();
    const bool folder = isVisible(screen.folderView());
    View& panel = folder ? screen.folderView() : screen.fileView();
    f.expect(panel.bounds().width() == v.bounds().width(), "panel " + text(panel.frame()));
    const std::vector<View*> values =
        folder ? std::vector<View*>{&screen.folderName(), &screen.folderInfo(), &screen.folderCreated(),
                                    &screen.folderPath()}
               : std::vector<View*>{&screen.fileName(), &screen.fileInfo(), &screen.videoInfo(), &screen.audioInfo()};
    for (View* value : values)
      f.expect(value->frame().maxX() == panel.bounds().width() - 10,
               value->identifier() + " at " + text(value->frame()));
  };
  const Case cases[] = {
      {"menu",
       [] {},
       [&](InterfaceOrientation, LayoutFaults& f) {
         // Everything of the menu lies on the screen; the four buttons take touches.
         View& v = menu.view();
         for (View* part : std::initializer_list<View*>{&menu.lblName(), &menu.btnDocument(), &menu.lbDoc(),
                                                        &menu.btnWifi(), &menu.lbWifi(), &menu.btnSetting(),
                                                        &menu.lbSetting(), &menu.btnStream(), &menu.lbStream(),
                                                        &menu.ratingView(), &menu.lblTwitter(), &menu.lbVersion()})
           f.expect(inside(*part, v), part->identifier() + " off the screen at " +
                                          text(part->convertRectTo(part->bounds(), &v)));
         for (View* button : std::initializer_list<View*>{&menu.btnDocument(), &menu.btnWifi(), &menu.btnSetting(),
                                                          &menu.btnStream()})
           f.expect(reachable(*button), button->identifier() + " does not take touches");
       }},
      {"file list",
       [&] {
         ASSERT_TRUE(h.tap(menu.btnDocument()));
         // A protected folder shows its lock icon.
         listed("locked")->setPassword("1234");
         browser.videoListViewController()->reloadData();
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         browserCheck(o, f);
         checkFileList(browser, f);
         View* lock = browser.videoListViewController()->tableView().visibleCells().at(0)->contentView().viewWithTag(
             JListViewCell::kTagLock);
         f.expect(lock && isVisible(*lock), "no lock icon on the protected folder");
       }},
      {"file details first opened in landscape",
       [&] {
         ASSERT_TRUE(d->window().rotateTo(kOrientationLandscapeRight));
         browser.showDetailForItem(listed("film.mp4"));
         ASSERT_NE(details(), nullptr);
         ASSERT_EQ(d->window().topViewController(), details());
       },
       detailsCheck},
      {"folder details",
       [&] {
         details()->btnReturnClick();
         browser.showDetailForItem(listed("open"));
         ASSERT_EQ(d->window().topViewController(), details());
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         detailsCheck(o, f);
         View& v = details()->view();
         // The password switch keeps its distance from the right edge.
         Button& sw = details()->password();
         f.expect(sw.frame().maxX() == details()->folderView().bounds().width() - 10,
                  "password switch at " + text(sw.frame()));
         f.expect(inside(sw, v) && reachable(sw), "password switch not tappable");
       }},
      {"encoding chooser",
       [&] {
         details()->btnReturnClick();
         browser.showDetailForItem(listed("film.mp4"));
         details()->updateEncoding();
         ASSERT_NE(details()->actionSheet(), nullptr);
       },
       [&](InterfaceOrientation, LayoutFaults& f) {
         // The sheet's bar (its title) and its Close button stay on the screen: at most the 5
         // points by which the sheet's 485 exceed a phone's portrait height lie above it.
         ActionSheet& sheet = *details()->actionSheet();
         const Rect r = sheet.convertRectTo(sheet.bounds(), nullptr);
         f.expect(r.minY() >= -5.01f && r.maxY() <= d->window().bounds().maxY() + 0.01f, "sheet at " + text(r));
         SegmentedControl& close = *details()->closeControl();
         f.expect(inside(close, sheet) && inside(close, d->window()) && reachable(close), "Close not tappable");
         const Rect picker = details()->listPicker()->frame();
         f.expect(picker.minY() >= 0 && picker.minY() < sheet.bounds().height() &&
                      picker.width() == sheet.bounds().width(),
                  "picker at " + text(picker));
       }},
      {"file list in check mode",
       [&] {
         details()->actionSheet()->dismissWithClickedButtonIndex(0, false);
         details()->btnReturnClick();
         ASSERT_EQ(d->window().topViewController(), &browser);
         ASSERT_TRUE(h.tap(browser.btnEditOrigin()));
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         browserCheck(o, f);
         checkFileList(browser, f);
         for (TableViewCell* cell : browser.videoListViewController()->tableView().visibleCells()) {
           View* detail = cell->contentView().viewWithTag(JListViewCell::kTagDetail);
           f.expect(detail && isVisible(*detail) && reachable(*detail), "detail button not tappable");
         }
         // The toolbar's last buttons are not covered by a closed panel.
         for (const auto& item : {browser.btnAddToPlaylist(), browser.btnDelete()}) {
           View* v = item->itemView().get();
           f.expect(v && reachable(*v), "toolbar button covered");
         }
       }},
      {"file list with the playlist open",
       [&] {
         ASSERT_TRUE(h.tap(browser.btnEditOrigin()));
         ASSERT_TRUE(h.tapBarItem(*browser.btnPlaylist()));
         ASSERT_TRUE(browser.showPlaylist());
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         browserCheck(o, f);
         // The open panel lies on screen above the toolbar, whose playlist button closes it, and
         // shows several rows.
         View& panel = browser.playlistView();
         const Rect r = panel.convertRectTo(panel.bounds(), &browser.view());
         f.expect(browser.view().bounds().intersection(r) == r && r.maxY() <= browser.toolBar().frame().minY(),
                  "open playlist panel at " + text(r));
         f.expect(browser.tbPlaylist().bounds().height() >= 6 * browser.tbPlaylist().rowHeight(),
                  "playlist table " + text(browser.tbPlaylist().bounds()));
         f.expect(reachable(*browser.btnPlaylist()->itemView()), "playlist button covered");
         // The list's rows do not show through it.
         f.expect(panel.alpha() == 1 && panel.backgroundColor().a == 1, "playlist panel not opaque");
       }},
      {"settings",
       [&] {
         ASSERT_TRUE(h.tapBarItem(*browser.btnPlaylist()));
         ASSERT_FALSE(browser.showPlaylist());
         ASSERT_TRUE(h.tap(browser.btnHome()));
         ASSERT_TRUE(h.tap(menu.btnSetting()));
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         browserCheck(o, f);
         TableView& table = settings()->settingTable();
         f.expectFrame(table, browser.contentView(), browser.contentView().bounds(), "settings table");
         for (TableViewCell* cell : table.visibleCells()) {
           f.expect(cell->frame().width() == table.bounds().width(), "row width");
           for (const auto& sub : cell->contentView().subviews())
             if (dynamic_cast<Button*>(sub.get()))
               f.expect(sub->frame().x() == table.bounds().width() - (pad ? 250 : 130),
                        "toggle at x " + std::to_string(sub->frame().x()));
         }
       }},
      {"sleep timer",
       [&] {
         TableViewCell* row = h.cellAt(settings()->settingTable(), IndexPath{6, 0});
         ASSERT_NE(row, nullptr);
         ASSERT_TRUE(h.tap(*row));
         h.advance(600);
         ASSERT_EQ(settings()->sleepSettingView()->alpha(), 1);
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         browserCheck(o, f);
         SleepSettingController& sleep = *settings()->sleepSetting();
         f.expectFrame(sleep.view(), settings()->view(), settings()->view().bounds(), "sleep timer");
         Button& sw = sleep.switchSleep();
         const float want = pad ? 350 : sleep.sleepTable().bounds().width() - 130;
         f.expect(sw.frame().x() == want, "sleep switch at x " + std::to_string(sw.frame().x()));
         f.expect(reachable(sw), "sleep switch not tappable");
       }},
      {"subtitle style at the largest size",
       [&] {
         browser.btnBackClick();  // closes the sleep timer
         h.advance(600);
         TableViewCell* row = h.cellAt(settings()->settingTable(), IndexPath{2, 1});
         ASSERT_NE(row, nullptr);
         ASSERT_TRUE(h.tap(*row));
         ASSERT_NE(style(), nullptr);
         for (Slider* slider : {&style()->slSize(), &style()->slPosition()}) {
           slider->setValue(slider == &style()->slSize() ? 1.0f : 0.3f);
           slider->sendActions(kControlEventValueChanged);
         }
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         SubtitleStyleController& screen = *style();
         View& v = screen.view();
         f.expect(v.bounds().width() == interfaceSize(o).width, "style screen bounds " + text(v.bounds()));
         // Upright the preview spans the width; on its side it keeps clear of the sliders and
         // the colour blocks (the phone's landscape puts it beside them). Its text ends the
         // stored distance above the bottom, and it passes under the sliders, which stay within
         // reach.
         const Rect preview = screen.lbContent().frame();
         if (isPortrait(o)) f.expect(preview.width() == v.bounds().width(), "preview " + text(preview));
         if (isLandscape(o))
           for (View* control : std::initializer_list<View*>{
                    &screen.slSize(), &screen.slPosition(), &screen.slShadow(), &screen.slBorder(),
                    &screen.btnFontColor(), &screen.btnShadowColor(), &screen.btnBorderColor()})
             f.expect(!control->frame().intersects(preview),
                      control->identifier() + " at " + text(control->frame()) + " over the preview " + text(preview));
         f.expect(preview.maxX() == v.bounds().width(), "preview " + text(preview));
         f.expect(std::abs(preview.maxY() - (v.bounds().height() - DataHelper::getFontOffset())) < 0.01f,
                  "preview " + text(preview));
         const auto& subs = v.subviews();
         auto index = [&](View& sub) {
           return std::find_if(subs.begin(), subs.end(), [&](const auto& p) { return p.get() == &sub; }) - subs.begin();
         };
         for (Slider* slider : {&screen.slSize(), &screen.slPosition(), &screen.slShadow(), &screen.slBorder()}) {
           f.expect(index(screen.lbContent()) < index(*slider), slider->identifier() + " under the preview");
           f.expect(reachable(*slider), slider->identifier() + " not tappable");
         }
       }},
      {"Wi-Fi",
       [&] {
         ASSERT_TRUE(h.tap(*style()->btnReturn()->customView()));
         ASSERT_TRUE(h.tap(browser.btnBackOrigin()));
         ASSERT_TRUE(h.tap(menu.btnWifi()));
       },
       [&](InterfaceOrientation o, LayoutFaults& f) {
         browserCheck(o, f);
         View* shown = platform::ui::testing::findView(
             [](View& v) { return dynamic_cast<WifiViewController*>(v.viewController()) != nullptr; });
         auto* wifi = shown ? dynamic_cast<WifiViewController*>(shown->viewController()) : nullptr;
         f.expect(wifi != nullptr, "no Wi-Fi screen");
         if (!wifi) return;
         TableView& table = wifi->tblWifi();
         f.expectFrame(table, browser.contentView(), browser.contentView().bounds(), "Wi-Fi table");
         // In portrait the whole table shows, its UPNP row too.
         if (isPortrait(o))
           f.expect(table.rectForRow(IndexPath{1, 0}).maxY() <= table.bounds().height(), "UPNP row below the fold");
         // The switches keep their distance from the right edge.
         for (const char* id : {"serviceSwitch", "ftpServiceSwitch"}) {
           View* sw = platform::ui::testing::findView([&](View& v) { return v.identifier() == id; });
           f.expect(sw && sw->frame().maxX() == sw->superview()->bounds().width() - 11 &&
                        sw->superview()->bounds().width() == table.bounds().width(),
                    std::string(id) + " at " + (sw ? text(sw->frame()) : "nowhere"));
           f.expect(sw && reachable(*sw), std::string(id) + " not tappable");
         }
         // The UPNP row can be brought into the content area.
         TableViewCell* upnp = h.cellAt(table, IndexPath{1, 0});
         f.expect(upnp != nullptr, "no UPNP row");
         if (upnp) {
           const Rect r = upnp->convertRectTo(upnp->bounds(), &browser.contentView());
           f.expect(browser.contentView().bounds().intersection(r) == r, "UPNP row outside the content area " + text(r));
           f.expect(reachable(*upnp), "UPNP row not tappable");
         }
         table.setContentOffset(Point{});
       }},
      {"player",
       [&] {
         ASSERT_TRUE(h.tap(browser.btnBackOrigin()));
         ASSERT_TRUE(h.tap(menu.btnDocument()));
         TableView& table = browser.videoListViewController()->tableView();
         TableViewCell* film = h.cellAt(table, IndexPath{0, 2});  // folders first
         ASSERT_NE(film, nullptr);
         ASSERT_TRUE(h.tap(*film));
         ASSERT_NE(player(), nullptr);
       },
       playerCheck},
      {"player after its rotation lock is released",
       [&] {
         // Locked, the player stays in portrait while the device turns; released, it follows.
         player()->btnLockClick();
         Device::current().setOrientation(kDeviceOrientationLandscapeLeft);
         EXPECT_FALSE(d->window().attemptRotationToDeviceOrientation());
         EXPECT_EQ(d->window().interfaceOrientation(), kOrientationPortrait);
         player()->btnLockClick();
         EXPECT_EQ(d->window().interfaceOrientation(), kOrientationLandscapeRight);
         ASSERT_TRUE(d->window().rotateTo(kOrientationPortrait));
       },
       playerCheck},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    if (::testing::Test::HasFatalFailure()) return;
    turnBothWays(c.check);
  }
  if (VideoDisplayViewController* shown = player()) {
    shown->dismiss();
    d->avDecoder()->waitForRetiredPlayback();
  }
}

// With "lockscreen" on the player stays in landscape. Held upright, its view is turned a quarter
// (+90 degrees) with landscape bounds; turned either way, the interface turns with the device;
// back upright, it stays. In every state the picture lies turned with the view, the renderer's
// viewport fits its drawable, the controls span the landscape view, and a tap and the drags act
// along the picture's own axes.
void TurningScreens::keepThePlayerInLandscape() {
  const std::string home = root.host("/var/mobile/Media");
  std::filesystem::create_directories(home);
  std::filesystem::create_symlink(test::fixturePath("play_10s.mp4"), home + "/film.mp4");  // 4:3
  DataHelper::setUseIpod(false);
  DataHelper::setUseScreenLock(true);
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  Window& w = d->window();
  const Size portrait = w.bounds().size;
  auto player = [&] { return dynamic_cast<VideoDisplayViewController*>(w.topViewController()); };
  // Whatever happens, the playback ends before the app goes.
  struct AtExit {
    std::function<void()> fn;
    ~AtExit() { fn(); }
  } closePlayer{[&] {
    if (VideoDisplayViewController* shown = player(); shown && !shown->endReported()) shown->dismiss();
    d->avDecoder()->waitForRetiredPlayback();
  }};
  ASSERT_TRUE(h.tap(menu.btnDocument()));
  auto open = [&] {
    w.layoutIfNeeded();
    TableViewCell* film = h.cellAt(browser.videoListViewController()->tableView(), IndexPath{0, 0});
    ASSERT_NE(film, nullptr);
    ASSERT_TRUE(h.tap(*film));
    ASSERT_NE(player(), nullptr);
    h.advance(VideoDisplayViewController::kStartDelay_ms);
    ASSERT_TRUE(h.loop().runUntil([&] { return player()->videoView()->backingWidth() > 0; }, 20000)) << "no picture";
    h.advance(VideoDisplayViewController::kSeekIgnore_ms);
  };
  // A drag and a tap in the player's own coordinates, sent to the app's window as a finger there.
  auto drag = [&](Point from, Point to) {
    View& v = player()->view();
    w.layoutIfNeeded();
    w.sendTouch(TouchPhase::Began, v.convertPointTo(from, &w));
    for (int i = 1; i <= 5; ++i) {
      const float f = i / 5.0f;
      w.sendTouch(TouchPhase::Moved, v.convertPointTo(Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, &w));
    }
    w.sendTouch(TouchPhase::Ended, v.convertPointTo(to, &w));
  };
  auto tap = [&](Point at) {
    View& v = player()->view();
    w.layoutIfNeeded();
    w.sendTouch(TouchPhase::Began, v.convertPointTo(at, &w), 1);
    w.sendTouch(TouchPhase::Ended, v.convertPointTo(at, &w), 1);
  };

  struct State {
    const char* name;
    DeviceOrientation device;
    InterfaceOrientation interface;
    bool turnedByThePlayer;
  };
  const State states[] = {
      {"held upright", kDeviceOrientationPortrait, kOrientationPortrait, true},
      {"turned left", kDeviceOrientationLandscapeRight, kOrientationLandscapeLeft, false},
      {"back upright", kDeviceOrientationPortrait, kOrientationLandscapeLeft, false},
      {"turned right", kDeviceOrientationLandscapeLeft, kOrientationLandscapeRight, false},
  };
  open();
  if (::testing::Test::HasFatalFailure()) return;
  for (const State& st : states) {
    SCOPED_TRACE(st.name);
    Device::current().setOrientation(st.device);
    w.attemptRotationToDeviceOrientation();
    w.layoutIfNeeded();
    ASSERT_EQ(w.interfaceOrientation(), st.interface);
    VideoDisplayViewController& p = *player();
    View& v = p.view();
    const Size landscape{std::max(portrait.width, portrait.height), std::min(portrait.width, portrait.height)};
    EXPECT_EQ(v.bounds().size, landscape) << h.describe();
    const float turn = st.turnedByThePlayer ? static_cast<float>(M_PI / 2) : orientationAngle(st.interface);
    EXPECT_NEAR(v.transformAngle(), turn, 1e-5f);
    EXPECT_TRUE(near(v.convertRectTo(v.bounds(), &w), w.bounds())) << text(v.convertRectTo(v.bounds(), &w));

    // The picture covers the window, its top edge down the right side while the player turns
    // itself, along the top once the interface is landscape.
    Point corners[4];
    ASSERT_TRUE(uprightVideoCorners(w, corners));
    const Point turned[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const Point upright[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      const Point want = st.turnedByThePlayer ? turned[i] : upright[i];
      EXPECT_NEAR(corners[i].x, want.x, 1e-3f) << "corner " << i;
      EXPECT_NEAR(corners[i].y, want.y, 1e-3f) << "corner " << i;
    }
    // The renderer draws a landscape surface, and the 4:3 picture fits it, centred.
    EAGLView& eview = *p.videoView();
    int dw = 0, dh = 0;
    eview.glLayer().drawableSize(&dw, &dh);
    EXPECT_GT(dw, dh);
    const ViewportRect vp = eview.viewport(true);
    EXPECT_EQ(vp.height, dh);
    EXPECT_EQ(vp.width, dh * 4 / 3);
    EXPECT_EQ(vp.x, (dw - vp.width) / 2);

    // A drag rightwards along the picture seeks forward; one up it raises the volume.
    const float W = v.bounds().width(), H = v.bounds().height();
    p.isForward = 0;
    drag(Point{W * 0.3f, H * 0.5f}, Point{W * 0.6f, H * 0.5f});
    EXPECT_TRUE(p.isForward);
    const float volume = p.curVolume;
    drag(Point{W * 0.5f, H * 0.7f}, Point{W * 0.5f, H * 0.35f});
    EXPECT_GT(p.curVolume, volume);
    if (st.turnedByThePlayer) {
      // The picture's width runs down the upright window, and the status bar says landscape.
      const Point a = v.convertPointTo(Point{W * 0.3f, H * 0.5f}, &w), b = v.convertPointTo(Point{W * 0.6f, H * 0.5f}, &w);
      EXPECT_NEAR(a.x, b.x, 0.01f);
      EXPECT_GT(b.y, a.y);
      EXPECT_EQ(h.app().statusBarOrientation(), kOrientationLandscapeRight);
    }
    // The subtitle label lies in the landscape view, in its lower half (it is empty, of no
    // height, while the position the drags sought to has no cue).
    const Rect cue = p.stLabel->frame();
    const Rect view = v.bounds();
    EXPECT_TRUE(cue.minX() >= view.minX() && cue.maxX() <= view.maxX() && cue.minY() >= view.minY() &&
                cue.maxY() <= view.maxY())
        << text(cue);
    EXPECT_GT(cue.midY(), H / 2) << text(cue);

    // A tap shows the controls across the landscape view, the turn kept under the status bar.
    ASSERT_FALSE(p.showControl);
    tap(Point{W * 0.5f, H * 0.3f});
    h.advance(VideoDisplayViewController::kHideDelay_ms + 10);
    ASSERT_TRUE(p.showControl);
    EXPECT_NEAR(v.transformAngle(), turn, 1e-5f);
    EXPECT_EQ(v.bounds().size, landscape);
    EXPECT_EQ(p.topView->frame().width(), W);
    EXPECT_EQ(p.toolView->frame().maxX(), W);
    EXPECT_NEAR(p.HUDView->frame().midX(), W / 2, 1);
    EXPECT_LE(p.HUDView->frame().maxY(), H);
    EXPECT_TRUE(reachable(*p.playOrPauseButton));
    tap(Point{W * 0.5f, H * 0.3f});
    h.advance(VideoDisplayViewController::kHideDelay_ms + 10);
    EXPECT_FALSE(p.showControl);
  }
  // Closed, the screens take the device's orientation; opened again held upright, it turns again.
  player()->dismiss();
  d->avDecoder()->waitForRetiredPlayback();
  Device::current().setOrientation(kDeviceOrientationPortrait);
  w.attemptRotationToDeviceOrientation();
  EXPECT_EQ(w.interfaceOrientation(), kOrientationPortrait);
  EXPECT_EQ(h.app().statusBarOrientation(), kOrientationPortrait);
  open();
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_NEAR(player()->view().transformAngle(), static_cast<float>(M_PI / 2), 1e-5f);
  // Closed while turned by itself and opened again, it turns again.
  player()->dismiss();
  d->avDecoder()->waitForRetiredPlayback();
  EXPECT_EQ(h.app().statusBarOrientation(), kOrientationPortrait);
  open();
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_NEAR(player()->view().transformAngle(), static_cast<float>(M_PI / 2), 1e-5f);
}

TEST_F(TurningScreens, ThePlayerStaysInLandscapeWithTheSettingOn) { keepThePlayerInLandscape(); }

TEST_F(TurningScreens, ThePlayerStaysInLandscapeWithTheSettingOnOnThePad) {
  h.setDeviceKind(platform::device::DeviceKind::Pad);
  keepThePlayerInLandscape();
}

// A film playing while the device turns twice each way, through upside down: the interface
// never turns upside down, so the picture, the player's controls, the status bar and the drags
// keep one orientation; the turn after upside down goes on to the other landscape.
void TurningScreens::turnThePlayerUpsideDown() {
  const std::string home = root.host("/var/mobile/Media");
  std::filesystem::create_directories(home);
  std::filesystem::create_symlink(test::fixturePath("play_10s.mp4"), home + "/film.mp4");
  DataHelper::setUseIpod(false);
  ASSERT_TRUE(launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();
  Window& w = d->window();
  auto player = [&] { return dynamic_cast<VideoDisplayViewController*>(w.topViewController()); };
  struct AtExit {
    std::function<void()> fn;
    ~AtExit() { fn(); }
  } closePlayer{[&] {
    if (VideoDisplayViewController* shown = player(); shown && !shown->endReported()) shown->dismiss();
    d->avDecoder()->waitForRetiredPlayback();
  }};
  ASSERT_TRUE(h.tap(menu.btnDocument()));
  w.layoutIfNeeded();
  TableViewCell* film = h.cellAt(browser.videoListViewController()->tableView(), IndexPath{0, 0});
  ASSERT_NE(film, nullptr);
  ASSERT_TRUE(h.tap(*film));
  ASSERT_NE(player(), nullptr);
  h.advance(VideoDisplayViewController::kStartDelay_ms);
  ASSERT_TRUE(h.loop().runUntil([&] { return player()->videoView()->backingWidth() > 0; }, 20000)) << "no picture";
  h.advance(VideoDisplayViewController::kSeekIgnore_ms);

  const struct {
    DeviceOrientation device;
    InterfaceOrientation interface;
  } turns[] = {
      {kDeviceOrientationLandscapeRight, kOrientationLandscapeLeft},   // turned left once
      {kDeviceOrientationPortraitUpsideDown, kOrientationLandscapeLeft},  // twice
      {kDeviceOrientationLandscapeLeft, kOrientationLandscapeRight},  // on round
      {kDeviceOrientationPortraitUpsideDown, kOrientationLandscapeRight},  // right twice from upright
      {kDeviceOrientationPortrait, kOrientationPortrait},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE("device " + std::to_string(t.device));
    Device::current().setOrientation(t.device);
    w.attemptRotationToDeviceOrientation();
    w.layoutIfNeeded();
    ASSERT_EQ(w.interfaceOrientation(), t.interface);
    VideoDisplayViewController& p = *player();
    View& v = p.view();
    // The controls lie in the player's view, turned with the interface; the status bar too.
    EXPECT_NEAR(v.transformAngle(), orientationAngle(t.interface), 1e-5f);
    EXPECT_EQ(h.app().statusBarOrientation(), t.interface);
    EXPECT_TRUE(near(v.convertRectTo(v.bounds(), &w), w.bounds())) << text(v.convertRectTo(v.bounds(), &w));
    // The picture stands upright on the screen as the interface shows it.
    Point corners[4];
    ASSERT_TRUE(uprightVideoCorners(w, corners));
    const Point upright[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(corners[i].x, upright[i].x, 1e-3f) << "corner " << i;
      EXPECT_NEAR(corners[i].y, upright[i].y, 1e-3f) << "corner " << i;
    }
    // The Done bar runs along the top edge of the upright screen.
    const Rect bar = p.topView->convertRectTo(p.topView->bounds(), &v);
    EXPECT_LT(bar.midY(), v.bounds().height() / 2);
    EXPECT_EQ(bar.width(), v.bounds().width());
    // A drag rightwards along the picture seeks forward.
    const float W = v.bounds().width(), H = v.bounds().height();
    p.isForward = 0;
    const Point from = v.convertPointTo(Point{W * 0.3f, H * 0.5f}, &w), to = v.convertPointTo(Point{W * 0.6f, H * 0.5f}, &w);
    w.sendTouch(TouchPhase::Began, from);
    for (int i = 1; i <= 5; ++i)
      w.sendTouch(TouchPhase::Moved, Point{from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5});
    w.sendTouch(TouchPhase::Ended, to);
    EXPECT_TRUE(p.isForward);
  }
}

TEST_F(TurningScreens, ThePlayerNeverTurnsUpsideDown) { turnThePlayerUpsideDown(); }

TEST_F(TurningScreens, ThePlayerNeverTurnsUpsideDownOnThePad) {
  h.setDeviceKind(platform::device::DeviceKind::Pad);
  turnThePlayerUpsideDown();
}

// The passcode shows in portrait on the phone and in landscape on the pad, whichever way the
// device is held. A turn while it is up is refused; once the code is in and it closes, the
// screens take the device's orientation, and the next turn follows the device exactly.
void TurningScreens::passcodeTurns(bool fromSettings) {
  const bool pad = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
  if (!fromSettings) {
    DataHelper::setUseAppPassword(true);
    DataHelper::setAppCode("1234");
  }
  ASSERT_TRUE(launch());
  Window& w = d->window();
  MenuViewController& menu = *d->menuViewController();
  auto pin = [&] { return dynamic_cast<GCPINViewController*>(w.topViewController()); };
  auto turnDevice = [&](DeviceOrientation o) {
    Device::current().setOrientation(o);
    return w.attemptRotationToDeviceOrientation();
  };
  auto typeCode = [&] {
    for (char digit : std::string("1234")) h.type(std::string(1, digit));
    h.advance(GCPINViewController::kEntryDelay_ms + 10);
  };
  if (fromSettings) {
    // Held on its side: the settings turn with it.
    ASSERT_TRUE(h.tap(menu.btnSetting()));
    ASSERT_TRUE(turnDevice(kDeviceOrientationLandscapeLeft));
    auto* settings = dynamic_cast<SettingViewController*>(menu.startViewController()->settingViewController());
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(h.cellAt(settings->settingTable(), IndexPath{4, 1}), nullptr);
    ASSERT_TRUE(h.tap(settings->switchAppPwd()));
  } else {
    h.advance(200);  // the menu asks a tenth of a second after loading
  }
  ASSERT_NE(pin(), nullptr) << h.describe();
  const InterfaceOrientation held = w.interfaceOrientation();
  EXPECT_EQ(isLandscape(held), pad);
  EXPECT_EQ(h.app().statusBarOrientation(), held);
  EXPECT_EQ(pin()->view().bounds().width(), interfaceSize(held).width) << h.describe();

  // Turned while it is up: it stays.
  EXPECT_FALSE(turnDevice(kDeviceOrientationLandscapeRight));
  EXPECT_EQ(w.interfaceOrientation(), held);
  typeCode();
  if (fromSettings) typeCode();  // a new code is typed twice
  ASSERT_EQ(pin(), nullptr) << h.describe();
  EXPECT_TRUE(DataHelper::useAppPassword());
  EXPECT_EQ(w.interfaceOrientation(), kOrientationLandscapeLeft);
  EXPECT_EQ(h.app().statusBarOrientation(), kOrientationLandscapeLeft);
  View& shown = w.topViewController()->view();
  EXPECT_EQ(shown.bounds().width(), interfaceSize(kOrientationLandscapeLeft).width) << h.describe();
  // The next turn goes where the device goes.
  EXPECT_TRUE(turnDevice(kDeviceOrientationPortrait));
  EXPECT_EQ(w.interfaceOrientation(), kOrientationPortrait);
  EXPECT_EQ(shown.bounds().width(), interfaceSize(kOrientationPortrait).width);
}

TEST_F(TurningScreens, ThePasscodeAtStartUp) { passcodeTurns(false); }

TEST_F(TurningScreens, ThePasscodeAtStartUpOnThePad) {
  h.setDeviceKind(platform::device::DeviceKind::Pad);
  passcodeTurns(false);
}

TEST_F(TurningScreens, ThePasscodeFromSettings) { passcodeTurns(true); }

TEST_F(TurningScreens, ThePasscodeFromSettingsOnThePad) {
  h.setDeviceKind(platform::device::DeviceKind::Pad);
  passcodeTurns(true);
}

TEST_F(TurningScreens, EveryScreenLaysItselfOutForTheNewSizeBothWays) { turnEveryScreen(); }

TEST_F(TurningScreens, EveryScreenLaysItselfOutForTheNewSizeBothWaysOnThePad) {
  h.setDeviceKind(platform::device::DeviceKind::Pad);
  turnEveryScreen();
}

}  // namespace
}  // namespace velk
