// The web view's link list: an HTML page parsed as a browser parses it (gumbo) and its links
// resolved against the page's base address (libcurl's URL API).
#pragma once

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

// The page's links in document order: the href of every HTML <a> and <area> element that has one,
// resolved against the first <base href> (itself resolved against page_url) or else page_url.
// "javascript:" links are left out: following them navigates nowhere, and no scripts run here.
// Links that cannot be resolved are left out.
std::vector<std::string> pageLinks(std::string_view page_url, std::string_view html);

}  // namespace velk::platform::ui
