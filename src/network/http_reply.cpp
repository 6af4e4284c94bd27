/*
 * Builds the text of HTTP replies. ReplyHead collects a status line and its headers in one string.
 * The free functions supply the reason phrase, the date value, the file list text, the redirect
 * body, the Content-Range value and random identifiers.
 */
#include "network/http_reply.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "platform/core/strformat.h"
#include "platform/fs/entry_names.h"

namespace velk {

// An unlisted code gets "Unknown" rather than failing.
const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 429: return "Too Many Requests";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

std::string httpDate(std::time_t when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&when, &tm);
  // gmtime_r gives UTC and the modulo keeps both table indexes in range; a time of 0 gives "Thu,
  // 01 Jan 1970 00:00:00 GMT".
  return strformat("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7], tm.tm_mday,
                   kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

ReplyHead::ReplyHead(int status, std::string_view version) : status_(status) {
  // %.*s prints the version by length, because a string_view need not end in NUL; ReplyHead(404)
  // starts "HTTP/1.1 404 Not Found\r\n".
  text_ = strformat("%.*s %d %s\r\n", int(version.size()), version.data(), status,
                    reasonPhrase(status));
}

ReplyHead& ReplyHead::add(std::string_view name, std::string_view value) {
  text_.append(name);
  text_.append(": ");
  text_.append(value);
  text_.append("\r\n");
  return *this;
}

ReplyHead& ReplyHead::addDateAndAcceptRanges() {
  add("Date", httpDate(std::time(nullptr)));
  return add("Accept-Ranges", "bytes");
}

// text_ is left unchanged, so text() can be called again; the added CR LF is the empty line that
// closes the head.
std::string ReplyHead::text() const { return text_ + "\r\n"; }

std::string fileListText(const std::vector<std::string>& names) {
  if (names.empty()) return "[]";
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    out += "{'name':'";
    for (char c : platform::fs::printableEntryName(names[i])) {
      // ["a'b"] gives "[{'name':'a\'b', 'id':0}]".
      if (c == '\'') out += '\\';
      out += c;
    }
    out += strformat("', 'id':%d},", int(i));
  }
  // Every entry ends in a comma, so overwriting the last character closes the list; the empty case
  // returns earlier, because otherwise the '[' would be overwritten.
  out.back() = ']';
  return out;
}

std::string redirectBody(std::string_view location) {
  return "<html><body>You are being <a href=\"" + std::string(location) +
         "\">redirected</a>.</body></html>";
}

std::string contentRangeValue(const ByteRange& range, uint64_t file_size) {
  // A range from 0 to 499 of a 1000-byte file gives "bytes 0-499/1000"; the casts match %llu.
  return strformat("bytes %llu-%llu/%llu", (unsigned long long)range.first,
                   (unsigned long long)range.last, (unsigned long long)file_size);
}

std::string newUUIDText() {
  // thread_local gives each thread its own generator, built once and then reused.
  thread_local boost::uuids::random_generator generator;
  std::string text = boost::uuids::to_string(generator());
  // Only the hex letters a to f are raised to upper case; digits and dashes stay as they are.
  for (char& c : text)
    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  return text;
}

}  // namespace velk
