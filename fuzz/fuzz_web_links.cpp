// Web pages from the network: the HTML parse and link resolution of the web view. The input's
// first line is the page's address, the rest its HTML.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/web_view_links.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view page_url = input.substr(0, line_end);
  const std::string_view html = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  // A tighter time limit than the app's keeps the runs quick; the paths past it are the same.
  velk::platform::ui::PageReadLimits limits;
  limits.cpu_ms = 1000;
  const auto links = velk::platform::ui::pageLinks(page_url, html, limits);
  for (const std::string& link : links.value_or(std::vector<std::string>())) {
    check(!link.empty());
    // Resolved links carry no line breaks or tabs and none of the characters a browser escapes.
    check(link.find_first_of("\t\n\r\"<>`") == std::string::npos);
  }
  // Resolution alone, with the page's first bytes as the href and the other way round.
  velk::platform::ui::resolveLink(page_url, html.substr(0, 200));
  velk::platform::ui::resolveLink(html.substr(0, 200), page_url);
  return 0;
}
