/*
 * Runs a web view's navigations: each one asks the delegate, takes a new sequence number and hands
 * the address to the process-wide page loader, whose answer comes back through finished. load_seq_
 * and loading_ let finished drop answers from superseded navigations and repeated answers, while
 * redirects keep the same number and ask the delegate again. A loaded page is shown as its address
 * in a header row over one row per link, and a tap on a row follows that link.
 */
#include "platform/ui/web_view.h"

#include <cmath>

#include "platform/ui/painter.h"
#include "platform/ui/web_view_links.h"

namespace velk::platform::ui {

namespace {
WebView::PageLoader& loader() {
  // The function-local static exists on first use, whatever the order of static initialization.
  static WebView::PageLoader l;
  return l;
}
constexpr float kLinkRow = 30;
constexpr float kHeader = 30;
}  // namespace

void WebView::setPageLoader(PageLoader l) { loader() = std::move(l); }

WebView::WebView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

std::string WebView::resolve(const std::string& base, const std::string& href) {
  return resolveLink(base, href).value_or(std::string());
}

void WebView::loadRequest(const std::string& url) { navigate(url, NavigationType::Other); }
void WebView::followLink(const std::string& url) { navigate(url, NavigationType::LinkClicked); }

void WebView::navigate(const std::string& url, NavigationType type) {
  if (delegate_ && !delegate_->webViewShouldStartLoad(*this, url, type)) return;
  // The new number makes any pending loader answer for an earlier navigation stale.
  const uint64_t load = ++load_seq_;
  loading_ = true;
  redirects_ = 0;
  if (delegate_) delegate_->webViewDidStartLoad(*this);
  // webViewDidStartLoad may itself start another navigation; this one is then stale and is not
  // fetched.
  if (load == load_seq_) fetch(load, url);
}

void WebView::fetch(uint64_t load, const std::string& url) {
  if (!loader()) {
    finished(load, url, PageLoadDone::Outcome::Error, "no page loader", std::nullopt);
    return;
  }
  // The callback holds only a weak reference, so an answer that arrives after the view is
  // destroyed is ignored.
  std::weak_ptr<Responder> weak = weak_from_this();
  loader()(url, PageLoadDone([weak, load, url](PageLoadDone::Outcome outcome, std::string text,
                                               std::optional<std::vector<std::string>> links) {
    if (auto self = weak.lock())
      static_cast<WebView*>(self.get())->finished(load, url, outcome, std::move(text), std::move(links));
  }));
}

void WebView::failed(const std::string& error) {
  loading_ = false;
  if (delegate_) delegate_->webViewDidFailLoad(*this, error);
}

void WebView::finished(uint64_t load, const std::string& url, PageLoadDone::Outcome outcome, std::string text,
                       std::optional<std::vector<std::string>> links) {
  if (load != load_seq_ || !loading_) return;  // a later navigation replaced this one, or a second answer
  switch (outcome) {
    case PageLoadDone::Outcome::Redirect:
      // A redirect is a navigation of its own: the delegate may refuse it (a stream behind a
      // catalogue link), and a chain of them ends.
      if (++redirects_ > kMaxRedirects) {
        failed("too many redirects");
      } else if (delegate_ && !delegate_->webViewShouldStartLoad(*this, text, NavigationType::Other)) {
        // The delegate may have started another navigation during its call; the old one then
        // reports no failure.
        if (load == load_seq_) failed("redirect to " + text + " not followed");
      } else if (load == load_seq_) {
        fetch(load, text);
      }
      return;
    case PageLoadDone::Outcome::Error:
      failed(text);
      return;
    case PageLoadDone::Outcome::Page:
      // Reads the links here when the loader did not supply them; pageLinks returns nothing for a
      // page over its limits.
      if (!links) links = pageLinks(url, text);
      if (!links) {
        failed("page too costly to read");
        return;
      }
      // The shown page changes only on success, so a failed load leaves the previous page on
      // screen.
      loading_ = false;
      url_ = url;
      body_ = std::move(text);
      links_ = std::move(*links);
      if (delegate_) delegate_->webViewDidFinishLoad(*this);
      return;
  }
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
  scripts_.push_back(script);
  return {};
}

void WebView::touchesEnded(const Touch& t) {
  // A touch that moved more than 10 points vertically counts as a scroll, not a tap.
  if (t.start_window_location.y != t.window_location.y &&
      std::abs(t.start_window_location.y - t.window_location.y) > 10)
    return;
  Point p = t.locationInView(this);
  // For example, y = 75 gives (75 − 30) / 30 = 1.5, which is row 1, the second link. The p.y >=
  // kHeader test is needed because truncation maps y = 10 to row 0.
  int row = static_cast<int>((p.y - kHeader) / kLinkRow);
  if (p.y >= kHeader && row >= 0 && static_cast<size_t>(row) < links_.size()) followLink(links_[row]);
}

void WebView::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  TextStyle style;
  style.font = Font::boldSystem(13);
  style.color = Color::white(0.3f);
  painter.drawText(loading_ ? "Loading..." : url_, Rect(8, 0, b.width() - 16, kHeader), style);
  style.font = Font::system(15);
  style.color = Color(0.1f, 0.3f, 0.8f, 1);
  for (size_t i = 0; i < links_.size(); ++i) {
    float y = kHeader + kLinkRow * i;
    // Stops at the first row that starts below the view's bottom.
    if (y > b.height()) break;
    painter.drawText(links_[i], Rect(8, y, b.width() - 16, kLinkRow), style);
  }
}

}  // namespace velk::platform::ui
