#include "velkplayer/screen_factory.h"

#include "app/settings/setting_view_controller.h"
#include "library/browser_screens.h"
#include "library/start_view_controller.h"
#include "network/screens/wifi_view_controller.h"
#include "player/subtitle_style_controller.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

namespace {

// The Wi-Fi transfer screen in the browser's content area: a child screen whose view fills this
// one's, so the browser can place, size and show it like its other children.
class WifiChildScreen : public BrowserChildScreen {
 public:
  WifiChildScreen() : wifi_(std::make_shared<WifiViewController>()) {}
  void setParentDel(StartViewController_IP* browser) override { wifi_->setParentDel(browser); }
  void adjustFrameSize(Size size) override {
    View& v = view();
    v.setFrame(Rect(v.frame().origin, size));
  }

 protected:
  void loadView() override {
    auto root = std::make_shared<View>(Rect(Point{}, wifi_->view().frame().size));
    root->setOpaque(false);
    addChildViewController(wifi_);
    wifi_->view().setFrame(root->bounds());
    wifi_->view().setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    root->addSubview(wifi_->viewPtr());
    setView(root);
  }

 private:
  std::shared_ptr<WifiViewController> wifi_;
};

}  // namespace

void registerAppScreens() {
  BrowserScreenFactory factory;
  factory.makeSettings = [] { return std::make_shared<SettingViewController>(); };
  factory.makeWifi = [] { return std::make_shared<WifiChildScreen>(); };
  factory.makePlayer = [] { return std::make_shared<VideoDisplayViewController>(); };
  setBrowserScreenFactory(std::move(factory));
  setSubtitleControllerFactory([] { return std::make_shared<SubtitleStyleController>(); });
}

}  // namespace velk
