// The menu: the app's first screen, the root of the navigation stack. Four big buttons open the
// browser on its file list, its Wi-Fi transfer screen or its settings screen, or the menu's own
// stream page; a rating row opens the app store's review page; the product name, the site text
// and the version show below. 0.1 s after its view has loaded it asks for the app passcode when
// the user has switched that on.
//
// The browser and the stream page are made once, when the view loads, and kept. The stream page
// comes from the screen factory the app registers (the browser's factory); without one the
// streams button does nothing.
#pragma once

#include <memory>

#include "app/shell/gradient_button.h"
#include "library/browser_screens.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/timers.h"
#include "platform/ui/view_controller.h"

namespace velk {

class StartViewController_IP;

class MenuViewController : public platform::ui::ViewController {
 public:
  // The pause between the view's loading and the passcode prompt.
  static constexpr int64_t kPasscodeDelay_ms = 100;

  MenuViewController();
  ~MenuViewController() override;

  StartViewController_IP* startViewController() const { return startViewController_.get(); }
  BrowserChildScreen* streamWebViewController() const { return streamWebViewController_.get(); }

  // ---- outlets (once the view has loaded) ----
  platform::ui::Button& btnDocument() { view(); return *btnDocument_; }
  platform::ui::Button& btnWifi() { view(); return *btnWifi_; }
  platform::ui::Button& btnSetting() { view(); return *btnSetting_; }
  platform::ui::Button& btnStream() { view(); return *btnStream_; }
  platform::ui::Label& lbDoc() { view(); return *lbDoc_; }
  platform::ui::Label& lbWifi() { view(); return *lbWifi_; }
  platform::ui::Label& lbSetting() { view(); return *lbSetting_; }
  platform::ui::Label& lbStream() { view(); return *lbStream_; }
  platform::ui::View& ratingView() { view(); return *ratingView_; }
  platform::ui::Button& btnRating() { view(); return *btnRating_; }
  platform::ui::Label& lblTwitter() { view(); return *lblTwitter_; }
  platform::ui::Label& lblName() { view(); return *lblName_; }
  platform::ui::Label& lbVersion() { view(); return *lbVersion_; }

  // ---- actions ----
  void btnDocumentClick();
  void btnWifiClick();
  void btnSettingClick();
  void btnStreamClick();
  // Touch-down on one of the four buttons: its caption takes the pressed style.
  void btnDownClick(platform::ui::Control& sender);
  void btnRatingClick();
  // The passcode prompt (the one-shot timer's callback).
  void ViewLoadedCheck();

  // ---- caption styles ----
  void updateLabelStyle(platform::ui::Label& label);
  void updateLabelClickStyle(platform::ui::Label& label);
  void updateLabelClickUpStyle(platform::ui::Label& label);

  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() const override { return false; }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void openBrowser(int index);
  // Places the views for the view's size: portrait or landscape.
  void placeViews(platform::ui::Size size);
  platform::ui::Label* captionOf(const platform::ui::Control& button);

  std::shared_ptr<StartViewController_IP> startViewController_;
  std::shared_ptr<BrowserChildScreen> streamWebViewController_;
  std::shared_ptr<GradientButton> btnDocument_, btnWifi_, btnSetting_, btnStream_;
  std::shared_ptr<platform::ui::Label> lbDoc_, lbWifi_, lbSetting_, lbStream_;
  std::shared_ptr<platform::ui::View> ratingView_;
  std::shared_ptr<platform::ui::Button> btnRating_;
  std::shared_ptr<platform::ui::Label> lblTwitter_, lblName_, lbVersion_;
  platform::ui::TimerPtr passcodeTimer_;
};

}  // namespace velk
