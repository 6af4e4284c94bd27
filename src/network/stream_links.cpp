/*
 * Builds the stream catalogue's page address and sorts each catalogue navigation into a page to
 * load or a stream to play; removeOccurrences serves the stream branch, cutting the player marker
 * and the title out of the decoded address.
 */
#include "network/stream_links.h"

#include <cctype>

#include "network/url_text.h"

namespace velk {

namespace {

// Only the text is lowercased, so the prefix must already be in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

int typeForCategory(int stream_type) {
  switch (stream_type) {
    case 2: return ResourceObject::kTypeTV;
    case 1: return ResourceObject::kTypeRadio;
    case 0: return ResourceObject::kTypeMusic;
    default: return ResourceObject::kTypeUnset;
  }
}

}  // namespace

std::optional<std::string> catalogueAddress(std::string_view server, std::string_view app_version, int edition) {
  size_t host_at = 0;
  if (startsWithNoCase(server, "http://")) host_at = 7;
  else if (startsWithNoCase(server, "https://")) host_at = 8;
  if (host_at == 0 || host_at >= server.size() || server[host_at] == '/') return std::nullopt;
  std::string out(server);
  if (out.back() != '/') out.push_back('/');
  out += "wapstream.aspx?v=";
  out += app_version;
  out += "&app=" + std::to_string(edition);
  return out;
}

std::string removeOccurrences(std::string_view text, std::string_view what) {
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // Each search resumes after the previous match, so matches never overlap: removing "aa" from
  // "aaa" leaves "a".
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    out.append(text.substr(from, at - from));
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

LinkDecision decideCatalogueLink(std::string_view url, int& stream_type) {
  LinkDecision decision;
  if (url.find("aspx") != std::string_view::npos) {
    const size_t t = url.find("t=");
    if (t != std::string_view::npos) {
      // Returns before load is set, so the navigation is dropped and stream_type stays as it was.
      if (t + 2 >= url.size()) return decision;  // no category after "t=": ignored
      const char c = url[t + 2];
      stream_type = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0;
    }
    decision.load = true;
    return decision;
  }

  std::string plus_as_blank(url);
  for (char& c : plus_as_blank)
    if (c == '+') c = ' ';
  const std::optional<std::string> decoded = percentDecodeUTF8(plus_as_blank);
  if (!decoded) return decision;  // escapes that are not UTF-8: ignored

  ResourceObject entry;
  const std::string without_marker = removeOccurrences(*decoded, kSystemPlayerMarker);
  const size_t hash = without_marker.find('#');
  if (hash != std::string::npos) {
    const std::string title_part = without_marker.substr(hash);
    entry.resourceAddress = removeOccurrences(*decoded, title_part);
    entry.resourceName = removeOccurrences(title_part, "#");
  } else {
    entry.resourceAddress = *decoded;
  }
  entry.rscType = typeForCategory(stream_type);
  decision.stream = std::move(entry);
  return decision;
}

}  // namespace velk
