// A web view without HTML rendering: it asks its delegate about every navigation, fetches pages
// through a page loader that the network layer installs, runs no scripts (it records them) and
// shows the page's links as a list a finger can follow.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace velk::platform::ui {

class WebView;

enum class NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // NO stops the navigation before anything is loaded.
  virtual bool webViewShouldStartLoad(WebView&, const std::string& /*url*/, NavigationType) { return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoad(WebView&, const std::string& /*error*/) {}
};

// How a page loader answers, once, later, on the main thread: done.page(body, links) for a page
// whose links the loader read (off the main thread: a hostile page takes seconds to read, see
// pageLinks), done(true, body) for a page the web view reads itself (loaders that do not touch the
// network), done(false, error) for a failure, or done.redirect(absolute_url) when the server sends
// the request elsewhere (the web view asks its delegate about the new address, as about any
// navigation, before it is loaded).
class PageLoadDone {
 public:
  enum class Outcome { Page, Error, Redirect };
  // links: the page's links when the loader read them, else nothing.
  using Fn = std::function<void(Outcome, std::string, std::optional<std::vector<std::string>>)>;
  explicit PageLoadDone(Fn fn) : fn_(std::move(fn)) {}
  void operator()(bool ok, std::string body_or_error) const {
    fn_(ok ? Outcome::Page : Outcome::Error, std::move(body_or_error), std::nullopt);
  }
  void page(std::string body, std::vector<std::string> links) const {
    fn_(Outcome::Page, std::move(body), std::move(links));
  }
  void redirect(const std::string& url) const { fn_(Outcome::Redirect, url, std::nullopt); }

 private:
  Fn fn_;
};

class WebView : public View {
 public:
  // Redirects followed for one navigation before it fails.
  static constexpr int kMaxRedirects = 5;

  // Fetches a page and answers through done.
  using Done = PageLoadDone;
  using PageLoader = std::function<void(const std::string& url, Done done)>;
  // The process-wide loader (the network layer sets it; without one every load fails).
  static void setPageLoader(PageLoader loader);

  explicit WebView(const Rect& frame = Rect());

  void setDelegate(WebViewDelegate* d) { delegate_ = d; }
  bool scalesPageToFit() const { return scales_; }
  void setScalesPageToFit(bool s) { scales_ = s; }

  // Navigations: a request made in code, and a link followed by the user.
  void loadRequest(const std::string& url);
  void followLink(const std::string& url);

  bool isLoading() const { return loading_; }
  // The address of the page shown (after any redirects).
  const std::string& currentURL() const { return url_; }
  const std::string& pageText() const { return body_; }
  // The page's links (<a> and <area> hrefs resolved against its <base> or address), in document order.
  const std::vector<std::string>& links() const { return links_; }
  // Scripts are not run: they are recorded and answer "".
  std::string stringByEvaluatingJavaScript(const std::string& script);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

  void touchesEnded(const Touch& t) override;
  void draw(Painter& painter, const Rect& rect) override;

  // Resolves an href against a page address as a browser does; empty when it cannot be resolved.
  static std::string resolve(const std::string& base, const std::string& href);

 private:
  void navigate(const std::string& url, NavigationType type);
  void fetch(uint64_t load, const std::string& url);
  void finished(uint64_t load, const std::string& url, PageLoadDone::Outcome outcome, std::string text,
                std::optional<std::vector<std::string>> links);
  void failed(const std::string& error);

  WebViewDelegate* delegate_ = nullptr;
  bool scales_ = false;
  bool loading_ = false;
  uint64_t load_seq_ = 0;
  int redirects_ = 0;  // of the navigation in progress
  std::string url_, body_;
  std::vector<std::string> links_;
  std::vector<std::string> scripts_;
};

}  // namespace velk::platform::ui
