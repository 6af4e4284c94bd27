// Percent escapes, UTF-8 checks, URL-encoded form bodies and the file names the server accepts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// Form fields of a request: names as keys (URL-encoded fields lower-cased), values as sent.
using FormFields = std::map<std::string, std::string>;

bool isValidUTF8(std::string_view text);

// Replaces every "%XX" escape; nothing for a bad escape or a result that is not valid UTF-8.
std::optional<std::string> percentDecodeUTF8(std::string_view text);

// Fields of a URL-encoded body: split at "&", each piece split at "="; a piece that does not give
// exactly two parts is logged and skipped. Names are lower-cased, values kept as sent (not
// percent-decoded). A body that is not valid UTF-8 gives no fields.
void parseURLEncodedForm(std::string_view body, FormFields& fields);

}  // namespace velk
