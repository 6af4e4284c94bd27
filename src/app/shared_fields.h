// The table of subtitle text encodings offered to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

class SharedFields {
 public:
  SharedFields() = delete;

  using EncodingTable = std::vector<std::pair<std::string, uint32_t>>;

  // The 33 entries, display name to encoding number, in a fixed order (the order the picker
  // shows); built on first use and the same table on every call. The first seven numbers are
  // platform string encodings; the rest are CoreFoundation string encodings (text_encoding.h
  // turns either into text). "Auto" asks the subtitle loader to detect the encoding.
  static const EncodingTable& encodingDic();
  // The number of a name of the table; nothing for any other name.
  static std::optional<uint32_t> encodingForName(std::string_view name);
};

}  // namespace velk
