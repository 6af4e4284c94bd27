/*
 * Encodes and decodes the comma-separated media-record line. Text fields are escaped so that a
 * comma inside them cannot add fields, split cuts a line at every comma, and keyOfLine finds and
 * decodes field 8 without splitting the whole line.
 */
#include "library/record_line.h"

namespace velk::record_line {

std::string escapeField(std::string_view text) {
  if (text.find_first_of("%,") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == ',')
      out += "%2C";
    else
      out.push_back(c);
  }
  return out;
}

std::string unescapeField(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" starts a code only when two more characters follow it: "a%2Cb" gives "a,b", while a
    // trailing "%2" is kept as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      std::string_view code = text.substr(i + 1, 2);
      if (code == "25") {
        out.push_back('%');
        i += 2;
        continue;
      }
      if (code == "2C" || code == "2c") {
        out.push_back(',');
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// An empty line gives one empty field and "a,,b" gives three, so there is always one field more
// than there are commas.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string keyOfPath(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (char c : path)
    if (c != '/') key.push_back(c);
  return key;
}

std::optional<std::string> keyOfLine(std::string_view line) {
  size_t start = 0;
  // Skips eight commas; a line with fewer gives nothing, and in a line of exactly 9 fields the key
  // runs to the end.
  for (size_t field = 0; field < kKeyField; ++field) {
    size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
  size_t end = line.find(',', start);
  if (end == std::string_view::npos) end = line.size();
  return unescapeField(line.substr(start, end - start));
}

}  // namespace velk::record_line
