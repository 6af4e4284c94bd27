// UPnP XML from the network: device descriptions, DIDL-Lite, Browse answers (with their counts)
// and their SOAP faults (whole or cut at the size bound), and event bodies.
// Byte 0 picks the reader; a refused document must leave the target list untouched.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/core/log.h"
#include "platform/net/upnp_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk::platform::net;
  velk::setLogEnabled(false);
  if (size < 1) return 0;
  const std::string_view xml(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      if (const auto d = parseDeviceDescription(xml)) check(!d->UDN.empty() && !d->deviceType.empty());
      break;
    case 1: {
      std::vector<DidlObject> list(1);
      const bool ok = parseDidlLite(xml, list, data[0] & 4);
      if (!ok) check(list.size() == 1);
      for (size_t i = 1; i < list.size(); ++i)
        check(list[i].uri == (list[i].resources.empty() ? "" : list[i].resources.back().uri));
      break;
    }
    case 2:
      parseLastChange(xml);
      break;
    case 3:
      if (const auto answer = parseBrowseResponse(xml)) {
        std::vector<DidlObject> list;
        parseDidlLite(answer->Result, list);
        check(answer->Result.size() <= xml.size());
      }
      // Whole, and as the start of a longer answer cut at the size bound.
      for (const bool cut : {false, true})
        if (const auto fault = parseSoapFault(xml, cut))
          check(fault->errorCode.size() + fault->errorDescription.size() <= xml.size());
      break;
    default:
      parsePropertySet(xml);
      break;
  }
  return 0;
}
