#include "app/shell/app_delegate.h"

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/player_lifecycle.h"
#include "app/shell/external_screen.h"
#include "app/shell/menu_view_controller.h"
#include "engine/av_decoder_lib.h"
#include "library/media_factory.h"
#include "platform/audio/audio_session.h"
#include "platform/core/log.h"
#include "platform/core/strformat.h"
#include "platform/ui/device.h"
#include "platform/ui/image_store.h"
#include "platform/ui/screen.h"

// The sharing kit's credentials come with the build (empty unless the build sets them).
#ifndef VELK_SHARE_APP_KEY
#define VELK_SHARE_APP_KEY ""
#endif
#ifndef VELK_SHARE_WEIBO_KEY
#define VELK_SHARE_WEIBO_KEY ""
#endif
#ifndef VELK_SHARE_WEIBO_SECRET
#define VELK_SHARE_WEIBO_SECRET ""
#endif
#ifndef VELK_SHARE_WEIBO_REDIRECT
#define VELK_SHARE_WEIBO_REDIRECT ""
#endif
#ifndef VELK_SHARE_TWITTER_KEY
#define VELK_SHARE_TWITTER_KEY ""
#endif
#ifndef VELK_SHARE_TWITTER_SECRET
#define VELK_SHARE_TWITTER_SECRET ""
#endif
#ifndef VELK_SHARE_TWITTER_REDIRECT
#define VELK_SHARE_TWITTER_REDIRECT ""
#endif
#ifndef VELK_SHARE_FACEBOOK_ID
#define VELK_SHARE_FACEBOOK_ID ""
#endif
#ifndef VELK_SHARE_FACEBOOK_SECRET
#define VELK_SHARE_FACEBOOK_SECRET ""
#endif
#ifndef VELK_SHARE_WECHAT_ID
#define VELK_SHARE_WECHAT_ID ""
#endif

namespace velk {

using namespace platform::ui;
using platform::share::ShareSDK;

namespace {
// The external window's background: grey on a phone, black on a pad.
const Color kExternalBackgroundPhone = Color::gray();
const Color kExternalBackgroundPad = Color::black();
constexpr const char* kWeChatInterfaceClass = "WXApi";

// Each delegate class keeps its own single instance.
AppDelegate_Phone* g_phone = nullptr;
AppDelegate_Pad* g_pad = nullptr;
}  // namespace

AppDelegate::AppDelegate(bool isPad) : isPad_(isPad) {
  const Rect screen = Screen::main().bounds();
  window_ = std::make_shared<Window>(screen);
  window_->setHidden(true);
  navigationController_ = std::make_shared<NavigationController>();
  navigationController_->setNavigationBarHidden(true);
  externalWindow_ = std::make_shared<Window>(screen);
  if (isPad_) {
    imgBgView_ = std::make_shared<ImageView>(screen);
    imgBgView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    imgBgView_->setContentMode(ContentMode::ScaleToFill);
    window_->addSubview(imgBgView_);
  }
}

AppDelegate::~AppDelegate() {
  if (AppHub::getInstance(isPad_ ? Slot::Pad : Slot::Phone) == this) AppHub::setInstance(isPad_ ? Slot::Pad : Slot::Phone, nullptr);
  if (Application::shared().delegate() == this) Application::shared().setDelegate(nullptr);
  // The windows go before the controllers they show.
  externalWindow_.reset();
  if (window_) window_->setRootViewController(nullptr);
  window_.reset();
}

AppDelegate_Phone::~AppDelegate_Phone() {
  if (g_phone == this) g_phone = nullptr;
}

AppDelegate_Pad::~AppDelegate_Pad() {
  if (g_pad == this) g_pad = nullptr;
}

AppDelegate_Phone* AppDelegate_Phone::getInstance() { return g_phone; }
AppDelegate_Pad* AppDelegate_Pad::getInstance() { return g_pad; }

AppDelegate* AppDelegate::getInstance() {
  if (AppConfig::isPad()) return AppDelegate_Pad::getInstance();
  return AppDelegate_Phone::getInstance();
}

std::unique_ptr<AppDelegate> makeAppDelegate() {
  if (AppConfig::isPad()) return std::make_unique<AppDelegate_Pad>();
  return std::make_unique<AppDelegate_Phone>();
}

void AppDelegate::registerInstance() {
  if (isPad_) g_pad = static_cast<AppDelegate_Pad*>(this);
  else g_phone = static_cast<AppDelegate_Phone*>(this);
  AppHub::setInstance(isPad_ ? Slot::Pad : Slot::Phone, this);
}

bool AppDelegate::applicationDidFinishLaunching() {
  Application& app = Application::shared();
  // 1. The sharing kit and its four platforms.
  ShareSDK::registerApp(VELK_SHARE_APP_KEY);
  ShareSDK::connectSinaWeibo(VELK_SHARE_WEIBO_KEY, VELK_SHARE_WEIBO_SECRET, VELK_SHARE_WEIBO_REDIRECT);
  ShareSDK::connectTwitter(VELK_SHARE_TWITTER_KEY, VELK_SHARE_TWITTER_SECRET, VELK_SHARE_TWITTER_REDIRECT);
  ShareSDK::connectFacebook(VELK_SHARE_FACEBOOK_ID, VELK_SHARE_FACEBOOK_SECRET);
  ShareSDK::connectWeChat(VELK_SHARE_WECHAT_ID, kWeChatInterfaceClass);
  // 2. A URL in the launch options is ignored: no file or stream reaches the app this way.
  // 3. The pad's audio category.
  if (isPad_) platform::audio::AudioSession::shared().setCategory(platform::audio::kAudioSessionCategory_MediaPlayback);
  // 4. The status bar shows.
  app.setStatusBarHidden(false);
  // 5. The engine front object.
  avDecoder_ = std::make_unique<AvDecoderLib>();
  avDecoder_->setInitMediaInfo();
  // 6. Black translucent status bar; the default style from OS 7 on.
  app.setStatusBarStyle(AppConfig::getIOSVersion() >= 7 ? kStatusBarStyleDefault : kStatusBarStyleBlackTranslucent,
                        false);
  // 7.
  if (isPad_) Device::current().beginGeneratingDeviceOrientationNotifications();
  // 8.
  registerInstance();
  // 9. The media library scans the media home.
  mediaFactory_ = std::make_unique<MediaFactory>();
  mediaFactory_->initMedias(0, std::nullopt);
  // 10. The browsing state. The file list's last tapped row starts at 0 with the process, and
  // launch runs once per process.
  videoController_.reset();
  MediaFactory::setParentPath("");
  MediaFactory::setCurrentPath(DataHelper::getHomeDirectory());
  // 11.
  if (!isPad_) {
    Device::current().beginGeneratingDeviceOrientationNotifications();
    selectBgByIndex(DataHelper::getBgIndex());
  }
  // 12.
  if (isPad_) window_->setRootViewController(navigationController_);
  // 13. The menu.
  menu_ = std::make_shared<MenuViewController>();
  navigationController_->pushViewController(menu_, false);
  // 14.
  if (!isPad_) window_->setRootViewController(navigationController_);
  // 15.
  if (isPad_) selectBgByIndex(DataHelper::getBgIndex());
  // 16. On top of the window (on a pad, above the background picture).
  window_->addSubview(navigationController_->viewPtr());
  window_->makeKeyAndVisible();
  // 17.
  externalWindow_->setHidden(true);
  externalWindow_->setBackgroundColor(isPad_ ? kExternalBackgroundPad : kExternalBackgroundPhone);
  return true;
}

void AppDelegate::selectBgByIndex(int index) {
  appBg_.reset();
  if (index >= 0 && index < kBackgroundCount) appBg_ = imageNamed(strformat("Background%d.png", index));
  if (isPad_) {
    if (imgBgView_) imgBgView_->setImage(appBg_);
  } else {
    window_->setBackgroundPattern(appBg_);
  }
}

void AppDelegate::refreshMediaDataWithDirectory(const std::optional<std::string>& folder) {
  if (mediaFactory_) mediaFactory_->initMedias(0, folder);
}

void AppDelegate::applicationWillResignActive() {
  std::shared_ptr<PlayerLifecycle> player = videoController_.lock();
  if (!player) return;
  player->SetBackgroundControlInfo();
  if (!DataHelper::useBgPlay()) player->pausePlay();
  player->donotrefreshscreen();
  player->disable_avplayer_video();
}

void AppDelegate::applicationDidBecomeActive() {
  std::shared_ptr<PlayerLifecycle> player = videoController_.lock();
  if (!player) return;
  player->continueRefreshScreen();
  player->enable_avplayer_video();
}

void AppDelegate::applicationWillTerminate() {
  // A playback ends first: its position goes into the record, and its threads stop drawing
  // before the window and its GL context go.
  if (std::shared_ptr<PlayerLifecycle> player = videoController_.lock()) player->stopPlayForTerminate();
  if (mediaFactory_) mediaFactory_->saveMediaInfos();
}

bool AppDelegate::applicationOpenURL(const std::string& url) { return ShareSDK::handleOpenURL(url, this); }

bool AppDelegate::activateTVOut(View& v, bool withDefault) {
  const auto& screens = Screen::screens();
  if (screens.size() < 2) return false;
  Screen& external = *screens[1];
  std::optional<ScreenMode> mode = widestMode(external.availableModes());
  if (!mode) {
    // A screen that offers no mode cannot take the picture.
    logf("external screen: no display mode; the picture stays on the device");
    return false;
  }
  const Size size = mode->size;
  external.setCurrentMode(*mode);
  externalWindow_->setFrame(Rect(0, 0, size.width, size.height));
  externalWindow_->setUserInteractionEnabled(false);
  externalWindow_->setScreen(&external);
  v.setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  const Size viewSize = externalViewSize(isPad_, size, withDefault, AppConfig::getNumberOfCores());
  v.setTransformAngle(0);
  v.setFrame(externalViewFrame(size, viewSize));
  externalWindow_->addSubview(v.sharedView());
  externalWindow_->setHidden(false);
  externalWindow_->makeKeyAndVisible();
  externalWindow_->bringSubviewToFront(&v);
  return true;
}

void AppDelegate::activateDeviceScreen(View& v) {
  std::shared_ptr<View> keep = v.sharedView();
  v.removeFromSuperview();
  externalWindow_->setHidden(true);
  window_->addSubview(keep);
  window_->setHidden(false);
  const Rect b = window_->bounds();
  v.setFrame(Rect(0, 0, b.width(), b.height()));
  v.setCenter(b.center());
  window_->addSubview(navigationController_->viewPtr());
  window_->makeKeyAndVisible();
}

}  // namespace velk
