// Reply heads and the fixed reply bodies of the transfer service.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "network/byte_ranges.h"

namespace velk {

// The standard reason phrase of a status code.
const char* reasonPhrase(int status);

// An HTTP date in the fixed form "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::time_t when);

// A status line and headers in the order added.
class ReplyHead {
 public:
  explicit ReplyHead(int status, std::string_view version = "HTTP/1.1");
  ReplyHead& add(std::string_view name, std::string_view value);
  // Adds Date (now) and Accept-Ranges: bytes, which every reply carries.
  ReplyHead& addDateAndAcceptRanges();
  int status() const { return status_; }
  std::string text() const;  // ends with the empty line

 private:
  int status_;
  std::string text_;
};

// The list text: "[", then "{'name':'NAME', 'id':INDEX}," per name (every "'" in a name preceded
// by a backslash, every control character shown as "?" so that the list stays one line), the last
// "," replaced by "]"; "[]" with no names. A name shown with "?" still downloads: the file service
// finds the entry listed under it.
std::string fileListText(const std::vector<std::string>& names);

// The body of the redirect reply.
std::string redirectBody(std::string_view location);

// "bytes FIRST-LAST/SIZE", the value of Content-Range.
std::string contentRangeValue(const ByteRange& range, uint64_t file_size);

// A new random UUID in upper-case text ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
std::string newUUIDText();

}  // namespace velk
