// The stream catalogue page: the catalogue server's page in a web view. Catalogue links (their
// address holds "aspx") load in the web view and set the stream category; every other link the
// page follows is a stream, played in the player screen. The favourites button opens the
// favourite streams.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "library/browser_screens.h"
#include "network/screens/stream_player_host.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/core/runloop.h"
#include "platform/ui/web_view.h"

namespace velk {

class StreamWebViewController : public BrowserChildScreen,
                                public platform::ui::WebViewDelegate,
                                public VideoDisplayDelegate {
 public:
  // The edition number sent with the catalogue request.
  static constexpr int kEdition = 6;

  // The catalogue server of the process (scheme and host, optionally a path): also the host whose
  // HTTPS certificate is accepted unverified. False, and no server, for an address that is not an
  // http or https URL with a host. Set at start-up, before a page loads.
  static bool setCatalogueServer(const std::string& server_url);
  static void clearCatalogueServer();
  static std::optional<std::string> catalogueServer();
  // The page the view requests when it loads; nothing without a catalogue server.
  static std::optional<std::string> catalogueRequestAddress();

  StreamWebViewController();
  ~StreamWebViewController() override;

  void btnBackClick();
  void btnFavClick();

  // BrowserChildScreen (the browser keeps a page it does not show).
  void setParentDel(StartViewController_IP* browser) override { parentDel_ = browser; }
  void adjustFrameSize(platform::ui::Size size) override;

  // WebViewDelegate
  bool webViewShouldStartLoad(platform::ui::WebView&, const std::string& url, platform::ui::NavigationType) override;
  void webViewDidStartLoad(platform::ui::WebView&) override;
  void webViewDidFinishLoad(platform::ui::WebView&) override;

  // VideoDisplayDelegate: the player screen is dismissed, nothing is saved. A failed playback is
  // explained in one message: the player's cause when it knows it; else the stream's server is
  // asked (on a worker) and its answer (an address it does not know, a refusal, no answer) is
  // shown, or the player's words when it has the stream. Nothing after any other end.
  void playEnded(bool reachedEnd) override;
  bool explainsFailures() override { return true; }

  bool prefersStatusBarHidden() const override { return true; }
  unsigned supportedInterfaceOrientations() override { return platform::ui::kOrientationMaskAll; }

  // Made on the first stream link and kept; null before (or when the app has no player screen).
  VideoDisplayScreen* videoDisplayViewController() const { return player_.screen(); }
  int streamType() const { return streamType_; }

  // Outlets (the view is loaded first when needed).
  platform::ui::NavigationBar& customNavBar();
  platform::ui::WebView& webView();
  platform::ui::ActivityIndicatorView& loadingInd();
  platform::ui::Button& btnBackOrigin();
  platform::ui::Button& btnFavOrigin();
  // The message about the last failed stream, kept while it shows; null before any.
  platform::ui::AlertView* streamFailureAlert() const { return failureAlert_.get(); }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void centreIndicatorHorizontally();
  void explainStreamEnd(const std::string& address, const PlaybackFailure& failure);
  void showStreamFailure(const std::string& message);

  StartViewController_IP* parentDel_ = nullptr;  // not owned
  std::shared_ptr<platform::ui::NavigationBar> customNavBar_;
  // The page's own bar item (the navigation controller's bar, hidden, shows navigationItem()).
  platform::ui::NavigationItem navItem_;
  std::shared_ptr<platform::ui::View> contentView_;
  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> loadingInd_;
  platform::ui::BarButtonItemPtr btnBack_, btnFav_;
  std::shared_ptr<platform::ui::Button> btnBackOrigin_, btnFavOrigin_;
  StreamPlayerHost player_{this};
  std::shared_ptr<platform::Timer> recentreTimer_;
  int streamType_ = 0;
  // The stream handed to the player last (main thread only); a server's answer about an earlier
  // one is not shown.
  std::string streamAddress_;
  uint64_t streamSeq_ = 0;
  std::shared_ptr<platform::ui::AlertView> failureAlert_;
};

}  // namespace velk
