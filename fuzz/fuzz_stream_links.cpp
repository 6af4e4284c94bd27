// Links the catalogue page hands over: the navigation decision (catalogue page or stream, the
// stream's address, title and type), and whether a stream's address may be opened. The first byte
// is the catalogue category in force.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "network/stream_address.h"
#include "network/stream_links.h"
#include "network/url_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int stream_type = data[0] % 12;
  const int before = stream_type;
  const std::string_view url(reinterpret_cast<const char*>(data) + 1, size - 1);

  const velk::LinkDecision d = velk::decideCatalogueLink(url, stream_type);
  check(!(d.load && d.stream));
  check(stream_type == before || (stream_type >= 0 && stream_type <= 9));
  if (!d.load) check(stream_type == before);
  if (d.stream) {
    check(url.find("aspx") == std::string_view::npos);
    check(velk::isValidUTF8(d.stream->resourceAddress));
    check(d.stream->resourceAddress.size() <= url.size());
    if (d.stream->resourceName) check(d.stream->resourceName->find('#') == std::string::npos);
    check(d.stream->rscType >= 0 && d.stream->rscType <= 3);
    // An address that may be opened names a network scheme and a host, and holds no blank.
    const std::string& a = d.stream->resourceAddress;
    if (velk::isNetworkStreamAddress(a)) {
      const size_t colon = a.find("://");
      check(colon != std::string::npos && colon + 3 < a.size() && a[colon + 3] != '/');
      check(a.find_first_of(" \t\r\n") == std::string::npos);
      check(a.compare(0, 5, "file:") != 0 && a.compare(0, 7, "concat:") != 0);
    }
  }
  velk::isNetworkStreamAddress(url);
  return 0;
}
