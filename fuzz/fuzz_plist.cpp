// XML property lists as our reader takes them (the settings, "record" and "savedstream" files all
// come from a folder that uploads can write). Whatever parses must be written back and read again
// to the same value, and the string-array view must agree with the tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/plist/plist.h"

using velk::fuzz::check;
using velk::fuzz::same;
using velk::platform::plist::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  namespace plist = velk::platform::plist;
  auto root = plist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;

  const std::string xml = plist::toXml(*root);
  auto again = plist::parse(xml);
  check(again.has_value());
  check(same(*root, *again));

  if (auto lines = plist::fromStringArray(*root)) {
    check(root->kind == Value::Kind::Array && lines->size() == root->array.size());
    check(plist::toStringArray(*lines) == *root);
  }
  return 0;
}
