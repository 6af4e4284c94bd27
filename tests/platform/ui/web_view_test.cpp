// The web view's links: HTML parsed as a browser parses it, hrefs resolved as a browser resolves
// them, and the view asking its delegate before it follows one.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ui/testing/harness.h"
#include "platform/ui/web_view.h"
#include "platform/ui/web_view_links.h"

namespace velk::platform::ui {
namespace {

// The page address that every relative href in these tests resolves against: directory /s/, query
// t=1.
constexpr const char* kPage = "http://cat.test/s/list.aspx?t=1";

// One parse case: the HTML and the absolute links expected from it, in document order.
struct LinkCase {
  const char* name;
  const char* html;
  std::vector<std::string> links;
};

TEST(WebViewLinks, PagesGiveTheLinksABrowserWouldFollow) {
  // Some traced cases. "../up.aspx" climbs from /s/ to the root. Extra ".." segments stop at the
  // root, giving /root.mp3. "?t=3" keeps the path and replaces the query. "#News" keeps both path
  // and query. An empty href gives the page address. The first base, "/radio/", resolves against
  // the page and governs links both before and after it.
  const LinkCase cases[] = {
      {"entities in an href", R"(<a href="x.aspx?a=1&amp;t=2">x</a><a href="y?a=1&lt;&#35;N&#x41;">y</a>)",
       {"http://cat.test/s/x.aspx?a=1&t=2", "http://cat.test/s/y?a=1%3C#NA"}},
      {"a bare ampersand name stays as written", R"(<a href="z?a=1&copy=2">z</a>)",
       {"http://cat.test/s/z?a=1&copy=2"}},
      {"double, single and unquoted values", R"(<a href="d.m3u8">1</a><a href='s.m3u8'>2</a><a href=u.m3u8>3</a>)",
       {"http://cat.test/s/d.m3u8", "http://cat.test/s/s.m3u8", "http://cat.test/s/u.m3u8"}},
      {"a quote inside the other quotes", R"(<a href='q"x.mp3'>1</a><a href="q'y.mp3">2</a>)",
       {"http://cat.test/s/q%22x.mp3", "http://cat.test/s/q'y.mp3"}},
      {"base href applies to every link, wherever it stands",
       R"(<a href="a.mp3">1</a><head><base href="/radio/"><base href="http://other.test/">)"
       R"(</head><a href="b.mp3">2</a>)",
       {"http://cat.test/radio/a.mp3", "http://cat.test/radio/b.mp3"}},
      {"base without href is skipped", R"(<base target="_top"><base href="http://m.test/x/"><a href="c">c</a>)",
       {"http://m.test/x/c"}},
      {"relative paths, parents above the root, queries and fragments",
       R"(<a href="../up.aspx?t=2">1</a><a href="../../../../root.mp3">2</a><a href="?t=3">3</a>)"
       R"(<a href="#News">4</a><a href="">5</a><a href="//h2.test/x">6</a><a href="./v/live.m3u8#A#B">7</a>)",
       {"http://cat.test/up.aspx?t=2", "http://cat.test/root.mp3", "http://cat.test/s/list.aspx?t=3",
        "http://cat.test/s/list.aspx?t=1#News", "http://cat.test/s/list.aspx?t=1", "http://h2.test/x",
        "http://cat.test/s/v/live.m3u8#A#B"}},
      {"escapes, pluses and other schemes stay as written",
       R"(<a href="a.mp3#Radio%20One#forsys">1</a><a href="x?a+b">2</a><a href="mms://m.test/l">3</a>)"
       R"(<a href="rtsp://r.test:554/x">4</a><a href="mailto:a@b.test">5</a>)",
       {"http://cat.test/s/a.mp3#Radio%20One#forsys", "http://cat.test/s/x?a+b", "mms://m.test/l",
        "rtsp://r.test:554/x", "mailto:a@b.test"}},
      {"blanks around an href go, blanks and line breaks inside are handled as a browser does",
       "<a href=\"  \n live.m3u8\t \">1</a><a href=\"a b\nc.mp3\">2</a>",
       {"http://cat.test/s/live.m3u8", "http://cat.test/s/a%20bc.mp3"}},
      {"upper-case tags and attributes", R"(<HTML><BODY><A HREF="UP.MP3">x</A><AREA HREF=/map></BODY>)",
       {"http://cat.test/s/UP.MP3", "http://cat.test/map"}},
      {"broken markup", R"(<p><a href="one.mp3"><b>unclosed <a href=two.mp3 <td> <a href="three.mp3)",
       {"http://cat.test/s/one.mp3", "http://cat.test/s/two.mp3"}},
      {"table markup moves links but keeps their order", R"(<table><a href="first">x</a><tr><td><a href="second">)",
       {"http://cat.test/s/first", "http://cat.test/s/second"}},
      {"no links in comments, scripts, text, templates, stylesheet links or SVG",
       R"(<!-- <a href="c"> --><script>"<a href='s'>"</script><textarea><a href="t"></textarea>)"
       R"(<template><a href="tp">x</a></template><link rel=stylesheet href="st.css"><p>href="p"</p>)"
       R"(<svg><a href="svg"/></svg><a>no href</a><a href="kept">k</a>)",
       {"http://cat.test/s/kept"}},
      {"script links and hosts that do not parse are dropped",
       R"h(<a href="javascript:play()">1</a><a href=" JavaScript:x">2</a><a href="http://a b.test/">3</a><a href=ok>4</a>)h",
       {"http://cat.test/s/ok"}},
      {"no page", "", {}},
  };
  // pageLinks returns an optional. The "no page" case expects an engaged empty list, so empty HTML
  // is a read page, not a given-up one.
  for (const LinkCase& c : cases) EXPECT_EQ(pageLinks(kPage, c.html), c.links) << c.name;
}

TEST(WebViewLinks, RelativeLinksNeedAnAbsolutePageAddress) {
  // "about:blank" cannot serve as a base, so rel.mp3 is dropped and only the absolute link
  // survives.
  EXPECT_EQ(pageLinks("about:blank", R"(<a href="rel.mp3">1</a><a href="http://h.test/abs">2</a>)"),
            std::vector<std::string>{"http://h.test/abs"});
  // An empty base makes resolve return an empty string rather than the bare href.
  EXPECT_EQ(WebView::resolve("", "rel.mp3"), "");
  // A relative path replaces the base's last segment, so "c" takes the place of "b".
  EXPECT_EQ(WebView::resolve("http://h.test/a/b", "c"), "http://h.test/a/c");
}

TEST(WebViewLinks, DeeplyNestedMarkupStaysSmallInMemory) {
  // Gumbo's error log copies the stack of open elements into every parse error: at this depth that
  // is most of a gigabyte. The parse runs in a child process whose peak memory is read back.
  std::string html;
  for (int i = 0; i < 10000; ++i) html += "<div>";
  html += "<a href=deep.mp3>x</a>";
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  // The parent's own peak is read first and later subtracted from the child's, so the bound
  // applies on top of what the test process already held.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports only through its exit code. _exit skips the exit handlers and buffered
  // output it inherited from the test process.
  if (child == 0) {
    const bool found = pageLinks(kPage, html) == std::vector<std::string>{"http://cat.test/s/deep.mp3"};
    _exit(found ? 0 : 1);
  }
  int status = 0;
  rusage used{};
  // wait4 both reaps the child and fills in its resource use, including its peak resident size.
  ASSERT_EQ(wait4(child, &status, 0, &used), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the deep link was not found";
  // ru_maxrss is in KiB, so 200 * 1024 allows 200 MiB above the parent's peak.
  EXPECT_LT(used.ru_maxrss - self.ru_maxrss, 200 * 1024) << "peak KiB above the parent's";
}

// The shapes of hostile pages: deep nesting that gumbo's recursive free could not take, nesting
// and attribute floods that make its parse quadratic. Each is read or given up within its limits,
// and a page read keeps the link in front of the flood.
std::string repeated(const std::string& unit, size_t times) {
  std::string out = R"(<a href="first.mp3">1</a>)";
  // Reserving once avoids repeated growth: the table page alone is 350000 times a 15-byte unit,
  // about 5 MB.
  out.reserve(out.size() + unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

int64_t threadCpu_ms() {
  timespec now{};
  // Only the calling thread's CPU time counts here; for example, 2 s and 345678901 ns give 2345
  // ms.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(WebViewLinks, HostilePagesAreReadOrGivenUpWithinTheirLimits) {
  std::string attributes = R"(<a href="first.mp3">1</a><a href="x")";
  // One opening tag with 700000 attributes, a0 to a699999, after its href; the tag is closed after
  // the loop.
  for (int i = 0; i < 700000; ++i) attributes += " a" + std::to_string(i);
  attributes += ">";
  const std::pair<const char*, std::string> pages[] = {
      {"templates", repeated("<template>", 500000)},
      {"tables", repeated("<table><tr><td>", 350000)},
      {"framesets", repeated("<frameset>", 500000)},
      {"svg", repeated("<svg>", 200000)},
      {"math", repeated("<math>", 200000)},
      {"divs", repeated("<div>", 50000)},
      {"bold", repeated("<b>", 50000)},
      {"attributes", attributes},
  };
  PageReadLimits limits;
  // Only the CPU limit is changed; every other limit keeps its default.
  limits.cpu_ms = 1000;
  for (const auto& [name, html] : pages) {
    const int64_t start_ms = threadCpu_ms();
    const auto links = pageLinks(kPage, html, limits);
    // The clock is read every few allocations: a generous margin past the limit.
    EXPECT_LT(threadCpu_ms() - start_ms, limits.cpu_ms + 3000) << name;
    // A given-up page yields nullopt, and only a page that was read is checked for its first link.
    if (links) {
      EXPECT_EQ(links->front(), "http://cat.test/s/first.mp3") << name;
    }
  }
}

TEST(WebViewLinks, APageOverItsMemoryLimitOrCancelledIsGivenUp) {
  const std::string html = repeated(R"(<p><a href="more.mp3">m</a></p>)", 2000);
  // 2000 paragraphs with one link each, plus the leading first.mp3, give 2001 links under the
  // default limits.
  EXPECT_EQ(pageLinks(kPage, html).value_or(std::vector<std::string>()).size(), 2001u);
  PageReadLimits small;
  small.max_parse_bytes = 64 * 1024;
  // The markup is about 62 KB (a 31-byte unit times 2000, plus the 25-byte lead), below 64 KiB. So
  // the budget is used up by more than the input's length, and the read gives nullopt.
  EXPECT_EQ(pageLinks(kPage, html, small), std::nullopt);
  // The flag is already set before the call, so the read gives up and returns no result.
  std::atomic<bool> cancel{true};
  PageReadLimits cancelled;
  cancelled.cancel = &cancel;
  EXPECT_EQ(pageLinks(kPage, html, cancelled), std::nullopt);
}

// Records every address it is asked about, allows only those containing "aspx", and counts
// finished loads.
struct RecordingDelegate : WebViewDelegate {
  std::vector<std::string> asked;
  int finished = 0;
  bool webViewShouldStartLoad(WebView&, const std::string& url, NavigationType) override {
    asked.push_back(url);
    return url.find("aspx") != std::string::npos;
  }
  void webViewDidFinishLoad(WebView&) override { ++finished; }
};

TEST(WebView, LoadedPageListsItsLinksAndAsksBeforeFollowingOne) {
  testing::UiHarness h;
  std::vector<std::string> fetched;
  // The loader is set on WebView itself and calls done at once, so the checks can follow
  // loadRequest directly. It is reset to nullptr at the end so later tests do not use it.
  WebView::setPageLoader([&](const std::string& url, WebView::Done done) {
    fetched.push_back(url);
    done(true, R"(<base href="http://cat.test/s/"><a href="b.aspx?t=2">TV</a><a href="tv.m3u8#News">N</a>)");
  });
  auto view = std::make_shared<WebView>(Rect(0, 0, 320, 480));
  RecordingDelegate delegate;
  view->setDelegate(&delegate);
  view->loadRequest("http://cat.test/wapstream.aspx?v=1.76&app=6");
  ASSERT_EQ(delegate.finished, 1);
  // The base tag points at /s/, so b.aspx resolves there, and the second link keeps its #News
  // fragment.
  EXPECT_EQ(view->links(), (std::vector<std::string>{"http://cat.test/s/b.aspx?t=2", "http://cat.test/s/tv.m3u8#News"}));

  view->followLink(view->links()[1]);  // refused by the delegate: nothing is fetched
  // The aspx link is allowed, so it is fetched and becomes the current address.
  view->followLink(view->links()[0]);
  EXPECT_EQ(delegate.asked.back(), "http://cat.test/s/b.aspx?t=2");
  EXPECT_EQ(fetched, (std::vector<std::string>{"http://cat.test/wapstream.aspx?v=1.76&app=6", "http://cat.test/s/b.aspx?t=2"}));
  EXPECT_EQ(view->currentURL(), "http://cat.test/s/b.aspx?t=2");
  WebView::setPageLoader(nullptr);
}

// Redirects: each is asked about as a navigation; links resolve against the final address; a
// refused redirect or an endless chain fails the load.
TEST(WebView, RedirectsAreNavigationsTheDelegateDecides) {
  testing::UiHarness h;
  std::vector<std::string> fetched;
  WebView::setPageLoader([&](const std::string& url, WebView::Done done) {
    fetched.push_back(url);
    // go.aspx redirects within the site, and play.aspx redirects to an address without aspx. Any
    // loop.aspx address redirects to itself plus "x", so that chain never ends.
    if (url == "http://cat.test/go.aspx") done.redirect("http://cat.test/s/list.aspx");
    else if (url == "http://cat.test/play.aspx") done.redirect("http://tv.test/live.m3u8");
    else if (url.find("loop.aspx") != std::string::npos) done.redirect(url + "x");
    else done(true, R"(<a href="tv.m3u8">TV</a>)");
  });
  struct Delegate : RecordingDelegate {
    std::vector<std::string> failures;
    std::vector<NavigationType> types;
    bool webViewShouldStartLoad(WebView& v, const std::string& url, NavigationType type) override {
      types.push_back(type);
      return RecordingDelegate::webViewShouldStartLoad(v, url, type);
    }
    void webViewDidFailLoad(WebView&, const std::string& error) override { failures.push_back(error); }
  } delegate;
  auto view = std::make_shared<WebView>(Rect(0, 0, 320, 480));
  view->setDelegate(&delegate);

  view->loadRequest("http://cat.test/go.aspx");
  // Both the first request and its redirect target reach the delegate, and the redirect is asked
  // about with type Other.
  EXPECT_EQ(delegate.asked, (std::vector<std::string>{"http://cat.test/go.aspx", "http://cat.test/s/list.aspx"}));
  EXPECT_EQ(delegate.types.back(), NavigationType::Other);
  EXPECT_EQ(view->currentURL(), "http://cat.test/s/list.aspx");
  // tv.m3u8 resolves against the redirect's final address under /s/, not against go.aspx.
  EXPECT_EQ(view->links(), (std::vector<std::string>{"http://cat.test/s/tv.m3u8"}));
  EXPECT_EQ(delegate.finished, 1);

  // Refused (no "aspx"): nothing more is fetched and the shown page stays.
  view->followLink("http://cat.test/play.aspx");
  // play.aspx itself contains aspx, so it is allowed and fetched. Its redirect to live.m3u8 is
  // refused, which fails the load once.
  EXPECT_EQ(delegate.asked.back(), "http://tv.test/live.m3u8");
  EXPECT_EQ(fetched.back(), "http://cat.test/play.aspx");
  EXPECT_FALSE(view->isLoading());
  ASSERT_EQ(delegate.failures.size(), 1u);
  EXPECT_EQ(view->currentURL(), "http://cat.test/s/list.aspx");

  // An endless chain stops after the limit.
  const size_t before = fetched.size();
  view->followLink("http://cat.test/loop.aspx");
  // kMaxRedirects + 1 fetches: the first address plus one for each redirect followed. The next
  // redirect fails the load.
  EXPECT_EQ(fetched.size() - before, static_cast<size_t>(WebView::kMaxRedirects) + 1);
  EXPECT_FALSE(view->isLoading());
  ASSERT_EQ(delegate.failures.size(), 2u);
  EXPECT_EQ(delegate.failures.back(), "too many redirects");
  // Neither failed load counts as finished, so finished stays at the 1 from the go.aspx load.
  EXPECT_EQ(delegate.finished, 1);
  WebView::setPageLoader(nullptr);
}

}  // namespace
}  // namespace velk::platform::ui
