/*
 * Turns the bytes of an XML property list into a Value tree. readXmlPlist builds a Reader, and
 * document() walks the bytes once with a single cursor, pos_. skipMisc passes over whitespace,
 * comments and processing instructions, readStartTag and readEndTag consume tags, and value()
 * dispatches on the tag name, recursing through array() and dict() with a depth checked against
 * max_depth_ before each container is entered. Leaf contents come from text(), which decodes
 * references, and are then converted by parseInteger, parseReal, parseDate or decodeBase64. A
 * failure at any step answers nothing for the whole document.
 */
#include "platform/plist/xml_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

namespace velk::platform::plist {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr int64_t kPlistEpochUnixSeconds = 978307200;

// The four XML whitespace bytes; any other byte, form feed and vertical tab included, counts as
// content.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes allowed in an element name: ASCII letters, digits and _ - . :, so a name ends at the first
// space, '/', '>' or any other byte.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':';
}

// Used on number and date text, so "<integer> 5 </integer>" reads as 5.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Encodes a code point as one to four UTF-8 bytes; entity() has already limited cp to 1..0x10FFFF.
// Example: U+00E9 (below 0x800) gives 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are shifted to start in March, so the leap day falls at the end of a year and January
  // and February count in the previous one. Example: 2001-01-01 gives y 2000, era 5, yoe 0, doy
  // 306 and 11323 days, and 11323 * 86400 is kPlistEpochUnixSeconds.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly count decimal digits and advances pos past each one; a shorter run or a non-digit
// fails.
bool readDigits(std::string_view s, size_t& pos, size_t count, int& out) {
  out = 0;
  for (size_t i = 0; i < count; ++i, ++pos) {
    if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') return false;
    out = out * 10 + (s[pos] - '0');
  }
  return true;
}

// Consumes c when it is next; otherwise fails without moving pos.
bool expectChar(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z" as seconds since 2001-01-01 00:00:00 UTC.
std::optional<double> parseDate(std::string_view text) {
  std::string_view s = trimmed(text);
  size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!readDigits(s, pos, 4, year) || !expectChar(s, pos, '-') || !readDigits(s, pos, 2, month) ||
      !expectChar(s, pos, '-') || !readDigits(s, pos, 2, day) || !expectChar(s, pos, 'T') ||
      !readDigits(s, pos, 2, hour) || !expectChar(s, pos, ':') || !readDigits(s, pos, 2, minute) ||
      !expectChar(s, pos, ':') || !readDigits(s, pos, 2, second))
    return std::nullopt;
  // Each field is checked only against its own range, not the day against its month; a second of
  // 60 is allowed.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  double fraction = 0;
  // Each fractional digit adds digit times a scale that starts at 0.1 and shrinks tenfold, so
  // ".25" gives 0.2 + 0.05. A dot with no digit after it is refused.
  if (pos < s.size() && s[pos] == '.') {
    double scale = 0.1;
    ++pos;
    size_t start = pos;
    for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, scale /= 10)
      fraction += (s[pos] - '0') * scale;
    if (pos == start) return std::nullopt;
  }
  // Only a "Z" (UTC) suffix is accepted, and nothing may follow it in the trimmed text.
  if (!expectChar(s, pos, 'Z') || pos != s.size()) return std::nullopt;
  // Example: 2001-01-01T00:00:01Z gives 978307201 Unix seconds, which is 1 second after the
  // property-list epoch.
  const int64_t unix_seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 +
                               hour * 3600 + minute * 60 + second;
  // The writer keeps a date as signed 32-bit seconds: a date it cannot hold (before 1932-12-13
  // 20:45:52 or after 2069-01-19 03:14:07) is refused, so that what is read is written back.
  const int64_t seconds = unix_seconds - kPlistEpochUnixSeconds;
  if (seconds < std::numeric_limits<int32_t>::min() ||
      seconds > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<double>(seconds) + fraction;
}

// Decimal (optionally signed) or "0x" hexadecimal. Values above INT64_MAX keep their 64 bits
// (two's complement), as unsigned integers of other writers arrive.
std::optional<int64_t> parseInteger(std::string_view text) {
  std::string_view s = trimmed(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The prefix counts only when a digit can follow it (size > 2), so a bare "0x" stays base 10 and
  // then fails on the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // The sign has already been removed, so a second sign fails here, as does a magnitude beyond 64
  // bits or any trailing byte.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // Example: "18446744073709551615" parses as UINT64_MAX and comes back as -1.
  if (!negative) return static_cast<int64_t>(magnitude);
  // A negative magnitude may reach 2^63, so "-9223372036854775808" yields INT64_MIN and anything
  // larger is refused; the negation wraps modulo 2^64 in unsigned arithmetic before the cast.
  if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
  return static_cast<int64_t>(0 - magnitude);
}

std::optional<double> parseReal(std::string_view text) {
  std::string_view s = trimmed(text);
  // from_chars refuses a leading '+', so it is dropped here, while '-' is left for from_chars.
  // from_chars ignores the process locale and also accepts "inf" and "nan".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Position of c in the standard base64 alphabet, or -1 for any other byte.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Bits gather six at a time, and a byte is emitted whenever eight are pending. Whitespace is
// skipped, and any '=' ends the data, so an alphabet character after it fails. Example: "TWE="
// emits 'M' after T and W, then 'a' after E.
std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  bool padded = false;
  for (char c : text) {
    if (isSpace(c)) continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    int v = base64Value(c);
    if (v < 0 || padded) return std::nullopt;
    bits = (bits << 6) | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Holds the input, one read position and the depth limit. Every parsing step advances pos_; after
// a failure pos_ is left where it stopped, because the whole parse is then dropped.
class Reader {
 public:
  Reader(std::string_view bytes, int max_depth) : s_(bytes), max_depth_(max_depth) {}

  // Accepts either a <plist> element wrapping exactly one value or a bare value as the root. A
  // DOCTYPE is allowed only before the first tag. After the root, only whitespace, comments and
  // processing instructions may come before the end of the bytes.
  std::optional<Value> document() {
    if (!skipMisc(true)) return std::nullopt;
    Tag tag;
    if (!readStartTag(tag)) return std::nullopt;
    std::optional<Value> root;
    if (tag.name == "plist") {
      // An empty <plist/> holds no value and is refused.
      if (tag.empty) return std::nullopt;
      if (!skipMisc(false)) return std::nullopt;
      Tag inner;
      if (!readStartTag(inner)) return std::nullopt;
      root = value(inner, 0);
      if (!root || !skipMisc(false) || !readEndTag("plist")) return std::nullopt;
    } else {
      root = value(tag, 0);
      if (!root) return std::nullopt;
    }
    if (!skipMisc(false) || pos_ != s_.size()) return std::nullopt;
    return root;
  }

 private:
  struct Tag {
    std::string_view name;
    bool empty = false;  // <name/>
  };

  // substr stops at the end of the input, so a prefix that runs past the end never matches.
  bool at(std::string_view prefix) const { return s_.substr(pos_, prefix.size()) == prefix; }

  // Skips to just past `terminator`; false when it never comes.
  bool skipPast(std::string_view terminator) {
    size_t end = s_.find(terminator, pos_);
    if (end == std::string_view::npos) return false;
    pos_ = end + terminator.size();
    return true;
  }

  // Whitespace, comments and processing instructions; in the prolog also the document type
  // declaration (with an internal subset in brackets).
  bool skipMisc(bool prolog) {
    for (;;) {
      while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
      if (at("<!--")) {
        pos_ += 4;
        if (!skipPast("-->")) return false;
      } else if (at("<?")) {
        if (!skipPast("?>")) return false;
      } else if (prolog && at("<!DOCTYPE")) {
        // The bracket count tracks the internal subset, so a '>' inside "[...]" does not end the
        // declaration; only a '>' at a count of zero or less does.
        int brackets = 0;
        for (pos_ += 9;; ++pos_) {
          if (pos_ >= s_.size()) return false;
          char c = s_[pos_];
          if (c == '[') ++brackets;
          else if (c == ']') --brackets;
          else if (c == '>' && brackets <= 0) break;
        }
        ++pos_;
      } else {
        return true;
      }
    }
  }

  bool readStartTag(Tag& tag) {
    // End tags, comments, CDATA sections and declarations are refused here; callers test for those
    // before calling.
    if (!at("<") || at("</") || at("<!")) return false;
    size_t start = ++pos_;
    while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
    if (pos_ == start) return false;
    tag.name = s_.substr(start, pos_ - start);
    // Attributes are skipped; quoted values may hold '>' and '/'.
    char quote = 0;
    for (; pos_ < s_.size(); ++pos_) {
      char c = s_[pos_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        // Quoted '>' characters are passed over, so the byte before this '>' is the last byte of
        // the tag, and a '/' there marks it self-closing.
        tag.empty = s_[pos_ - 1] == '/';
        ++pos_;
        return true;
      }
    }
    return false;
  }

  // Whitespace is allowed before the '>' but not before the name. Only a prefix is compared, so
  // "</arrayx>" read against "array" fails at the '>' check.
  bool readEndTag(std::string_view name) {
    if (!at("</")) return false;
    pos_ += 2;
    if (s_.substr(pos_, name.size()) != name) return false;
    pos_ += name.size();
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    return expectChar(s_, pos_, '>');
  }

  // The character data of an element up to its end tag, with entity and character references
  // decoded and CDATA sections taken as they stand; comments inside are dropped.
  std::optional<std::string> text(const Tag& tag) {
    std::string out;
    if (tag.empty) return out;
    for (;;) {
      // Looks for '<', '&' and NUL. The explicit length of 3 keeps the NUL in the set, which a
      // plain string literal would cut off. Reaching the end of the input before the end tag
      // fails.
      size_t special = s_.find_first_of(std::string_view("<&\0", 3), pos_);
      if (special == std::string_view::npos) return std::nullopt;
      out.append(s_.substr(pos_, special - pos_));
      pos_ = special;
      char c = s_[pos_];
      if (c == '\0') return std::nullopt;
      if (c == '&') {
        if (!entity(out)) return std::nullopt;
      } else if (at("<![CDATA[")) {
        size_t end = s_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view data = s_.substr(pos_ + 9, end - pos_ - 9);
        // CDATA contents are appended untouched, but a NUL inside them fails just as a raw NUL
        // does.
        if (data.find('\0') != std::string_view::npos) return std::nullopt;
        out.append(data);
        pos_ = end + 3;
      } else if (at("<!--")) {
        pos_ += 4;
        if (!skipPast("-->")) return std::nullopt;
      } else {
        // Any other '<' must be this element's own end tag, so an element nested inside a <string>
        // or <key> fails.
        if (!readEndTag(tag.name)) return std::nullopt;
        return out;
      }
    }
  }

  // Decodes one reference starting at '&'. The ';' must come within 12 bytes of the '&', which
  // bounds the name's length. A character reference takes decimal digits or x-prefixed hex, and 0
  // or a value above 0x10FFFF fails. Example: "&#x41;" appends 'A'.
  bool entity(std::string& out) {
    size_t semi = s_.find(';', pos_);
    if (semi == std::string_view::npos || semi - pos_ > 12) return false;
    std::string_view name = s_.substr(pos_ + 1, semi - pos_ - 1);
    pos_ = semi + 1;
    if (name == "amp") out.push_back('&');
    else if (name == "lt") out.push_back('<');
    else if (name == "gt") out.push_back('>');
    else if (name == "quot") out.push_back('"');
    else if (name == "apos") out.push_back('\'');
    else if (name.size() > 1 && name[0] == '#') {
      int base = 10;
      name.remove_prefix(1);
      if (name[0] == 'x' || name[0] == 'X') {
        base = 16;
        name.remove_prefix(1);
      }
      uint32_t cp = 0;
      auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), cp, base);
      if (ec != std::errc() || end != name.data() + name.size() || cp == 0 || cp > 0x10FFFF)
        return false;
      appendUtf8(out, cp);
    } else {
      return false;
    }
    return true;
  }

  // depth counts the containers already entered. With a max_depth_ of N, N nested arrays or dicts
  // are accepted and the N+1th is refused; with N = 2, the root has depth 0, its child depth 1,
  // and a grandchild container at depth 2 fails. Booleans must be empty or closed at once; every
  // other element reads its text first and is then converted by tag name.
  std::optional<Value> value(const Tag& tag, int depth) {
    const std::string_view name = tag.name;
    if (name == "array" || name == "dict") {
      if (depth >= max_depth_) return std::nullopt;
      return name == "array" ? array(tag, depth + 1) : dict(tag, depth + 1);
    }
    if (name == "true" || name == "false") {
      // "<true></true>" is accepted, but "<true>x</true>" fails because readEndTag expects "</"
      // right away.
      if (!tag.empty && !readEndTag(name)) return std::nullopt;
      return Value::ofBool(name == "true");
    }
    auto content = text(tag);
    if (!content) return std::nullopt;
    if (name == "string") return Value::ofString(std::move(*content));
    if (name == "integer") {
      auto i = parseInteger(*content);
      if (!i) return std::nullopt;
      return Value::ofInteger(*i);
    }
    if (name == "real") {
      auto r = parseReal(*content);
      if (!r) return std::nullopt;
      return Value::ofReal(*r);
    }
    if (name == "date") {
      auto d = parseDate(*content);
      if (!d) return std::nullopt;
      Value v;
      v.kind = Value::Kind::Date;
      v.real = *d;
      return v;
    }
    if (name == "data") {
      auto bytes = decodeBase64(*content);
      if (!bytes) return std::nullopt;
      Value v;
      v.kind = Value::Kind::Data;
      v.text = std::move(*bytes);
      return v;
    }
    return std::nullopt;  // a key outside a dictionary, or an unknown element
  }

  // Items receive the same depth, because value() adds one only when it enters a container.
  std::optional<Value> array(const Tag& tag, int depth) {
    Value v = Value::ofArray();
    if (tag.empty) return v;
    for (;;) {
      if (!skipMisc(false)) return std::nullopt;
      if (at("</")) {
        if (!readEndTag("array")) return std::nullopt;
        return v;
      }
      Tag item_tag;
      if (!readStartTag(item_tag)) return std::nullopt;
      auto item = value(item_tag, depth);
      if (!item) return std::nullopt;
      v.array.push_back(std::move(*item));
    }
  }

  // Each entry is a <key> element followed, after optional whitespace or comments, by exactly one
  // value element; a key without a value fails.
  std::optional<Value> dict(const Tag& tag, int depth) {
    Value v = Value::ofDict();
    if (tag.empty) return v;
    std::unordered_map<std::string, size_t> index;  // key -> position, so that each key costs O(1)
    for (;;) {
      if (!skipMisc(false)) return std::nullopt;
      if (at("</")) {
        if (!readEndTag("dict")) return std::nullopt;
        return v;
      }
      Tag key_tag;
      if (!readStartTag(key_tag) || key_tag.name != "key") return std::nullopt;
      auto key = text(key_tag);
      if (!key || !skipMisc(false)) return std::nullopt;
      Tag item_tag;
      if (!readStartTag(item_tag)) return std::nullopt;
      auto item = value(item_tag, depth);
      if (!item) return std::nullopt;
      // A repeated key keeps its first place and takes the last value.
      auto [it, added] = index.try_emplace(*key, v.dict.size());
      if (added)
        v.dict.emplace_back(std::move(*key), std::move(*item));
      else
        v.dict[it->second].second = std::move(*item);
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  const int max_depth_;
};

}  // namespace

// Each call builds a fresh Reader, so calls share no state.
std::optional<Value> readXmlPlist(std::string_view bytes, int max_depth) {
  return Reader(bytes, max_depth).document();
}

}  // namespace velk::platform::plist
