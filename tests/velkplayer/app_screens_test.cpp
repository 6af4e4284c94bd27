// The app's screens wired together, headless: the menu's Wi-Fi and Settings entries show the real
// Wi-Fi transfer and settings screens in the browser, the settings screen opens the real
// subtitle style screen, a file tapped in the browser plays on the real player screen; the app's
// options.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/data_helper.h"
#include "app/settings/setting_view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/menu_view_controller.h"
#include "engine/av_decoder_lib.h"
#include "library/media_item.h"
#include "library/start_view_controller.h"
#include "library/video_list_view_controller.h"
#include "network/screens/stream_web_view_controller.h"
#include "network/screens/wifi_view_controller.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/web_view.h"
#include "player/subtitle_style_controller.h"
#include "player/video_display_view_controller.h"
#include "support/paths.h"
#include "velkplayer/app_options.h"
#include "velkplayer/screen_factory.h"

namespace velk {
namespace {

using namespace platform::ui;

// The app launched with its screens registered, under a fresh device root.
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

}  // namespace
}  // namespace velk
