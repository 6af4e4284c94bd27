#include "platform/plist/plist.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include <plist/plist.h>

#include "platform/core/c_locale.h"

namespace velk::platform::plist {

namespace {

// Containers nested deeper than this are refused before libplist sees them: its writer and its
// tree release recurse, so a hostile file nested a million deep would overflow the stack.
constexpr int kMaxDepth = 128;

struct NodeGuard {
  plist_t node = nullptr;
  ~NodeGuard() {
    if (node) plist_free(node);
  }
};

bool startsTag(std::string_view rest, std::string_view name) {
  if (rest.substr(0, name.size()) != name) return false;
  if (rest.size() == name.size()) return true;
  char c = rest[name.size()];
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An upper bound of the container nesting of an XML property list, from its tags alone.
int nestingDepth(std::string_view xml) {
  int depth = 0, deepest = 0;
  for (size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
    std::string_view rest = xml.substr(i + 1);
    if (startsTag(rest, "array") || startsTag(rest, "dict")) {
      size_t close = rest.find('>');
      if (close != std::string_view::npos && close > 0 && rest[close - 1] == '/') continue;
      deepest = std::max(deepest, ++depth);
    } else if (startsTag(rest, "/array") || startsTag(rest, "/dict")) {
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

std::optional<Value> fromNode(plist_t node, int depth) {
  if (!node || depth > kMaxDepth) return std::nullopt;
  Value v;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value::ofBool(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value::ofInteger(static_cast<int64_t>(u));  // negative values arrive two's complement
    }
    case PLIST_REAL: {
      double r = 0;
      plist_get_real_val(node, &r);
      return Value::ofReal(r);
    }
    case PLIST_STRING: {
      uint64_t len = 0;
      const char* s = plist_get_string_ptr(node, &len);
      // A string is taken up to its first NUL: the writer ends it there, so a NUL read from a
      // damaged file would otherwise make what we hold differ from what we next write.
      return Value::ofString(s ? std::string(s, strnlen(s, len)) : std::string());
    }
    case PLIST_DATA: {
      uint64_t len = 0;
      const char* d = plist_get_data_ptr(node, &len);
      v.kind = Value::Kind::Data;
      if (d) v.text.assign(d, len);
      return v;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      v.kind = Value::Kind::Date;
      v.real = sec + usec / 1e6;
      return v;
    }
    case PLIST_ARRAY: {
      v = Value::ofArray();
      uint32_t n = plist_array_get_size(node);
      v.array.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        auto item = fromNode(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        v.array.push_back(std::move(*item));
      }
      return v;
    }
    case PLIST_DICT: {
      v = Value::ofDict();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return v;
      std::optional<Value> result = v;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        auto child = fromNode(item, depth + 1);
        if (!child || !key) {
          std::free(key);
          result.reset();
          break;
        }
        result->set(key, std::move(*child));
        std::free(key);
      }
      std::free(it);
      return result;
    }
    default:
      return std::nullopt;  // keys and UIDs never stand alone in our files
  }
}

plist_t toNode(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Bool:
      return plist_new_bool(v.boolean ? 1 : 0);
    case Value::Kind::Integer:
      return plist_new_uint(static_cast<uint64_t>(v.integer));
    case Value::Kind::Real:
      return plist_new_real(v.real);
    case Value::Kind::String:
      // libplist strings end at the first NUL; file names and our texts never hold one.
      return plist_new_string(v.text.c_str());
    case Value::Kind::Data:
      return plist_new_data(v.text.data(), v.text.size());
    case Value::Kind::Date: {
      double whole = static_cast<double>(static_cast<int64_t>(v.real));
      return plist_new_date(static_cast<int32_t>(whole),
                            static_cast<int32_t>((v.real - whole) * 1e6));
    }
    case Value::Kind::Array: {
      plist_t a = plist_new_array();
      for (const auto& item : v.array) plist_array_append_item(a, toNode(item));
      return a;
    }
    case Value::Kind::Dict: {
      plist_t d = plist_new_dict();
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
      old = std::move(v);
      return;
    }
  }
  dict.emplace_back(std::move(key), std::move(v));
}

bool Value::erase(std::string_view key) {
  for (auto it = dict.begin(); it != dict.end(); ++it) {
    if (it->first == key) {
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
    case Kind::Array: return array == o.array;
    case Kind::Dict: return dict == o.dict;
  }
  return false;
}

std::optional<Value> parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  // XML only: our files are XML, and a binary one here came from elsewhere.
  if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) return std::nullopt;
  if (nestingDepth(bytes) > kMaxDepth) return std::nullopt;
  ScopedCLocale c_locale;
  NodeGuard root;
  plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root.node);
  if (!root.node) return std::nullopt;
  return fromNode(root.node, 0);
}

std::string toXml(const Value& root) {
  ScopedCLocale c_locale;
  NodeGuard node{toNode(root)};
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node.node, &xml, &length);
  if (!xml) return std::string();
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
    if (item.kind != Value::Kind::String) return std::nullopt;
    out.push_back(item.text);
  }
  return out;
}

}  // namespace velk::platform::plist
