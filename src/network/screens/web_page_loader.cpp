#include "network/screens/web_page_loader.h"

#include <thread>

#include "network/certificate_trust.h"
#include "network/page_fetch.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/ui/web_view.h"

namespace velk {

void installWebPageLoader() {
  platform::ui::WebView::setPageLoader([](const std::string& url, platform::ui::WebView::Done done) {
    std::thread([url, done = std::move(done)]() mutable {
      PageFetch page = fetchPage(url, CertificateTrust::shared());
      if (!page.ok) logf("web page %s not loaded: %s", url.c_str(), page.error.c_str());
      platform::MainLoop::main().post([page = std::move(page), done = std::move(done)] {
        done(page.ok, page.ok ? page.body : page.error);
      });
    }).detach();
  });
}

}  // namespace velk
