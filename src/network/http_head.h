// Reading and parsing an HTTP request head: line by line, each line ending in CR LF.
//
// Limits: a line (with its CR LF) of at most 8190 bytes, at most 100 lines before the closing
// empty line (the request line counted). Going past either drops the connection without a reply;
// a line that does not parse gets a 400 reply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

inline constexpr size_t kMaxHeadLineBytes = 8190;
inline constexpr int kMaxHeadLines = 100;

struct HTTPRequestHead {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent

  // The value of the first header of that name (any letter case), or null.
  const std::string* header(std::string_view name) const;
  // Every value of headers of that name, in order.
  std::vector<std::string> headerValues(std::string_view name) const;
};

// True when a and b are equal ignoring ASCII letter case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
std::string asciiLowercase(std::string_view text);

class HTTPHeadReader {
 public:
  enum class Status { NeedMore, Complete, LineTooLong, TooManyLines, Malformed };

  // Takes bytes up to the end of the head (never beyond) and returns how many it used.
  // Stops taking bytes once the status is no longer NeedMore.
  size_t feed(const char* data, size_t size);
  Status status() const { return status_; }
  const HTTPRequestHead& head() const { return head_; }
  void reset();

 private:
  void takeLine(std::string_view line);

  Status status_ = Status::NeedMore;
  HTTPRequestHead head_;
  std::string line_;  // the line being read, CR LF not yet seen
  int lines_ = 0;
  bool have_request_line_ = false;
};

// The items of comma-separated header values, in order, blanks around each dropped and empty
// ones skipped.
std::vector<std::string_view> headerListItems(const std::vector<std::string>& values);
// True when an item of the header values is token (any letter case), as "close" in Connection.
bool headerListHolds(const std::vector<std::string>& values, std::string_view token);

// True when Transfer-Encoding values (comma-separated lists, blanks around items) name
// "identity" (any letter case) and nothing else: the body is framed as without them. False for
// any other coding and when no item is named at all.
bool onlyIdentityCoding(const std::vector<std::string>& values);

// "METHOD SP target SP HTTP/d.d": false when a piece is missing or holds a control byte.
bool parseRequestLine(std::string_view line, HTTPRequestHead& head);
// "Name: value" with the value's surrounding blanks dropped.
bool parseHeaderLine(std::string_view line, std::string& name, std::string& value);

}  // namespace velk
