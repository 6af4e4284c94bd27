#include "platform/ui/web_view.h"

#include <cmath>

#include "platform/ui/painter.h"
#include "platform/ui/web_view_links.h"

namespace velk::platform::ui {

namespace {
WebView::PageLoader& loader() {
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
  const uint64_t load = ++load_seq_;
  loading_ = true;
  if (delegate_) delegate_->webViewDidStartLoad(*this);
  if (!loader()) {
    finished(load, url, false, "no page loader");
    return;
  }
  std::weak_ptr<Responder> weak = weak_from_this();
  loader()(url, [weak, load, url](bool ok, const std::string& body) {
    if (auto self = weak.lock()) static_cast<WebView*>(self.get())->finished(load, url, ok, body);
  });
}

void WebView::finished(uint64_t load, const std::string& url, bool ok, const std::string& body) {
  if (load != load_seq_) return;  // a later navigation replaced this one
  loading_ = false;
  if (!ok) {
    if (delegate_) delegate_->webViewDidFailLoad(*this, body);
    return;
  }
  url_ = url;
  body_ = body;
  links_ = pageLinks(url, body);
  if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
  scripts_.push_back(script);
  return {};
}

void WebView::touchesEnded(const Touch& t) {
  if (t.start_window_location.y != t.window_location.y &&
      std::abs(t.start_window_location.y - t.window_location.y) > 10)
    return;
  Point p = t.locationInView(this);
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
    if (y > b.height()) break;
    painter.drawText(links_[i], Rect(8, y, b.width() - 16, kLinkRow), style);
  }
}

}  // namespace velk::platform::ui
