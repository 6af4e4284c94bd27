/*
 * Parses a strings file into a key-to-text map with a small scanner and serves one table to the
 * app. The Parser walks the text once and counts lines for its error messages; StringTable::parse
 * swaps in the result only on success. strings() returns the table given to setStrings when there
 * is one; otherwise it returns a function-local table loaded on first use from stringTablePath().
 * localizedString looks keys up in whichever of these is in use.
 */
#include "platform/ui/string_table.h"

#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/ui/resources.h"

namespace velk::platform::ui {

namespace {
// Not owned. setStrings sets it, and strings() checks it before the app's table on every call.
StringTable* g_installed = nullptr;

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  // Reads entries of the form key = text ; until the input ends, and a repeated key keeps its last
  // text. Scanning stops at the first error, and the helper that failed has already set what_.
  bool run(std::map<std::string, std::string>* out, std::string* error) {
    for (;;) {
      skipSpaceAndComments();
      if (!ok_) return fail(error);
      // This is only reached between entries, so input that ends after a complete entry or a
      // comment succeeds, and empty input gives an empty table.
      if (pos_ >= s_.size()) return true;
      std::string key, text;
      if (!quoted(&key)) return fail(error);
      skipSpaceAndComments();
      if (!expect('=')) return fail(error);
      skipSpaceAndComments();
      if (!quoted(&text)) return fail(error);
      skipSpaceAndComments();
      if (!expect(';')) return fail(error);
      (*out)[key] = text;
    }
  }

 private:
  bool fail(std::string* error) {
    if (error) *error = "line " + std::to_string(line_) + ": " + what_;
    return false;
  }
  void skipSpaceAndComments() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (s_.compare(pos_, 2, "//") == 0) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.compare(pos_, 2, "/*") == 0) {
        size_t end = s_.find("*/", pos_ + 2);
        // An unclosed block comment jumps to the end of the input and clears ok_, which run checks
        // after skipping.
        if (end == std::string::npos) {
          ok_ = false;
          what_ = "unterminated comment";
          pos_ = s_.size();
          return;
        }
        // Line breaks inside the comment are counted so that later errors name the right line.
        for (size_t i = pos_; i < end; ++i)
          if (s_[i] == '\n') ++line_;
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }
  bool expect(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    what_ = std::string("expected '") + c + "'";
    return false;
  }
  bool quoted(std::string* out) {
    // The text is appended to *out, so run passes a fresh empty string for each key and text.
    if (!expect('"')) return false;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      // A text must stay on one line; a raw line break inside the quotes is an error.
      if (c == '\n') {
        what_ = "line break inside a quoted text";
        return false;
      }
      if (c == '\\') {
        // A backslash as the very last character leaves the loop and reports an unterminated
        // quoted text.
        if (pos_ >= s_.size()) break;
        char e = s_[pos_++];
        switch (e) {
          case 'n': *out += '\n'; break;
          case 't': *out += '\t'; break;
          case 'r': *out += '\r'; break;
          case '"': *out += '"'; break;
          case '\\': *out += '\\'; break;
          default:
            what_ = std::string("unknown escape \\") + e;
            return false;
        }
      } else {
        *out += c;
      }
    }
    what_ = "unterminated quoted text";
    return false;
  }

  // This holds a reference to the caller's string, so a Parser must not outlive the text it was
  // built from; parse only uses it as a temporary.
  const std::string& s_;
  size_t pos_ = 0;
  int line_ = 1;
  bool ok_ = true;
  std::string what_;
};
}  // namespace

bool StringTable::parse(const std::string& text, std::string* error) {
  // Parsing into a local map first is what leaves the table unchanged when there is an error.
  std::map<std::string, std::string> parsed;
  if (!Parser(text).run(&parsed, error)) return false;
  entries_ = std::move(parsed);
  return true;
}

bool StringTable::loadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return parse(s.str(), error);
}

std::string StringTable::lookup(const std::string& key) const {
  auto it = entries_.find(key);
  // A missing key returns itself, so a missing text shows its key rather than nothing.
  return it == entries_.end() ? key : it->second;
}

std::vector<std::string> StringTable::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : entries_) out.push_back(k);
  return out;
}

StringTable& strings() {
  if (g_installed) return *g_installed;
  // Initialised once, by the first call that finds no installed table. A failed load is logged and
  // leaves this table empty, and it is never loaded again.
  static StringTable app = [] {
    StringTable t;
    std::string error;
    if (!t.loadFile(stringTablePath(), &error)) logf("string table: %s", error.c_str());
    return t;
  }();
  return app;
}

void setStrings(StringTable* table) { g_installed = table; }

std::string localizedString(const std::string& key) { return strings().lookup(key); }

}  // namespace velk::platform::ui
