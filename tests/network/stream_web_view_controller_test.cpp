// The stream catalogue page driven like a person: a catalogue served on 127.0.0.1 by the app's
// own HTTP server and fetched by the app's page loader, its category and stream links tapped in
// the web view, the player screen double receiving each stream, and the page's buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "app/app_config.h"
#include "network/certificate_trust.h"
#include "network/http_server.h"
#include "network/screens/stream_fav_controller.h"
#include "network/screens/web_page_loader.h"
#include "platform/core/log.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/core/user_agent.h"
#include "platform/ui/string_table.h"
#include "stream_screens_fixture.h"
#include "support/loopback_servers.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

constexpr int64_t kLoadTimeout_ms = 20000;

// Taps the web view's row of the first link containing `part`, as a finger does.
bool tapLink(StreamScreens& s, WebView& web, const std::string& part) {
  const std::vector<std::string>& links = web.links();
  for (size_t i = 0; i < links.size(); ++i) {
    if (links[i].find(part) == std::string::npos) continue;
    const Point p = web.convertPointTo(Point{40, 30 + 30 * static_cast<float>(i) + 15}, nullptr);
    View* hit = s.h.tapAt(p);
    EXPECT_EQ(hit, &web) << (hit ? hit->identifier() : "nothing") << " at " << p.x << "," << p.y << "\n" << s.h.describe();
    return hit == &web;
  }
  ADD_FAILURE() << "no link with " << part;
  return false;
}

// A catalogue served from a folder by the HTTP server (the query is part of the file name).
class ServedCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setDocumentRoot(docroot.path());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    base = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(StreamWebViewController::setCatalogueServer(base + "/cat"));
    installWebPageLoader();
    const std::string request = "wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6";
    page(request,
         R"(<a href="list.aspx?t=2">TV</a> <a href="list.aspx?t=1">Radio</a> <a href="/music/song.mp3">Song</a>)");
    page("list.aspx?t=2", R"(<a href="/live/tv.m3u8#News">News</a> <a href="list.aspx?t=1">Radio</a>)");
    page("list.aspx?t=1",
         R"(<a href="/radio/a.mp3#Radio%20One#forsys">Radio One</a> <a href="list.aspx?t=">no category</a>
            <a href="/radio/bad%FF.mp3#Bad">not UTF-8</a> <a href="https://streams.example:8443/x.m3u8">other host</a>)");
    // The streams the pages name are there (the server answers with them when asked).
    for (const char* stream : {"/music/song.mp3", "/live/tv.m3u8", "/radio/a.mp3"})
      ASSERT_TRUE(writeFile(docroot.path() + stream, std::string(64, 's')));
  }
  void page(const std::string& name, const std::string& html) {
    fs::create_directories(docroot.path() + "/cat");
    ASSERT_TRUE(writeFile(docroot.path() + "/cat/" + name, html));
  }
  // Pushes the page and waits for the catalogue page to load.
  void open() {
    s.nav->pushViewController(screen, false);
    ASSERT_TRUE(waitForPage()) << screen->webView().currentURL();
  }
  bool waitForPage() {
    return s.h.loop().runUntil([&] { return !screen->webView().isLoading(); }, kLoadTimeout_ms) &&
           !screen->webView().links().empty();
  }

  StreamScreens s;
  TempDir docroot;
  HTTPServer server;
  std::string base;
  std::shared_ptr<StreamWebViewController> screen = std::make_shared<StreamWebViewController>();
};

TEST_F(ServedCatalogue, CategoryLinksLoadAndStreamLinksPlayWithTheirType) {
  open();
  WebView& web = screen->webView();
  EXPECT_EQ(web.currentURL(), base + "/cat/wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6");
  // After the load: the page's script, and the indicator hidden and stopped.
  EXPECT_EQ(web.evaluatedScripts(), (std::vector<std::string>{
      "document.body.style.webkitTouchCallout='none'; document.body.style.KhtmlUserSelect='none'"}));
  EXPECT_FALSE(screen->loadingInd().isAnimating());
  EXPECT_TRUE(screen->loadingInd().isHidden());
  EXPECT_EQ(screen->streamType(), 0);

  struct Step {
    const char* link;
    bool loads;        // a catalogue page follows
    int stream_type;   // the category afterwards
    std::optional<ResourceObject> plays;
  };
  const Step steps[] = {
      // Before any category a stream is music.
      {"/music/song.mp3", false, 0, ResourceObject{std::nullopt, base + "/music/song.mp3", ResourceObject::kTypeMusic}},
      {"list.aspx?t=2", true, 2, std::nullopt},
      {"tv.m3u8", false, 2, ResourceObject{"News", base + "/live/tv.m3u8", ResourceObject::kTypeTV}},
      {"list.aspx?t=1", true, 1, std::nullopt},
      // "#forsys" stays in the address for the player, which sends it to the system player.
      {"a.mp3", false, 1, ResourceObject{"Radio One", base + "/radio/a.mp3#forsys", ResourceObject::kTypeRadio}},
      // Ignored: a catalogue link ending right after "t=", and escapes that are not UTF-8.
      {"list.aspx?t=", false, 1, std::nullopt},
      {"bad%FF", false, 1, std::nullopt},
  };
  size_t plays = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.link);
    const std::string before = web.currentURL();
    ASSERT_TRUE(tapLink(s, web, step.link)) << s.h.describe();
    if (step.loads) {
      ASSERT_TRUE(waitForPage());
      EXPECT_NE(web.currentURL(), before);
    } else {
      EXPECT_FALSE(web.isLoading());
      EXPECT_EQ(web.currentURL(), before);
    }
    EXPECT_EQ(screen->streamType(), step.stream_type);
    if (!step.plays) {
      EXPECT_EQ(s.player->started.size(), plays);
      EXPECT_FALSE(s.player->shown());
      continue;
    }
    ASSERT_EQ(s.player->started.size(), ++plays);
    EXPECT_EQ(s.player->started.back(), *step.plays);
    // Presented over the navigation controller, with the status bar hidden and black.
    EXPECT_TRUE(s.player->shown());
    EXPECT_EQ(s.player->presentingViewController(), s.nav.get());
    EXPECT_TRUE(s.h.app().isStatusBarHidden());
    EXPECT_EQ(s.h.app().statusBarStyle(), kStatusBarStyleBlackOpaque);
    s.player->end();
    EXPECT_FALSE(s.player->shown());
    EXPECT_EQ(s.nav->topViewController(), screen.get());
  }
  EXPECT_EQ(s.players_made, 1);  // one player screen, made on the first stream and kept
}

TEST_F(ServedCatalogue, OnlyTheCatalogueAndTheStreamHostsItHandsOverSkipCertificateChecks) {
  CertificateTrust& trust = CertificateTrust::shared();
  EXPECT_TRUE(trust.acceptsAnyCertificate("https://127.0.0.1/anything"));
  EXPECT_FALSE(trust.acceptsAnyCertificate("https://streams.example/x.m3u8"));
  open();
  ASSERT_TRUE(tapLink(s, screen->webView(), "list.aspx?t=1"));
  ASSERT_TRUE(waitForPage());
  ASSERT_TRUE(tapLink(s, screen->webView(), "streams.example"));
  ASSERT_EQ(s.player->started.size(), 1u);
  EXPECT_TRUE(trust.acceptsAnyCertificate("https://streams.example/other.m3u8"));
  EXPECT_FALSE(trust.acceptsAnyCertificate("https://elsewhere.example/"));
}

TEST_F(ServedCatalogue, APageThatFailsLeavesTheIndicatorSpinning) {
  server.stop();
  s.nav->pushViewController(screen, false);
  ASSERT_TRUE(s.h.loop().runUntil([&] { return !screen->webView().isLoading(); }, kLoadTimeout_ms));
  EXPECT_TRUE(screen->webView().links().empty());
  EXPECT_TRUE(screen->loadingInd().isAnimating());
  EXPECT_FALSE(screen->loadingInd().isHidden());
}

// A failed stream is explained once the player has gone, in one alert: the player's cause when it
// knows it; else the stream's server is asked, as the player asks (its User-Agent), and its answer
// told, or the player's own words when the server has the stream. Done and a stream played out
// ask nothing and say nothing.
TEST_F(ServedCatalogue, OnlyAFailedStreamIsExplainedInOneAlert) {
  // A server that refuses requests without an agent, and one that does not have the stream.
  test::AnsweringServer picky([](const std::string& head) {
    return head.find("User-Agent: ") == std::string::npos ? test::AnsweringServer::reply("403 Forbidden")
                                                           : test::AnsweringServer::reply("200 OK", "stream");
  });
  test::AnsweringServer missing([](const std::string&) { return test::AnsweringServer::reply("404 Not Found"); });
  page("wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6",
       "<a href=\"" + picky.url("live.mp3") + "\">Picky</a> <a href=\"" + missing.url("gone.mp3") +
           "#Gone\">Gone</a> <a href=\"http://127.0.0.1:1/closed.mp3\">Closed</a>");
  open();
  WebView& web = screen->webView();
  auto settle = [&] {
    ASSERT_TRUE(s.h.loop().runUntil([] { return webPageLoadsInFlight() == 0; }, kLoadTimeout_ms));
    s.h.loop().runFor(50);  // the answer posted by the worker runs
  };
  auto failed = [](PlaybackFailure::Kind kind, int status = 0) {
    PlaybackEnd end{PlaybackEnd::How::Failed, {kind, status, true}};
    return end;
  };
  using Kind = PlaybackFailure::Kind;
  struct Case {
    const char* name;
    const char* link;
    PlaybackEnd end;
    size_t requests;                // requests that reach the test servers
    std::vector<std::string> says;  // the alert's parts; none: no alert
  };
  const Case cases[] = {
      {"Done", "live.mp3", PlaybackEnd{}, 0, {}},
      {"played out", "live.mp3", PlaybackEnd{PlaybackEnd::How::Finished, {}}, 0, {}},
      {"Done on a missing stream", "gone.mp3", PlaybackEnd{}, 0, {}},
      {"the player's cause", "gone.mp3", failed(Kind::NotFound, 404), 0,
       {"TxtStreamNotFound", "TxtServerAnswered 404 Not Found"}},
      {"the server has it", "live.mp3", failed(Kind::CannotPlay), 1, {"TxtStreamCannotPlay"}},
      {"the server does not", "gone.mp3", failed(Kind::CannotPlay), 1,
       {"TxtStreamNotFound", "TxtServerAnswered 404 Not Found"}},
      {"no server", "127.0.0.1:1", failed(Kind::CannotPlay), 0, {"TxtStreamUnreachable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t asked_before = picky.heads().size() + missing.heads().size();
    ASSERT_TRUE(tapLink(s, web, c.link));
    ASSERT_TRUE(s.player->shown());
    s.player->end(c.end);
    EXPECT_FALSE(s.player->shown());
    settle();
    const auto picky_heads = picky.heads();
    EXPECT_EQ(picky_heads.size() + missing.heads().size() - asked_before, c.requests);
    for (const std::string& head : picky_heads)
      EXPECT_NE(head.find(std::string("User-Agent: ") + platform::kMediaUserAgent), std::string::npos) << head;
    AlertView* alert = s.h.topAlert();
    if (c.says.empty()) {
      EXPECT_EQ(alert, nullptr) << alert->message();
      continue;
    }
    ASSERT_NE(alert, nullptr) << s.h.describe();
    EXPECT_EQ(alert, screen->streamFailureAlert());
    for (const std::string& part : c.says) EXPECT_NE(alert->message().find(part), std::string::npos) << alert->message();
    EXPECT_EQ(alert->message().find("Operation"), std::string::npos) << alert->message();  // no transfer library's text
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "BtnOK");
    ASSERT_TRUE(s.h.tapAlertButton(0));
    EXPECT_EQ(s.h.topAlert(), nullptr);  // one alert
  }
  // An answer about a stream that another one followed before it came is not shown.
  ASSERT_TRUE(tapLink(s, web, "gone.mp3"));
  s.player->end(failed(Kind::CannotPlay));
  ASSERT_TRUE(tapLink(s, web, "live.mp3"));
  settle();
  EXPECT_EQ(s.h.topAlert(), nullptr);
  EXPECT_TRUE(s.player->shown());
  s.player->end();
  settle();
  EXPECT_EQ(s.h.topAlert(), nullptr);
}

// Links that are not network streams' addresses are refused with a message before anything is
// opened: the player is never shown.
TEST_F(ServedCatalogue, ALinkToALocalFileIsRefusedWithAMessage) {
  page("wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6",
       R"(<a href="file:///etc/passwd#Passwords">File</a> <a href="concat:/etc/passwd|/etc/group">Concat</a>)");
  open();
  for (const char* link : {"file:", "concat:"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(tapLink(s, screen->webView(), link));
    EXPECT_TRUE(s.player->started.empty());
    EXPECT_FALSE(s.player->shown());
    AlertView* alert = s.h.topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "TxtAddressNotNetwork");
    ASSERT_TRUE(s.h.tapAlertButton(0));
    EXPECT_EQ(s.h.topAlert(), nullptr);
  }
}

// How late the main loop answers: a thread posts a call every 10 ms and records the largest delay
// between posting and running.
class MainLoopLatency {
 public:
  explicit MainLoopLatency(platform::MainLoop& loop)
      : pinger_([this, &loop] {
          while (!stop_) {
            const auto sent = std::chrono::steady_clock::now();
            loop.post([this, sent] {
              const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
              worst_ms_ = std::max<int64_t>(worst_ms_, late.count());
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~MainLoopLatency() {
    stop_ = true;
    pinger_.join();
  }
  int64_t worst_ms() const { return worst_ms_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> worst_ms_{0};
  std::thread pinger_;
};

std::string floodedPage(const std::string& unit, size_t times) {
  std::string out = R"(<a href="/music/first.mp3">First</a>)";
  out.reserve(out.size() + unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Catalogue pages built to crash the parser's tree free (deep nesting) or to make its parse
// quadratic (nesting, an attribute flood): the page is read on the loader's worker within its
// limits, and the main loop keeps answering throughout.
TEST_F(ServedCatalogue, HostilePagesLeaveTheAppAnswering) {
  std::string attributes = R"(<a href="/music/first.mp3">First</a><a href="x")";
  for (int i = 0; i < 700000; ++i) attributes += " a" + std::to_string(i);
  attributes += ">";
  const std::pair<const char*, std::string> pages[] = {
      {"templates", floodedPage("<template>", 500000)},
      {"tables", floodedPage("<table><tr><td>", 350000)},
      {"divs", floodedPage("<div>", 50000)},
      {"attributes", attributes},
  };
  const std::string request = "wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6";
  for (const auto& [name, html] : pages) {
    SCOPED_TRACE(name);
    page(request, html);
    auto hostile = std::make_shared<StreamWebViewController>();
    int64_t worst_ms = 0;
    {
      MainLoopLatency latency(s.h.loop());
      s.nav->pushViewController(hostile, false);
      ASSERT_TRUE(s.h.loop().runUntil([&] { return !hostile->webView().isLoading(); }, 120000));
      worst_ms = latency.worst_ms();
    }
    std::cout << name << ": main loop answered within " << worst_ms << " ms, "
              << hostile->webView().links().size() << " links\n";
    // Reading such a page on the main loop stalled it for seconds (minutes for the attributes).
    EXPECT_LT(worst_ms, 1500);
    // Read (its first link listed) or given up (the indicator spins, as for any failed load).
    if (hostile->webView().links().empty()) {
      EXPECT_TRUE(hostile->loadingInd().isAnimating());
    } else {
      EXPECT_EQ(hostile->webView().links().front(), base + "/music/first.mp3");
    }
    s.nav->popViewController(false);
  }
}

// A page still being read when its screen goes away: the answer finds no screen to call.
TEST_F(ServedCatalogue, APageStillLoadingWhenItsScreenGoesIsDropped) {
  page("wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6", floodedPage("<div>", 20000));
  s.nav->pushViewController(screen, false);
  std::weak_ptr<Responder> web = screen->webView().weak_from_this();
  ASSERT_TRUE(screen->webView().isLoading());
  s.nav->popViewController(false);
  screen.reset();
  EXPECT_TRUE(web.expired());
  ASSERT_TRUE(s.h.loop().runUntil([] { return webPageLoadsInFlight() == 0; }, 120000));
  s.h.loop().runFor(50);  // the answer posted by the worker runs and finds nothing
}

// Pages without a server: a loader that records what it is asked.
struct RecordedLoads {
  RecordedLoads() {
    WebView::setPageLoader([this](const std::string& url, WebView::Done done) {
      urls.push_back(url);
      done(true, R"(<a href="list.aspx?t=2">TV</a>)");
    });
  }
  std::vector<std::string> urls;
};

TEST(StreamPage, ACatalogueLinkRedirectedToAStreamPlaysIt) {
  StreamScreens s;
  WebView::setPageLoader([](const std::string& url, WebView::Done done) {
    if (url.find("go.aspx") != std::string::npos) done.redirect("http://tv.example/live.m3u8#News");
    else done(true, R"(<a href="go.aspx?t=2">News</a>)");
  });
  ASSERT_TRUE(StreamWebViewController::setCatalogueServer("http://catalogue.example"));
  auto screen = std::make_shared<StreamWebViewController>();
  s.nav->pushViewController(screen, false);
  s.h.window().layoutIfNeeded();
  ASSERT_TRUE(tapLink(s, screen->webView(), "go.aspx"));
  ASSERT_EQ(s.player->started.size(), 1u);
  EXPECT_EQ(s.player->started[0], (ResourceObject{"News", "http://tv.example/live.m3u8", ResourceObject::kTypeTV}));
  EXPECT_EQ(screen->webView().currentURL(), "http://catalogue.example/wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6");
}

TEST(StreamPage, WithoutACatalogueServerNothingLoadsAndTheIndicatorSpins) {
  StreamScreens s;
  RecordedLoads loads;
  auto screen = std::make_shared<StreamWebViewController>();
  s.nav->pushViewController(screen, false);
  EXPECT_TRUE(loads.urls.empty());
  EXPECT_TRUE(screen->loadingInd().isAnimating());
  EXPECT_FALSE(screen->loadingInd().isHidden());
  EXPECT_TRUE(s.player->started.empty());
}

TEST(StreamPage, BarButtonsIndicatorAndScreenAnswers) {
  StreamScreens s;
  RecordedLoads loads;
  ASSERT_TRUE(StreamWebViewController::setCatalogueServer("https://catalogue.example/app"));
  auto screen = std::make_shared<StreamWebViewController>();
  s.nav->pushViewController(screen, false);
  s.h.window().layoutIfNeeded();
  ASSERT_EQ(loads.urls.size(), 1u);
  EXPECT_EQ(loads.urls[0], "https://catalogue.example/app/wapstream.aspx?v=" + AppConfig::getAPPVersion() + "&app=6");
  EXPECT_EQ(screen->webView().links(), (std::vector<std::string>{"https://catalogue.example/app/list.aspx?t=2"}));
  EXPECT_FALSE(screen->webView().scalesPageToFit());
  EXPECT_TRUE(screen->prefersStatusBarHidden());
  EXPECT_EQ(screen->supportedInterfaceOrientations(), static_cast<unsigned>(kOrientationMaskAll));

  // The indicator: 48 by 48, centred; a second later centred again horizontally.
  ActivityIndicatorView& ind = screen->loadingInd();
  EXPECT_EQ(ind.style(), ActivityIndicatorStyle::WhiteLarge);
  EXPECT_EQ(ind.frame().size, (Size{48, 48}));
  EXPECT_EQ(ind.center(), (Point{160, 240}));
  ind.setFrame(Rect(0, 300, 48, 48));
  s.h.advance(1000);
  EXPECT_EQ(ind.frame(), Rect(136, 300, 48, 48));

  // The bar: back on the left, favourites on the right.
  NavigationItem* item = screen->customNavBar().topItem();
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->leftBarButtonItem(), nullptr);
  EXPECT_EQ(item->leftBarButtonItem()->customView().get(), &screen->btnBackOrigin());
  ASSERT_NE(item->rightBarButtonItem(), nullptr);
  EXPECT_EQ(item->rightBarButtonItem()->customView().get(), &screen->btnFavOrigin());
  EXPECT_EQ(screen->btnFavOrigin().frame().size, (Size{60, 30}));
  EXPECT_EQ(screen->btnFavOrigin().titleForState(kControlStateNormal), localizedString("TxtBtnMark"));

  // Favourites: a new favourites screen on each press, pushed animated.
  s.h.app().clearTransitions();
  ASSERT_TRUE(s.h.tap(screen->btnFavOrigin())) << s.h.describe();
  auto* fav = dynamic_cast<StreamFavController*>(s.nav->topViewController());
  ASSERT_NE(fav, nullptr);
  ASSERT_EQ(s.h.app().transitions().size(), 1u);
  EXPECT_TRUE(s.h.app().transitions()[0].animated);
  // The popped screen's address may come back for the next one: tell them apart by ownership.
  const std::weak_ptr<void> first_fav = fav->weakSelf();
  s.nav->popViewController(false);
  ASSERT_TRUE(s.h.tap(screen->btnFavOrigin()));
  EXPECT_TRUE(first_fav.expired());
  EXPECT_NE(dynamic_cast<StreamFavController*>(s.nav->topViewController()), nullptr);
  s.nav->popViewController(false);

  // Back pops the page; pushed again it shows the page last loaded, without a new request.
  ASSERT_TRUE(s.h.tap(screen->btnBackOrigin()));
  EXPECT_NE(s.nav->topViewController(), screen.get());
  s.nav->pushViewController(screen, false);
  EXPECT_EQ(loads.urls.size(), 1u);
}

}  // namespace
}  // namespace velk::test
