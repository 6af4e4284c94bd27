// URL-encoded form bodies and percent escapes. Every field taken from a body must be one of its
// "&" pieces with exactly one "=", its name lower-cased; a body that is not UTF-8 gives nothing.
// A decoded text must be UTF-8 and come back unchanged through a full escape.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "network/url_text.h"
#include "platform/fs/entry_names.h"

using velk::fuzz::check;
using velk::fuzz::escapeEveryByte;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  velk::FormFields fields;
  velk::parseURLEncodedForm(body, fields);
  if (!velk::isValidUTF8(body)) check(fields.empty());
  std::string lowered(body);
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [name, value] : fields) {
    for (char c : name) check(!(c >= 'A' && c <= 'Z'));
    check(name.find_first_of("&=") == std::string::npos);
    check(value.find_first_of("&=") == std::string::npos);
    // The piece "name=value" stands in the body between "&" (or its ends).
    const std::string piece = name + "=";
    bool found = false;
    for (size_t at = lowered.find(piece); at != std::string::npos && !found;
         at = lowered.find(piece, at + 1)) {
      found = (at == 0 || body[at - 1] == '&') &&
              body.compare(at + piece.size(), value.size(), value) == 0 &&
              (at + piece.size() + value.size() == body.size() ||
               body[at + piece.size() + value.size()] == '&');
    }
    check(found);
  }

  if (auto decoded = velk::percentDecodeUTF8(body)) {
    check(velk::isValidUTF8(*decoded));
    check(velk::percentDecodeUTF8(escapeEveryByte(*decoded)) == decoded);
    if (body.find('%') == std::string_view::npos) check(*decoded == body);
  }
  if (velk::isValidUTF8(body)) check(velk::percentDecodeUTF8(escapeEveryByte(body)) == body);
  if (velk::platform::fs::isPlainEntryName(body)) check(body.find('/') == std::string_view::npos);
  return 0;
}
