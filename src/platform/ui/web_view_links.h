// The web view's link list: an HTML page parsed as a browser parses it (gumbo) and its links
// resolved against the page's base address (libcurl's URL API). Pages come from the network: the
// parse runs within limits on CPU time and memory, and its tree is freed without recursion.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::platform::ui {

// Resolves an href against an absolute base address as a browser does: surrounding blanks and
// control characters dropped, tabs and line breaks removed, "../" and "?query" applied, blanks
// escaped. An href with a scheme that the URL library cannot take apart ("mailto:", "data:")
// stands as written. Nothing when the href cannot be resolved (a relative href against a base
// without a hierarchy, a malformed host).
std::optional<std::string> resolveLink(std::string_view base, std::string_view href);

// What reading one page may cost. A hostile page can make the HTML parse quadratic (deep nesting,
// a tag with a huge number of attributes) or build a tree far larger than itself; past these
// limits the page is given up.
struct PageReadLimits {
  // CPU time of the reading thread; ordinary pages take milliseconds.
  int64_t cpu_ms = 5000;
  // Memory the parse may hold at once, malloc's overhead included (the body itself is capped at
  // 8 MiB by the fetch; a dense page of that size needs about 300 MiB).
  size_t max_parse_bytes = 384u * 1024 * 1024;
  // Set by another thread to give the page up early (the app is quitting).
  const std::atomic<bool>* cancel = nullptr;
};

// The page's links in document order: the href of every HTML <a> and <area> element that has one,
// resolved against the first <base href> (itself resolved against page_url) or else page_url.
// "javascript:" links are left out: following them navigates nowhere, and no scripts run here.
// Links that cannot be resolved are left out. Nothing when the page was given up (over the limits,
// or cancelled). Takes long on a hostile page: call it off the main thread for network pages.
std::optional<std::vector<std::string>> pageLinks(std::string_view page_url, std::string_view html,
                                                  const PageReadLimits& limits = {});

}  // namespace velk::platform::ui
