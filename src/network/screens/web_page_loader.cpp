#include "network/screens/web_page_loader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "network/certificate_trust.h"
#include "network/page_fetch.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/ui/web_view.h"
#include "platform/ui/web_view_links.h"

namespace velk {

namespace {

constexpr auto kExitWait = std::chrono::seconds(3);

// The loads still running. At exit they are cancelled and waited for (a little), so that none
// posts to a main loop that is being destroyed. Never destroyed itself: a load that outlives the
// wait still finds it.
struct LoadsInFlight {
  std::mutex mutex;  // guards count
  std::condition_variable idle;
  int count = 0;
  std::atomic<bool> stopping{false};
};

LoadsInFlight& inFlight() {
  static auto* loads = new LoadsInFlight;
  return *loads;
}

void cancelLoadsAtExit() {
  LoadsInFlight& loads = inFlight();
  loads.stopping = true;
  std::unique_lock<std::mutex> lock(loads.mutex);
  loads.idle.wait_for(lock, kExitWait, [&] { return loads.count == 0; });
}

}  // namespace

int webPageLoadsInFlight() {
  LoadsInFlight& loads = inFlight();
  std::lock_guard<std::mutex> lock(loads.mutex);
  return loads.count;
}

void runOnPageWorker(std::function<void(const std::atomic<bool>& stopping)> work) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(cancelLoadsAtExit); });
  LoadsInFlight& loads = inFlight();
  {
    std::lock_guard<std::mutex> lock(loads.mutex);
    ++loads.count;
  }
  std::thread([&loads, work = std::move(work)] {
    work(loads.stopping);
    std::lock_guard<std::mutex> lock(loads.mutex);
    --loads.count;
    loads.idle.notify_all();
  }).detach();
}

void installWebPageLoader() {
  platform::ui::WebView::setPageLoader([](const std::string& url, platform::ui::WebView::Done done) {
    runOnPageWorker([url, done = std::move(done)](const std::atomic<bool>& stopping) mutable {
      PageFetchLimits limits;
      limits.follow_redirects = false;  // the web view asks its delegate about each redirect
      PageFetch page = fetchPage(url, CertificateTrust::shared(), limits, &stopping);
      // The page is read here, within its limits: the main loop gets only the outcome.
      std::optional<std::vector<std::string>> links;
      if (page.ok && !stopping) {
        platform::ui::PageReadLimits read;
        read.cancel = &stopping;
        links = platform::ui::pageLinks(url, page.body, read);
        if (!links) {
          page.ok = false;
          page.error = "page too costly to read";
          page.body.clear();
        }
      }
      if (stopping) return;
      if (!page.ok && page.redirect_to.empty()) logf("web page %s not loaded: %s", url.c_str(), page.error.c_str());
      platform::MainLoop::main().post(
          [page = std::move(page), links = std::move(links), done = std::move(done)]() mutable {
            if (!page.redirect_to.empty()) done.redirect(page.redirect_to);
            else if (page.ok) done.page(std::move(page.body), std::move(*links));
            else done(false, page.error);
          });
    });
  });
}

}  // namespace velk
