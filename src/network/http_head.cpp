/*
 * Parses an HTTP request head as its bytes arrive. feed collects bytes into a line buffer until it
 * finds CR LF, then passes each finished line to takeLine. takeLine treats the first non-empty
 * line as the request line and every later line as a header, until an empty line completes the
 * head. The status keeps the first limit breach or parse failure, and once it is set feed takes no
 * more bytes; reset puts the reader back in its starting state. The free helpers compare text
 * ignoring ASCII letter case and split comma-separated header values.
 */
#include "network/http_head.h"

#include <algorithm>

namespace velk {

namespace {

// Only A to Z are folded; every other byte, non-ASCII included, is compared unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 maps an upper-case letter onto its lower-case one ('G' 0x47 becomes 'g'
  // 0x67), so one range test covers both cases; a non-letter such as '@' becomes '`' and stays
  // outside a to z.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

// An empty string is not a token, so an empty method or an empty header name fails.
bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(c); });
}

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

const std::string* HTTPRequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return &value;
  return nullptr;
}

std::vector<std::string> HTTPRequestHead::headerValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) out.push_back(value);
  return out;
}

// The items are views into the strings of values, so the vector must outlive them; "a, ,b" yields
// "a" and "b".
std::vector<std::string_view> headerListItems(const std::vector<std::string>& values) {
  std::vector<std::string_view> items;
  for (std::string_view list : values) {
    while (!list.empty()) {
      const size_t comma = list.find(',');
      std::string_view item = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (!item.empty()) items.push_back(item);
    }
  }
  return items;
}

bool headerListHolds(const std::vector<std::string>& values, std::string_view token) {
  for (std::string_view item : headerListItems(values))
    if (equalsIgnoringCase(item, token)) return true;
  return false;
}

bool onlyIdentityCoding(const std::vector<std::string>& values) {
  const auto items = headerListItems(values);
  // A value holding only blanks and commas gives no items and so counts as not identity.
  return !items.empty() && std::all_of(items.begin(), items.end(), [](std::string_view item) {
    return equalsIgnoringCase(item, "identity");
  });
}

bool parseRequestLine(std::string_view line, HTTPRequestHead& head) {
  size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  // The line is split at its first two spaces: "GET /a b HTTP/1.1" leaves "b HTTP/1.1" as the
  // version, and its space rejects the line.
  size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  if (!isToken(method) || target.empty() || version.find(' ') != std::string_view::npos)
    return false;
  for (unsigned char c : target)
    if (isControl(c)) return false;
  // HTTP/<digits>.<digits>
  if (version.substr(0, 5) != "HTTP/") return false;
  std::string_view number = version.substr(5);
  size_t dot = number.find('.');
  // "HTTP/1.1" gives "1" and "1" around the dot; "HTTP/2" has no dot and fails, and "HTTP/1."
  // fails because the part after the dot is empty.
  if (dot == std::string_view::npos || !isDigits(number.substr(0, dot)) ||
      !isDigits(number.substr(dot + 1)))
    return false;
  // head is written only after every check has passed, so a rejected line leaves it unchanged.
  head.method = std::string(method);
  head.target = std::string(target);
  head.version = std::string(version);
  return true;
}

bool parseHeaderLine(std::string_view line, std::string& name, std::string& value) {
  size_t colon = line.find(':');
  // The name must be a token, so "Host : x" (a space before the colon) and ": x" are both
  // rejected.
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return false;
  std::string_view v = line.substr(colon + 1);
  for (unsigned char c : v)
    if (isControl(c) && c != '\t') return false;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  name = std::string(line.substr(0, colon));
  value = std::string(v);
  return true;
}

void HTTPHeadReader::reset() {
  status_ = Status::NeedMore;
  head_ = HTTPRequestHead{};
  line_.clear();
  lines_ = 0;
  have_request_line_ = false;
}

size_t HTTPHeadReader::feed(const char* data, size_t size) {
  size_t used = 0;
  while (used < size && status_ == Status::NeedMore) {
    const size_t old = line_.size();
    // take is capped so line_ never grows past kMaxHeadLineBytes; a line with no CR LF within that
    // many bytes ends in LineTooLong.
    const size_t take = std::min(kMaxHeadLineBytes - old, size - used);
    line_.append(data + used, take);
    // Searching from one byte back catches a CR LF whose CR came at the end of the previous chunk.
    size_t pos = line_.find("\r\n", old > 0 ? old - 1 : 0);
    if (pos == std::string::npos) {
      used += take;
      if (line_.size() >= kMaxHeadLineBytes) status_ = Status::LineTooLong;
      continue;
    }
    const size_t line_end = pos + 2;
    // used counts only up to the end of the CR LF, and the resize drops the rest, so the next pass
    // re-appends those bytes from data + used. Example: "GET / HTTP/1.1\r\nHost: a\r\n\r\n" (27
    // bytes) appends all 27, finds CR LF at 14, and used becomes 16.
    used += take - (line_.size() - line_end);
    line_.resize(pos);
    std::string line;
    // The swap hands this line to takeLine and leaves line_ empty for the next one.
    line.swap(line_);
    takeLine(line);
  }
  return used;
}

void HTTPHeadReader::takeLine(std::string_view line) {
  if (line.empty()) {
    // Empty lines before the request line are tolerated (left over from a previous body).
    if (have_request_line_) status_ = Status::Complete;
    return;
  }
  // The request line counts too, so the 101st non-empty line fails.
  if (++lines_ > kMaxHeadLines) {
    status_ = Status::TooManyLines;
    return;
  }
  if (!have_request_line_) {
    // have_request_line_ is set even when parsing fails; the Malformed status already stops feed.
    if (!parseRequestLine(line, head_)) status_ = Status::Malformed;
    have_request_line_ = true;
    return;
  }
  std::string name, value;
  if (!parseHeaderLine(line, name, value)) {
    status_ = Status::Malformed;
    return;
  }
  // Repeated names are kept in order: header() returns the first and headerValues returns all of
  // them.
  head_.headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace velk
