// The app delegate: the hub of the app. At launch it registers with the sharing kit, makes the
// engine front object and the media library (which scans the media home), resets the browsing
// state, shows the background picture, pushes the menu and shows the main window, in the order
// of its device kind. It relays the app's lifecycle to the player screen loaded last, saves the
// media records when the app terminates, and hands a player's picture to an external screen.
//
// The two delegate kinds are twins that differ only by the device-kind flag: AppDelegate_Phone on
// a phone, AppDelegate_Pad on a pad. Each keeps its single instance in its own class; getInstance
// answers it (null before launch). Everything runs on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/app_hub.h"
#include "platform/share/share_kit.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace velk {

class MenuViewController;

class AppDelegate : public platform::ui::ApplicationDelegate,
                    public AppHub,
                    public platform::share::WXApiDelegate {
 public:
  // The background pictures: "Background0.png" to "Background6.png".
  static constexpr int kBackgroundCount = 7;

  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  bool isPad() const { return isPad_; }

  // The delegate of the device kind (AppConfig::isPad): the pad's or the phone's; null before
  // its launch.
  static AppDelegate* getInstance();

  // ---- platform callbacks ----
  bool applicationDidFinishLaunching() override;
  void applicationWillResignActive() override;
  void applicationDidBecomeActive() override;
  void applicationWillTerminate() override;
  bool applicationOpenURL(const std::string& url) override;

  // ---- hub ----
  MediaFactory* mediaFactory() override { return mediaFactory_.get(); }
  AvDecoderLib* avDecoder() override { return avDecoder_.get(); }
  std::shared_ptr<platform::ui::Image> appBg() override { return appBg_; }
  void selectBgByIndex(int index) override;
  void setVideoController(std::weak_ptr<PlayerLifecycle> player) override { videoController_ = std::move(player); }
  std::shared_ptr<PlayerLifecycle> videoController() override { return videoController_.lock(); }
  void refreshMediaDataWithDirectory(const std::optional<std::string>& folder) override;
  bool activateTVOut(platform::ui::View& view, bool withDefault) override;
  void activateDeviceScreen(platform::ui::View& view) override;

  // ---- what the main interface file supplies ----
  platform::ui::Window& window() { return *window_; }
  platform::ui::NavigationController& navigationController() { return *navigationController_; }
  platform::ui::Window& externalWindow() { return *externalWindow_; }
  // The pad's background picture view (null on a phone).
  platform::ui::ImageView* imgBgView() { return imgBgView_.get(); }
  // The menu made at launch (null before).
  MenuViewController* menuViewController() { return menu_.get(); }

 protected:
  // Builds what the device kind's main interface file holds: the main window, an empty
  // navigation controller (its own bar hidden: each screen draws its own), the external window
  // and, on a pad, the background image view.
  explicit AppDelegate(bool isPad);

 private:
  void registerInstance();

  const bool isPad_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<platform::ui::NavigationController> navigationController_;
  std::shared_ptr<platform::ui::Window> externalWindow_;
  std::shared_ptr<platform::ui::ImageView> imgBgView_;
  std::unique_ptr<MediaFactory> mediaFactory_;
  std::unique_ptr<AvDecoderLib> avDecoder_;
  std::shared_ptr<platform::ui::Image> appBg_;
  std::weak_ptr<PlayerLifecycle> videoController_;
  std::shared_ptr<MenuViewController> menu_;
};

class AppDelegate_Phone : public AppDelegate {
 public:
  AppDelegate_Phone() : AppDelegate(false) {}
  ~AppDelegate_Phone() override;
  // The phone delegate once launched, else null.
  static AppDelegate_Phone* getInstance();
};

class AppDelegate_Pad : public AppDelegate {
 public:
  AppDelegate_Pad() : AppDelegate(true) {}
  ~AppDelegate_Pad() override;
  static AppDelegate_Pad* getInstance();
};

// The delegate of the device kind the device reports.
std::unique_ptr<AppDelegate> makeAppDelegate();

}  // namespace velk
