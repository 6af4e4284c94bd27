// A minimal JSON writer for the harness output: objects, arrays, numbers, strings and null.
#pragma once

#include <cstdint>
#include <string>

namespace velk::probe {

// `text` as a JSON string literal. Valid UTF-8 passes through; quote, backslash and control
// characters are escaped; each byte that is not part of valid UTF-8 becomes U+FFFD.
std::string jsonString(const std::string& text);

// Builds one JSON value; keys and values are added in order.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(const std::string& name);
  JsonWriter& value(int64_t v);
  JsonWriter& value(const char* text);  // null for a null pointer
  JsonWriter& boolean(bool v);
  JsonWriter& null();
  const std::string& str() const { return out_; }

 private:
  void separate();
  std::string out_;
  bool need_comma_ = false;
};

}  // namespace velk::probe
