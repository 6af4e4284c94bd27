// XML property lists: the settings store, the media-record file and the favourite-streams file.
//
// Reading goes through a reader of our own (xml_reader.h) that refuses deep nesting as it meets
// it; writing goes through libplist. libplist's XML writer escapes only "&", "<" and ">" and
// copies every other byte of a string or key as it stands (control bytes and invalid UTF-8
// included), and the reader returns those bytes unchanged, so any byte string that a Linux file
// name can hold (every byte but NUL) round-trips. Such files are not strictly well-formed XML when
// a string holds control bytes or invalid UTF-8; only this reader has to read them. Numbers are
// parsed and written in the "C" locale whatever the process locale is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::platform::plist {

struct Value {
  enum class Kind { Bool, Integer, Real, String, Data, Date, Array, Dict };

  Kind kind = Kind::String;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0;     // Real; Date as seconds since 2001-01-01 00:00:00 UTC
  std::string text;    // String; Data as raw bytes
  std::vector<Value> array;
  std::vector<std::pair<std::string, Value>> dict;  // in file order, keys unique

  static Value ofBool(bool b);
  static Value ofInteger(int64_t i);
  static Value ofReal(double r);
  static Value ofString(std::string s);
  static Value ofArray(std::vector<Value> items = {});
  static Value ofDict();

  // Dictionary access; null when this is not a dictionary or has no such key.
  const Value* find(std::string_view key) const;
  // Sets or replaces a key of a dictionary, keeping the order of the keys already there.
  void set(std::string key, Value v);
  bool erase(std::string_view key);

  bool operator==(const Value& other) const;
};

// Our property-list files are read whole; a larger file counts as unreadable.
inline constexpr size_t kMaxFileBytes = 64u << 20;

// Parses an XML property list; nothing when the bytes are not one or nest containers more than
// 128 deep.
std::optional<Value> parse(std::string_view bytes);
// The XML text of a property list.
std::string toXml(const Value& root);

// A list of strings as an array, and back. fromStringArray answers nothing unless every element
// is a string.
Value toStringArray(const std::vector<std::string>& items);
std::optional<std::vector<std::string>> fromStringArray(const Value& v);

}  // namespace velk::platform::plist
