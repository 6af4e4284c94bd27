#include "platform/ui/web_view.h"

#include <cctype>

#include "platform/ui/painter.h"

namespace velk::platform::ui {

namespace {
WebView::PageLoader& loader() {
  static WebView::PageLoader l;
  return l;
}
constexpr float kLinkRow = 30;
constexpr float kHeader = 30;

std::vector<std::string> extractLinks(const std::string& base, const std::string& html) {
  std::vector<std::string> out;
  std::string lower(html);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t pos = lower.find("href"); pos != std::string::npos; pos = lower.find("href", pos + 4)) {
    size_t i = pos + 4;
    while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
    if (i >= html.size() || html[i] != '=') continue;
    ++i;
    while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
    if (i >= html.size()) break;
    char q = html[i];
    size_t end;
    std::string href;
    if (q == '"' || q == '\'') {
      end = html.find(q, i + 1);
      if (end == std::string::npos) break;
      href = html.substr(i + 1, end - i - 1);
    } else {
      end = i;
      while (end < html.size() && !std::isspace(static_cast<unsigned char>(html[end])) && html[end] != '>') ++end;
      href = html.substr(i, end - i);
    }
    if (!href.empty()) out.push_back(WebView::resolve(base, href));
  }
  return out;
}
}  // namespace

void WebView::setPageLoader(PageLoader l) { loader() = std::move(l); }

WebView::WebView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

std::string WebView::resolve(const std::string& base, const std::string& href) {
  if (href.find("://") != std::string::npos || href.rfind("mailto:", 0) == 0) return href;
  size_t scheme = base.find("://");
  if (scheme == std::string::npos) return href;
  size_t host_end = base.find('/', scheme + 3);
  std::string origin = host_end == std::string::npos ? base : base.substr(0, host_end);
  if (href.rfind("//", 0) == 0) return base.substr(0, scheme + 1) + href;
  if (!href.empty() && href[0] == '/') return origin + href;
  if (!href.empty() && href[0] == '#') return base.substr(0, base.find('#')) + href;
  std::string dir = host_end == std::string::npos ? origin + "/" : base.substr(0, base.find_last_of('/') + 1);
  return dir + href;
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
  links_ = extractLinks(url, body);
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
