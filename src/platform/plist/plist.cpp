/*
 * Converts between the program's own plist Value tree and XML property lists. Writing builds a
 * libplist node tree with toNode(), serializes it with plist_to_xml and frees it through
 * NodeGuard. Reading accepts only XML and hands the bytes to readXmlPlist with a depth bound. Dict
 * values keep their keys in insertion order, and find(), set() and erase() search them linearly.
 */
#include "platform/plist/plist.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include <plist/plist.h>

#include "platform/core/c_locale.h"
#include "platform/plist/xml_reader.h"

namespace velk::platform::plist {

namespace {

// Containers nested deeper than this are refused: values are destroyed and written recursively.
constexpr int kMaxDepth = 128;

struct NodeGuard {
  // The guard owns the whole tree, so it is freed on every return path of toXml().
  plist_t node = nullptr;
  ~NodeGuard() {
    if (node) plist_free(node);
  }
};

plist_t toNode(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Bool:
      return plist_new_bool(v.boolean ? 1 : 0);
    case Value::Kind::Integer:
      // The bit pattern is kept by the cast, so a negative integer reaches libplist as a large
      // unsigned value.
      return plist_new_uint(static_cast<uint64_t>(v.integer));
    case Value::Kind::Real:
      return plist_new_real(v.real);
    case Value::Kind::String:
      // libplist strings end at the first NUL; file names and our texts never hold one.
      return plist_new_string(v.text.c_str());
    case Value::Kind::Data:
      return plist_new_data(v.text.data(), v.text.size());
    case Value::Kind::Date: {
      // The integer cast truncates toward zero. For example, 12.25 gives 12 seconds and 250000
      // microseconds.
      double whole = static_cast<double>(static_cast<int64_t>(v.real));
      return plist_new_date(static_cast<int32_t>(whole),
                            static_cast<int32_t>((v.real - whole) * 1e6));
    }
    case Value::Kind::Array: {
      plist_t a = plist_new_array();
      // The container takes each child node, so only the root needs freeing.
      for (const auto& item : v.array) plist_array_append_item(a, toNode(item));
      return a;
    }
    case Value::Kind::Dict: {
      plist_t d = plist_new_dict();
      // Keys are written in insertion order.
      for (const auto& [key, item] : v.dict) plist_dict_set_item(d, key.c_str(), toNode(item));
      return d;
    }
  }
  return plist_new_string("");
}

}  // namespace

Value Value::ofBool(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}
Value Value::ofInteger(int64_t i) {
  Value v;
  v.kind = Kind::Integer;
  v.integer = i;
  return v;
}
Value Value::ofReal(double r) {
  Value v;
  v.kind = Kind::Real;
  v.real = r;
  return v;
}
Value Value::ofString(std::string s) {
  Value v;
  v.kind = Kind::String;
  v.text = std::move(s);
  return v;
}
Value Value::ofArray(std::vector<Value> items) {
  Value v;
  v.kind = Kind::Array;
  v.array = std::move(items);
  return v;
}
Value Value::ofDict() {
  Value v;
  v.kind = Kind::Dict;
  return v;
}

const Value* Value::find(std::string_view key) const {
  if (kind != Kind::Dict) return nullptr;
  for (const auto& [k, v] : dict)
    if (k == key) return &v;
  return nullptr;
}

void Value::set(std::string key, Value v) {
  for (auto& [k, old] : dict) {
    if (k == key) {
      // An existing key is replaced in place, keeping its position in the dict.
      old = std::move(v);
      return;
    }
  }
  dict.emplace_back(std::move(key), std::move(v));
}

bool Value::erase(std::string_view key) {
  for (auto it = dict.begin(); it != dict.end(); ++it) {
    if (it->first == key) {
      // Only the first matching key is removed.
      dict.erase(it);
      return true;
    }
  }
  return false;
}

bool Value::operator==(const Value& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Bool: return boolean == o.boolean;
    case Kind::Integer: return integer == o.integer;
    case Kind::Real:
    case Kind::Date: return real == o.real;
    case Kind::String:
    case Kind::Data: return text == o.text;
    // Arrays and dicts compare element by element and in order, so the same keys in a different
    // order are unequal.
    case Kind::Array: return array == o.array;
    case Kind::Dict: return dict == o.dict;
  }
  return false;
}

std::optional<Value> parse(std::string_view bytes) {
  // The upper bound exists because libplist takes a 32-bit length; empty input is refused before
  // any library call.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  // XML only: our files are XML, and a binary one here came from elsewhere.
  if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) return std::nullopt;
  return readXmlPlist(bytes, kMaxDepth);
}

std::string toXml(const Value& root) {
  // The locale guard is held across the whole serialization.
  ScopedCLocale c_locale;
  NodeGuard node{toNode(root)};
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node.node, &xml, &length);
  if (!xml) return std::string();
  // The text is copied out first, because the library buffer is freed on the next line.
  std::string out(xml, length);
  plist_to_xml_free(xml);
  return out;
}

Value toStringArray(const std::vector<std::string>& items) {
  Value v = Value::ofArray();
  v.array.reserve(items.size());
  for (const auto& s : items) v.array.push_back(Value::ofString(s));
  return v;
}

std::optional<std::vector<std::string>> fromStringArray(const Value& v) {
  if (v.kind != Value::Kind::Array) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.array.size());
  for (const auto& item : v.array) {
    // A single non-string element rejects the whole array, and an empty array gives an empty
    // vector.
    if (item.kind != Value::Kind::String) return std::nullopt;
    out.push_back(item.text);
  }
  return out;
}

}  // namespace velk::platform::plist
