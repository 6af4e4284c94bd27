/*
 * Holds the fixed name-to-number table of subtitle encodings and a lookup by display name.
 */
#include "app/shared_fields.h"

namespace velk {

// The table is a function-local static, so it is built once on the first call and every caller
// gets the same vector.
const SharedFields::EncodingTable& SharedFields::encodingDic() {
  // The names are shown to the user exactly as written here.
  static const EncodingTable table = {
      {"Auto", 10u},
      {"Unicode(UTF-16)", 10u},
      {"Unicode(UTF-32)", 0x8C000100u},
      {"Unicode(UTF-16BE)", 0x90000100u},
      {"Unicode(UTF-16LE)", 0x94000100u},
      {"Unicode(UTF-32BE)", 0x98000100u},
      {"Unicode(UTF-32LE)", 0x9C000100u},
      {"Janpanese(Mac OS)", 1u},
      {"Janpanese(Windows,DOS)", 1056u},
      {"Tranditional Chinese(Mac OS)", 2u},
      {"Tranditional Chinese(Windows,DOS)", 1059u},
      {"Korea(Mac OS)", 3u},
      {"Korea(Windows,DOS)", 1058u},
      {"Arabic(Mac OS)", 4u},
      {"Arabic(DOS)", 1049u},
      {"Arabic(Windows)", 1286u},
      {"Hebrew(Mac OS)", 5u},
      {"Hebrew(DOS)", 1047u},
      {"Hebrew(Windows)", 1285u},
      {"Greek(Mac OS)", 6u},
      {"Greek(Dos)", 1029u},
      {"Greek(Dos Greek 1)", 1041u},
      {"Greek(Dos Greek 2)", 1052u},
      {"Cyrillic(Mac OS)", 7u},
      {"Cyrillic(Dos)", 1043u},
      {"Russian(Dos)", 1051u},
      {"Cyrillic(Windows)", 1282u},
      {"Thai(Mac OS)", 21u},
      {"Thai(Windows,DOS)", 1053u},
      {"Simplified Chinese(Mac OS)", 25u},
      {"Simplified Chinese(Windows,DOS)", 1057u},
      {"Simplified Chinese(HZ GB 2312)", 2565u},
      {"Turkish(Mac OS)", 35u},
  };
  return table;
}

// The scan is linear, exact and case-sensitive over the entries in picker order, and the first
// matching name wins; for example, "Korea(Mac OS)" gives 3, while "korea(mac os)" gives nothing.
std::optional<uint32_t> SharedFields::encodingForName(std::string_view name) {
  for (const auto& [n, value] : encodingDic())
    if (n == name) return value;
  return std::nullopt;
}

}  // namespace velk
