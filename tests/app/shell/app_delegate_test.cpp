// The app delegates: launch on a fresh device root per device kind, the background picture, opened
// URLs, the lifecycle relays to the player screen loaded last, saving at termination, and the
// external-screen hand-over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/shell/app_delegate.h"
#include "app/shell/external_screen.h"
#include "app/shell/menu_view_controller.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "platform/audio/audio_session.h"
#include "platform/core/log.h"
#include "platform/ui/device.h"
#include "platform/ui/screen.h"
#include "shell_scene.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::device::DeviceKind;
using platform::share::ShareSDK;
using test::FakePlayer;
using test::ShellScene;

// Makes the delegate, installs it on the shared application and launches it. A failed launch is
// only recorded as a test failure, so the caller still gets the delegate to inspect. The returned
// pointer owns the delegate, so the caller keeps it alive while the application uses it.
std::unique_ptr<AppDelegate> launch() {
  std::unique_ptr<AppDelegate> d = makeAppDelegate();
  Application::shared().setDelegate(d.get());
  EXPECT_TRUE(Application::shared().launch());
  return d;
}

// Maps a null image to "(none)", so the expected pictures below can name the no-background case as
// a plain string.
std::string imageName(const ImagePtr& image) { return image ? image->name() : "(none)"; }

// Runs each test once per device kind, with the values given at the instantiation further down.
class Launch : public ::testing::TestWithParam<DeviceKind> {};

TEST_P(Launch, OpensTheMenuOnAFreshRoot) {
  const bool pad = GetParam() == DeviceKind::Pad;
  ShellScene s(GetParam());
  // Resets the audio session before launch, so the category checked for a pad comes only from this
  // launch. It is reset again at the end so the state does not leak into later tests.
  platform::audio::AudioSession::shared().resetForTesting();
  auto d = launch();
  // The concrete delegate class must follow the device kind, as well as what isPad() reports.
  EXPECT_EQ(dynamic_cast<AppDelegate_Pad*>(d.get()) != nullptr, pad);
  EXPECT_EQ(d->isPad(), pad);
  EXPECT_EQ(AppDelegate::getInstance(), d.get());
  EXPECT_EQ(AppConfig::getCurrentInstance(), d.get());
  EXPECT_EQ(DataHelper::getMediaFactory(), d->mediaFactory());
  ASSERT_NE(d->avDecoder(), nullptr);

  // The media library scanned the media home, which it made, and made the side folder.
  EXPECT_TRUE(std::filesystem::is_directory(s.root.host("/var/mobile/Media")));
  EXPECT_TRUE(std::filesystem::is_directory(s.root.host("/VelkPlayer")));
  // The media home is the top of the browsing tree, so it has no parent path.
  EXPECT_EQ(MediaFactory::currentPath(), "/var/mobile/Media");
  EXPECT_EQ(MediaFactory::parentPath(), "");

  // The menu, pushed once and without animation, in the key window.
  ASSERT_EQ(d->navigationController().viewControllers().size(), 1u);
  EXPECT_EQ(d->navigationController().topViewController(), d->menuViewController());
  // Counts the pushes the harness recorded during launch. There must be exactly one, the menu, and
  // it must not be animated.
  int pushes = 0;
  for (const Transition& t : s.h.app().transitions())
    if (t.kind == Transition::Kind::Push) {
      ++pushes;
      EXPECT_EQ(t.name, "MenuViewController");
      EXPECT_FALSE(t.animated);
    }
  EXPECT_EQ(pushes, 1);
  EXPECT_EQ(d->window().rootViewController(), &d->navigationController());
  EXPECT_TRUE(d->window().isKeyWindow());
  EXPECT_FALSE(d->window().isHidden());
  EXPECT_EQ(d->window().topViewController(), d->menuViewController());
  // The menu is what the window shows (on a pad, above the background picture).
  EXPECT_EQ(d->window().subviews().back().get(), &d->navigationController().view());
  ASSERT_NE(s.h.findText("BtnDocument"), nullptr) << s.h.describe();

  // The external window is hidden, grey on a phone and black on a pad.
  EXPECT_TRUE(d->externalWindow().isHidden());
  // The external window's colour depends on the device kind: black on a pad, grey on a phone.
  EXPECT_EQ(d->externalWindow().backgroundColor(), pad ? Color::black() : Color::gray());

  // Status bar shown, black translucent (the OS version is 6.1).
  EXPECT_FALSE(s.h.app().isStatusBarHidden());
  EXPECT_EQ(s.h.app().statusBarStyle(), kStatusBarStyleBlackTranslucent);
  EXPECT_TRUE(Device::current().isGeneratingDeviceOrientationNotifications());
  EXPECT_EQ(d->videoController(), nullptr);

  // The background: the window's pattern on a phone, the background view on a pad.
  EXPECT_EQ(imageName(d->appBg()), "Background0.png");
  if (pad) {
    ASSERT_NE(d->imgBgView(), nullptr);
    EXPECT_EQ(d->imgBgView()->image(), d->appBg());
    EXPECT_EQ(d->window().backgroundPattern(), nullptr);
    EXPECT_EQ(platform::audio::AudioSession::shared().category(), platform::audio::kAudioSessionCategory_MediaPlayback);
  } else {
    EXPECT_EQ(d->imgBgView(), nullptr);
    EXPECT_EQ(d->window().backgroundPattern(), d->appBg());
  }

  // The sharing kit: the app and four platforms, with the build's (empty) credentials.
  using R = platform::share::Registration;
  // The registrations are compared in order, with empty credential strings in every slot.
  EXPECT_EQ(ShareSDK::registrations(),
            (std::vector<R>{{"ShareSDK", {""}}, {"SinaWeibo", {"", "", ""}}, {"Twitter", {"", "", ""}},
                            {"Facebook", {"", ""}}, {"WeChat", {"", "WXApi"}}}));
  platform::audio::AudioSession::shared().resetForTesting();
}

// The name generator turns the parameter into the suffix "Phone" or "Pad" in the test names.
INSTANTIATE_TEST_SUITE_P(DeviceKinds, Launch, ::testing::Values(DeviceKind::Phone, DeviceKind::Pad),
                         [](const auto& info) { return info.param == DeviceKind::Pad ? "Pad" : "Phone"; });

TEST(AppDelegate, TheStatusBarTakesTheDefaultStyleFromOsSeven) {
  ShellScene s;
  // The status bar style follows the system version. The version is set back to 6.1 afterwards
  // because the other tests expect the black translucent style.
  platform::device::setSystemVersion("7.0");
  auto d = launch();
  EXPECT_EQ(s.h.app().statusBarStyle(), kStatusBarStyleDefault);
  platform::device::setSystemVersion("6.1");
}

TEST(AppDelegate, BackgroundPictureByIndex) {
  struct Case {
    int index;
    const char* picture;
  };
  for (DeviceKind kind : {DeviceKind::Phone, DeviceKind::Pad}) {
    ShellScene s(kind);
    // "bgindex" 7 in the store: no background at launch.
    DataHelper::setBgIndex(7);
    auto d = launch();
    EXPECT_EQ(d->appBg(), nullptr);
    EXPECT_EQ(d->window().backgroundPattern(), nullptr);
    // Traces indexes in turn: 3 and 6 give their pictures; -1 and 7 give no background; 0 brings
    // Background0.png back.
    for (const Case& c : {Case{3, "Background3.png"}, Case{6, "Background6.png"}, Case{-1, "(none)"},
                          Case{0, "Background0.png"}, Case{7, "(none)"}}) {
      d->selectBgByIndex(c.index);
      EXPECT_EQ(imageName(d->appBg()), c.picture) << c.index;
      // After every selection, including one that gives no picture, the place that shows the
      // background holds exactly appBg. That place is the image view on a pad and the window
      // pattern on a phone.
      EXPECT_EQ(kind == DeviceKind::Pad ? d->imgBgView()->image() : d->window().backgroundPattern(), d->appBg());
    }
    // A missing picture also leaves the app without a background.
    s.h.images().markMissing("Background2.png");
    d->selectBgByIndex(2);
    EXPECT_EQ(d->appBg(), nullptr);
  }
}

TEST(AppDelegate, AnOpenedUrlGoesToTheSharingKitAndPlaysNothing) {
  ShellScene s;
  std::filesystem::create_directories(s.root.host("/var/mobile/Media"));
  std::ofstream(s.root.host("/var/mobile/Media/clip.mp4")) << "x";
  auto d = launch();
  // Records the transition count so the check further down can prove that no screen was pushed or
  // presented for either URL.
  const size_t transitions = s.h.app().transitions().size();
  EXPECT_FALSE(s.h.app().handleOpenURL("file:///var/mobile/Media/clip.mp4"));
  EXPECT_FALSE(s.h.app().handleOpenURL("http://example.invalid/live.m3u8"));
  // Both URLs reach the sharing kit in the order they were opened, including the file that exists
  // in the media home.
  EXPECT_EQ(ShareSDK::handledURLs(),
            (std::vector<std::string>{"file:///var/mobile/Media/clip.mp4", "http://example.invalid/live.m3u8"}));
  EXPECT_EQ(s.h.app().transitions().size(), transitions);
  EXPECT_EQ(d->window().topViewController(), d->menuViewController());
  EXPECT_EQ(d->menuViewController()->presentedViewController(), nullptr);
}

TEST(AppDelegate, LifecycleGoesToThePlayerScreenLoadedLast) {
  ShellScene s;
  auto d = launch();
  // No player screen yet: nothing to call, nothing breaks.
  s.h.resignActive();
  s.h.becomeActive();

  auto first = std::make_shared<FakePlayer>();
  auto last = std::make_shared<FakePlayer>();
  d->setVideoController(first);
  // Setting a second screen replaces the first. The first one must get no calls for the rest of
  // the test.
  d->setVideoController(last);
  EXPECT_EQ(d->videoController(), last);

  struct Case {
    bool bgplay;
    std::vector<std::string> on_resign;
  };
  // Without background play, resigning also pauses playback. With it, pausePlay is left out and
  // the other calls are unchanged.
  const Case cases[] = {
      {false, {"SetBackgroundControlInfo", "pausePlay", "donotrefreshscreen", "disable_avplayer_video"}},
      {true, {"SetBackgroundControlInfo", "donotrefreshscreen", "disable_avplayer_video"}},
  };
  for (const Case& c : cases) {
    DataHelper::setUseBgPlay(c.bgplay);
    // Clearing before each event makes each expectation see only the calls that event caused.
    last->calls.clear();
    s.h.resignActive();
    EXPECT_EQ(last->calls, c.on_resign) << "bgplay " << c.bgplay;
    last->calls.clear();
    s.h.becomeActive();
    // Becoming active gives the same two calls whether or not background play is on.
    EXPECT_EQ(last->calls, (std::vector<std::string>{"continueRefreshScreen", "enable_avplayer_video"}));
  }
  EXPECT_TRUE(first->calls.empty());
  // Termination ends its playback.
  last->calls.clear();
  s.h.app().terminate();
  EXPECT_EQ(last->calls, (std::vector<std::string>{"stopPlayForTerminate"}));
  EXPECT_TRUE(first->calls.empty());

  // A player screen that is gone gets nothing.
  last.reset();
  s.h.resignActive();
  s.h.becomeActive();
  EXPECT_TRUE(first->calls.empty());
}

// The record file is removed before terminate, so its presence afterwards can only come from
// termination.
TEST(AppDelegate, TerminationSavesTheMediaRecords) {
  ShellScene s;
  std::filesystem::create_directories(s.root.host("/var/mobile/Media"));
  std::ofstream(s.root.host("/var/mobile/Media/clip.mp4")) << "x";
  const std::string record = s.root.host("/var/mobile/Media/record");
  auto d = launch();
  // The clip, listed and played by a list screen, is among the records in use.
  ASSERT_EQ(d->mediaFactory()->mediaItems().size(), 1u);
  // Puts the one listed clip into the used-items list; the check below looks for it in the saved
  // record.
  d->mediaFactory()->usedMediaItems()->push_back(std::static_pointer_cast<JItemData>(d->mediaFactory()->mediaItems()[0]));
  std::filesystem::remove(record);
  s.h.app().terminate();
  std::ifstream in(record);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One line for the clip, under its key (the path without its slashes).
  EXPECT_NE(text.find(",varmobileMediaclip.mp4,"), std::string::npos) << text;
}

TEST(AppDelegate, RefreshScansTheFolderOrTheMediaHome) {
  ShellScene s;
  std::filesystem::create_directories(s.root.host("/var/mobile/Media/Films"));
  std::ofstream(s.root.host("/var/mobile/Media/Films/a.mkv")) << "x";
  auto d = launch();
  // With a directory, the refresh lists that folder and makes it current. Here it holds only
  // a.mkv, so the list has one item.
  d->refreshMediaDataWithDirectory(std::string("/var/mobile/Media/Films"));
  EXPECT_EQ(MediaFactory::currentPath(), "/var/mobile/Media/Films");
  ASSERT_EQ(d->mediaFactory()->mediaItems().size(), 1u);
  // Without a directory, the refresh goes back to the media home.
  d->refreshMediaDataWithDirectory(std::nullopt);
  EXPECT_EQ(MediaFactory::currentPath(), "/var/mobile/Media");
}

// ---- the external screen ----

TEST(ExternalScreen, ModeAndViewSizes) {
  // For each case, the view's expected frame is centred on the chosen mode. For example, 1024x768
  // on 640x480 gives x=(640-1024)/2=-192 and y=(480-768)/2=-144. On 1280x720 it gives x=128 and
  // y=-24.
  struct Case {
    const char* what;
    bool pad;
    std::vector<Size> modes;
    bool withDefault;
    int cores;
    Size mode;  // the mode made current
    Rect view;  // the view's frame on the external window
  };
  // In these cases, a pad with two cores and a pad asked for the default fill the whole 1280x720
  // mode. A phone asked for the default, and a pad with one or four cores, get 1024x768 centred.
  // Smaller modes get 800x600 or 640x480, also centred.
  const Case cases[] = {
      {"phone, 640x480", false, {{640, 480}}, false, 1, {640, 480}, Rect(-192, -144, 1024, 768)},
      {"phone, default asked", false, {{1280, 720}}, true, 2, {1280, 720}, Rect(128, -24, 1024, 768)},
      {"pad, 1280x720, 1 core", true, {{1280, 720}}, false, 1, {1280, 720}, Rect(128, -24, 1024, 768)},
      {"pad, 1280x720, 2 cores", true, {{1280, 720}}, false, 2, {1280, 720}, Rect(0, 0, 1280, 720)},
      {"pad, 1280x720, 4 cores", true, {{1280, 720}}, false, 4, {1280, 720}, Rect(128, -24, 1024, 768)},
      {"pad, default asked", true, {{1280, 720}}, true, 1, {1280, 720}, Rect(0, 0, 1280, 720)},
      {"pad, 800x600", true, {{800, 600}}, false, 1, {800, 600}, Rect(0, 0, 800, 600)},
      {"pad, 720x480", true, {{720, 480}}, false, 1, {720, 480}, Rect(-40, -60, 800, 600)},
      {"pad, 700x500", true, {{700, 500}}, false, 1, {700, 500}, Rect(30, 10, 640, 480)},
      {"pad, 1000x600", true, {{1000, 600}}, false, 1, {1000, 600}, Rect(100, 0, 800, 600)},
      {"widest mode", true, {{640, 480}, {1920, 1080}, {1280, 720}}, false, 1, {1920, 1080},
       Rect(448, 156, 1024, 768)},
      {"equal widths: the first", true, {{1280, 720}, {1280, 1024}, {1280, 800}}, false, 2, {1280, 720},
       Rect(0, 0, 1280, 720)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShellScene s(c.pad ? DeviceKind::Pad : DeviceKind::Phone);
    // Sets the core count the delegate reads. It is reset at the end of each pass so the next case
    // starts from the default.
    platform::device::setSysctlValue("hw.ncpu", c.cores);
    auto tv = std::make_shared<Screen>(Size{640, 480});
    std::vector<ScreenMode> modes;
    for (Size m : c.modes) modes.push_back(ScreenMode{m});
    tv->setAvailableModes(modes);
    // Keeps the device's own screen first and adds the TV as the second screen.
    Screen::setScreens({Screen::screens()[0], tv});
    auto d = launch();
    auto picture = std::make_shared<View>(Rect(0, 0, 320, 480));
    d->window().addSubview(picture);

    // Moves the picture onto the external window, makes that window key and sizes it to the chosen
    // mode.
    ASSERT_TRUE(d->activateTVOut(*picture, c.withDefault));
    EXPECT_EQ(tv->currentMode().size, c.mode);
    Window& ext = d->externalWindow();
    EXPECT_EQ(ext.frame(), Rect(0, 0, c.mode.width, c.mode.height));
    EXPECT_EQ(ext.screen(), tv.get());
    EXPECT_FALSE(ext.isUserInteractionEnabled());
    EXPECT_FALSE(ext.isHidden());
    EXPECT_TRUE(ext.isKeyWindow());
    EXPECT_EQ(picture->superview(), &ext);
    EXPECT_EQ(ext.subviews().back(), picture);
    EXPECT_EQ(picture->frame(), c.view);
    EXPECT_EQ(picture->autoresizingMask(), unsigned(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight));

    // And back into the main window, under the navigation controller's view.
    d->activateDeviceScreen(*picture);
    EXPECT_TRUE(ext.isHidden());
    EXPECT_EQ(picture->superview(), &d->window());
    EXPECT_EQ(picture->frame(), d->window().bounds());
    EXPECT_EQ(d->window().subviews().back().get(), &d->navigationController().view());
    EXPECT_TRUE(d->window().isKeyWindow());
    platform::device::resetSysctlValues();
  }
}

// This test has two passes: one with no second screen, and one with a second screen that has no
// modes. In both, activation fails and the picture, windows and key window stay as they were.
TEST(ExternalScreen, WithoutOneNothingChanges) {
  for (bool modeless : {false, true}) {
    ShellScene s;
    if (modeless) {
      auto tv = std::make_shared<Screen>(Size{640, 480});
      tv->setAvailableModes({});
      Screen::setScreens({Screen::screens()[0], tv});
    }
    auto d = launch();
    auto picture = std::make_shared<View>(Rect(0, 0, 320, 480));
    d->window().addSubview(picture);
    // Logging is off only around the failing call, to keep its expected message out of the test
    // output.
    setLogEnabled(false);
    EXPECT_FALSE(d->activateTVOut(*picture, false));
    setLogEnabled(true);
    EXPECT_EQ(picture->superview(), &d->window());
    EXPECT_EQ(picture->frame(), Rect(0, 0, 320, 480));
    EXPECT_TRUE(d->externalWindow().isHidden());
    EXPECT_TRUE(d->window().isKeyWindow());
  }
}

TEST(ExternalScreen, WidestModeKeepsTheFirstOfEqualWidths) {
  // No modes give no result. Among modes of equal width the first in the list wins: 800x600 in the
  // first order, 800x480 in the second.
  EXPECT_FALSE(widestMode({}).has_value());
  EXPECT_EQ(widestMode({{{800, 600}}, {{800, 480}}, {{640, 480}}})->size, (Size{800, 600}));
  EXPECT_EQ(widestMode({{{640, 480}}, {{800, 480}}, {{800, 600}}})->size, (Size{800, 480}));
}

}  // namespace
}  // namespace velk
