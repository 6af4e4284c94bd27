#include "network/screens/stream_web_view_controller.h"

#include "app/app_config.h"
#include "app/widgets/custom_navigation_bar.h"
#include "library/screen_parts.h"
#include "network/certificate_trust.h"
#include "network/resource_object.h"
#include "network/screens/stream_fav_controller.h"
#include "network/screens/playback_failure.h"
#include "network/screens/stream_link_check.h"
#include "network/screens/web_page_loader.h"
#include "network/stream_links.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {

constexpr float kBarHeight = 44;
constexpr float kIndicatorSize = 48;
const Rect kFavButtonFrame(0, 0, 60, 30);
constexpr int64_t kRecentreDelay_ms = 1000;
// Turns off link previews and text selection on the catalogue page.
constexpr const char* kNoCalloutScript =
    "document.body.style.webkitTouchCallout='none'; document.body.style.KhtmlUserSelect='none'";

// The catalogue server of the process; set on the main thread at start-up.
std::optional<std::string>& catalogueServerSetting() {
  static std::optional<std::string> server;
  return server;
}

}  // namespace

bool StreamWebViewController::setCatalogueServer(const std::string& server_url) {
  if (!catalogueAddress(server_url, "", kEdition)) {
    clearCatalogueServer();
    return false;
  }
  catalogueServerSetting() = server_url;
  CertificateTrust::shared().setCatalogueServer(server_url);
  return true;
}

void StreamWebViewController::clearCatalogueServer() {
  catalogueServerSetting().reset();
  CertificateTrust::shared().setCatalogueServer("");
}

std::optional<std::string> StreamWebViewController::catalogueServer() { return catalogueServerSetting(); }

std::optional<std::string> StreamWebViewController::catalogueRequestAddress() {
  const auto& server = catalogueServerSetting();
  if (!server) return std::nullopt;
  return catalogueAddress(*server, AppConfig::getAPPVersion(), kEdition);
}

StreamWebViewController::StreamWebViewController() = default;

StreamWebViewController::~StreamWebViewController() {
  // The bar may outlive this screen in the view tree: it must not point at the screen's item.
  if (customNavBar_) customNavBar_->setItems({});
  if (recentreTimer_) recentreTimer_->invalidate();
  if (webView_) webView_->setDelegate(nullptr);
}

void StreamWebViewController::loadView() {
  const Size size = Screen::main().bounds().size;
  auto root = std::make_shared<View>(Rect(Point{}, size));
  root->setBackgroundColor(Color::black());
  root->setAutoresizesSubviews(true);
  customNavBar_ = std::make_shared<CustomNavigationBar>(Rect(0, 0, size.width, kBarHeight));
  customNavBar_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  contentView_ = std::make_shared<View>(Rect(0, kBarHeight, size.width, size.height - kBarHeight));
  contentView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  webView_ = std::make_shared<WebView>(contentView_->bounds());
  webView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  contentView_->addSubview(webView_);
  root->addSubview(customNavBar_);
  root->addSubview(contentView_);
  customNavBar_->setIdentifier("customNavBar");
  contentView_->setIdentifier("contentView");
  webView_->setIdentifier("webView");
  setView(root);
}

void StreamWebViewController::viewDidLoad() {
  // 1-2. The bar's picture (set with the back button below); the web view asks this page about
  // every navigation and shows pages at their own scale.
  webView_->setDelegate(this);
  webView_->setScalesPageToFit(false);

  // 3. The loading indicator, centred.
  loadingInd_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
  loadingInd_->setFrame(Rect(0, 0, kIndicatorSize, kIndicatorSize));
  loadingInd_->setCenter(Point{view().bounds().width() / 2, view().bounds().height() / 2});
  loadingInd_->setIdentifier("loadingInd");
  view().addSubview(loadingInd_);

  // 4. No stream category yet.
  streamType_ = 0;

  // 5. The back button, the navigation item's left item.
  btnBack_ = setUpModalBar(*customNavBar_, navItem_, [this] { btnBackClick(); });
  btnBackOrigin_ = std::static_pointer_cast<Button>(btnBack_->customView());
  btnBackOrigin_->setIdentifier("btnBackOrigin");

  // 6. The favourites button, the right item.
  btnFavOrigin_ = std::make_shared<Button>(kFavButtonFrame);
  btnFavOrigin_->setTitle(localizedString("TxtBtnMark"));
  btnFavOrigin_->setBackgroundImage(imageNamed("barbtnbg.png"));
  btnFavOrigin_->setShowsTouchWhenHighlighted(true);
  btnFavOrigin_->addAction(kControlEventTouchUpInside, [this](Control&) { btnFavClick(); });
  btnFavOrigin_->setIdentifier("btnFavOrigin");
  btnFav_ = BarButtonItem::withCustomView(btnFavOrigin_);
  navItem_.setRightBarButtonItem(btnFav_);

  // 7. The catalogue page. Without a catalogue server there is nothing to load: the page stays
  // as a failed load leaves it, with the indicator spinning.
  if (const auto address = catalogueRequestAddress()) {
    webView_->loadRequest(*address);
  } else {
    logf("stream catalogue: no catalogue server set");
    loadingInd_->setHidden(false);
    loadingInd_->startAnimating();
  }

  // 8. The indicator is centred again horizontally a second later.
  std::weak_ptr<Responder> weak = weak_from_this();
  recentreTimer_ = platform::MainLoop::main().performAfter(kRecentreDelay_ms, [weak] {
    if (auto self = weak.lock()) static_cast<StreamWebViewController*>(self.get())->centreIndicatorHorizontally();
  });
}

void StreamWebViewController::centreIndicatorHorizontally() {
  Rect frame = loadingInd_->frame();
  frame.origin.x = view().bounds().width() / 2 - frame.width() / 2;
  loadingInd_->setFrame(frame);
}

void StreamWebViewController::adjustFrameSize(Size size) {
  View& v = view();
  v.setFrame(Rect(v.frame().origin, size));
}

void StreamWebViewController::btnBackClick() {
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

void StreamWebViewController::btnFavClick() {
  if (NavigationController* nav = navigationController())
    nav->pushViewController(std::make_shared<StreamFavController>(), true);
}

bool StreamWebViewController::webViewShouldStartLoad(WebView&, const std::string& url, NavigationType) {
  LinkDecision decision = decideCatalogueLink(url, streamType_);
  if (decision.stream) {
    // The stream's host was handed over by the catalogue: its certificate is accepted too.
    CertificateTrust::shared().trustStreamLink(decision.stream->resourceAddress);
    streamAddress_ = decision.stream->resourceAddress;
    ++streamSeq_;
    player_.play(*this, std::make_shared<ResourceObject>(std::move(*decision.stream)));
  }
  return decision.load;
}

void StreamWebViewController::webViewDidStartLoad(WebView&) {
  loadingInd_->setHidden(false);
  loadingInd_->startAnimating();
}

void StreamWebViewController::webViewDidFinishLoad(WebView& web_view) {
  web_view.stringByEvaluatingJavaScript(kNoCalloutScript);
  loadingInd_->setHidden(true);
  loadingInd_->stopAnimating();
}

void StreamWebViewController::playEnded(bool) {
  const PlaybackEnd end = player_.screen() ? player_.screen()->lastPlaybackEnd() : PlaybackEnd{};
  player_.dismiss();
  // Only a failure is explained, once: Done, the sleep timer and a stream played out say nothing.
  if (end.how != PlaybackEnd::How::Failed || streamAddress_.empty()) return;
  if (end.failure.precise()) {
    showStreamFailure(playbackFailureMessage(end.failure));
  } else {
    explainStreamEnd(streamAddress_, end.failure);
  }
}

void StreamWebViewController::showStreamFailure(const std::string& message) {
  if (!failureAlert_) failureAlert_ = std::make_shared<AlertView>("", "", nullptr, localizedString("BtnOK"));
  failureAlert_->setMessage(message);
  failureAlert_->show();
}

void StreamWebViewController::explainStreamEnd(const std::string& address, const PlaybackFailure& failure) {
  // The player's own marker for the system player is no part of the address the server knows.
  std::string asked = address;
  if (asked.ends_with(kSystemPlayerMarker)) asked.resize(asked.size() - kSystemPlayerMarker.size());
  const uint64_t seq = streamSeq_;
  std::weak_ptr<Responder> weak = weak_from_this();
  runOnPageWorker([asked, seq, weak, failure](const std::atomic<bool>& stopping) {
    const StreamAnswer answer = askStreamServer(asked, CertificateTrust::shared(), &stopping);
    if (stopping) return;
    // The server's explanation where it has one, else the player's own words.
    std::string message = playbackFailureMessage(answer.failure.value_or(failure));
    logf("stream %s: %s", asked.c_str(), message.c_str());
    platform::MainLoop::main().post([weak, seq, message = std::move(message)] {
      auto self = std::static_pointer_cast<StreamWebViewController>(weak.lock());
      // Shown only while no other stream was started since, and over no player.
      if (!self || seq != self->streamSeq_) return;
      if (self->player_.screen() && self->player_.screen()->presentingViewController()) return;
      self->showStreamFailure(message);
    });
  });
}

NavigationBar& StreamWebViewController::customNavBar() {
  view();
  return *customNavBar_;
}
WebView& StreamWebViewController::webView() {
  view();
  return *webView_;
}
ActivityIndicatorView& StreamWebViewController::loadingInd() {
  view();
  return *loadingInd_;
}
Button& StreamWebViewController::btnBackOrigin() {
  view();
  return *btnBackOrigin_;
}
Button& StreamWebViewController::btnFavOrigin() {
  view();
  return *btnFavOrigin_;
}

}  // namespace velk
