// The app's string table: user-facing texts by key.
//
// File format, one entry a line:   "TxtYes" = "Yes";
// Texts may use the escapes \" \\ \n \t; blank lines and // or /* */ comments are ignored.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velk::platform::ui {

class StringTable {
 public:
  // Replaces the table with the entries of the text; on a syntax error nothing changes and
  // *error names the line.
  bool parse(const std::string& text, std::string* error = nullptr);
  bool loadFile(const std::string& path, std::string* error = nullptr);

  void set(const std::string& key, const std::string& text) { entries_[key] = text; }
  // The text of the key, or the key itself when the table has no entry for it.
  std::string lookup(const std::string& key) const;
  bool contains(const std::string& key) const { return entries_.count(key) != 0; }
  size_t size() const { return entries_.size(); }
  std::vector<std::string> keys() const;

 private:
  std::map<std::string, std::string> entries_;
};

// The table in use: the one installed, else the app's table, loaded once from stringTablePath()
// (a missing or broken file is logged and leaves the table empty).
StringTable& strings();
void setStrings(StringTable* table);  // not owned; nullptr goes back to the app's table

// The text of a key from the table in use; the key when missing.
std::string localizedString(const std::string& key);

}  // namespace velk::platform::ui
