#include "platform/ui/web_view_links.h"

#include <curl/curl.h>
#include <gumbo.h>

#include <cctype>
#include <memory>
#include <strings.h>

#include "platform/ui/web_view_parse_arena.h"

namespace velk::platform::ui {

namespace {

struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringFree {
  void operator()(char* s) const { curl_free(s); }
};

// The URL standard's clean-up of an attribute value: leading and trailing C0 controls and
// spaces go, tabs and line breaks anywhere are removed.
std::string cleanHref(std::string_view href) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!href.empty() && blank(href.front())) href.remove_prefix(1);
  while (!href.empty() && blank(href.back())) href.remove_suffix(1);
  std::string out;
  out.reserve(href.size());
  for (char c : href)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// The length of a "scheme:" at the start (a letter, then letters, digits, "+", "-" or "."), 0 when
// there is none.
size_t schemeLength(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i + 1;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// libcurl leaves these as they stand; a browser escapes them in the path, query and fragment.
std::string escapeAsBrowser(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    switch (c) {
      case '"': out += "%22"; break;
      case '<': out += "%3C"; break;
      case '>': out += "%3E"; break;
      case '`': out += "%60"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> urlText(CURLU* url) {
  char* text = nullptr;
  if (curl_url_get(url, CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlStringFree> owned(text);
  return escapeAsBrowser(text);
}

// Nodes whose subtrees hold no document links: template contents are inert.
bool skipsChildren(const GumboNode* node) { return node->type == GUMBO_NODE_TEMPLATE; }

const GumboVector* childrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  return nullptr;
}

// Calls visit(element) for every HTML element in tree order, without recursion (pages can nest
// deeply).
template <typename Visit>
void forEachElement(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML)
      visit(node->v.element);
    if (skipsChildren(node)) continue;
    if (const GumboVector* kids = childrenOf(node))
      for (unsigned i = kids->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
  }
}

}  // namespace

std::optional<std::string> resolveLink(std::string_view base, std::string_view raw_href) {
  const std::string href = cleanHref(raw_href);
  const std::string base_text(base);
  std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
  if (!url) return std::nullopt;
  // Stream links use schemes libcurl does not speak (mms, rtmp...), and pages write blanks in
  // paths that a browser escapes.
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;
  const bool base_ok = curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), flags) == CURLUE_OK;
  if (base_ok && (href.empty() || href[0] == '#')) {
    // A same-document reference keeps the base's path and query (libcurl 7.88 would drop the
    // last path segment and the query here).
    if (curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) return std::nullopt;
    auto out = urlText(url.get());
    if (out && href.size() > 1) *out += escapeAsBrowser(href);
    return out;
  }
  const size_t scheme = schemeLength(href);
  if (!base_ok && scheme == 0) return std::nullopt;
  if (!base_ok) {
    url.reset(curl_url());
    if (!url) return std::nullopt;
  }
  if (curl_url_set(url.get(), CURLUPART_URL, href.c_str(), flags) == CURLUE_OK) return urlText(url.get());
  // Addresses without a hierarchy ("mailto:", "data:", "tel:") stand as written; one with a
  // "//" authority that did not parse is malformed.
  if (scheme && href.compare(scheme, 2, "//") != 0) return escapeAsBrowser(href);
  return std::nullopt;
}

std::optional<std::vector<std::string>> pageLinks(std::string_view page_url, std::string_view html,
                                                  const PageReadLimits& limits) {
  GumboOptions options = kGumboDefaultOptions;
  // Gumbo copies the stack of open elements into every parse error it records, which makes
  // memory grow with the square of the nesting depth; no errors are needed here.
  options.max_errors = 0;
  ParseArena arena(limits);
  const GumboOutput* doc = arena.parse(options, html);
  if (!doc) return std::nullopt;

  std::string base(page_url);
  bool base_found = false;
  std::vector<std::string_view> hrefs;
  forEachElement(doc->document, [&](const GumboElement& element) {
    const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
    if (!href) return;
    if (element.tag == GUMBO_TAG_BASE && !base_found) {
      base_found = true;
      if (auto resolved = resolveLink(page_url, href->value)) base = *resolved;
    } else if (element.tag == GUMBO_TAG_A || element.tag == GUMBO_TAG_AREA) {
      hrefs.push_back(href->value);
    }
  });
  std::vector<std::string> out;
  for (std::string_view href : hrefs) {
    if (arena.cancelled()) return std::nullopt;
    const std::string cleaned = cleanHref(href);
    if (cleaned.size() >= 11 && strncasecmp(cleaned.c_str(), "javascript:", 11) == 0) continue;
    if (auto resolved = resolveLink(base, cleaned)) out.push_back(std::move(*resolved));
  }
  return out;
}

}  // namespace velk::platform::ui
