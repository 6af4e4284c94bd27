// Request heads from the network: the line reader and parser, then what the server derives from
// a head (the /files name, the document-root path, byte ranges, the multipart boundary, whether
// its transfer codings leave the body as it is) and the URL-encoded form reader on the bytes
// after the head.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/byte_ranges.h"
#include "network/http_head.h"
#include "network/multipart_upload.h"
#include "network/request_target.h"
#include "network/url_text.h"
#include "platform/core/log.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  const size_t n = size - 1;
  // The first byte picks where the bytes are split between two reads.
  const size_t split = n ? data[0] % (n + 1) : 0;

  velk::HTTPHeadReader reader;
  size_t used = reader.feed(bytes, split);
  if (used == split) used += reader.feed(bytes + used, n - used);
  check(used <= n);
  if (reader.status() != velk::HTTPHeadReader::Status::Complete) return 0;

  // What follows the head stands for a URL-encoded body.
  velk::FormFields fields;
  velk::parseURLEncodedForm(std::string_view(bytes + used, n - used), fields);
  for (const auto& [name, value] : fields) check(name.find('&') == std::string::npos);

  const velk::HTTPRequestHead& head = reader.head();
  check(!head.target.empty());
  const std::string target = velk::originFormTarget(head.target);
  velk::FilesTarget files = velk::analyseFilesTarget(target);
  if (files.file_name) check(velk::isValidUTF8(*files.file_name));
  if (auto path = velk::mapIntoDocumentRoot(target, "/srv/docroot"))
    check(*path == "/srv/docroot" || path->rfind("/srv/docroot/", 0) == 0);

  if (const std::string* range = head.header("Range")) {
    for (uint64_t file_size : {uint64_t(1), uint64_t(1000), uint64_t(1) << 40}) {
      auto ranges = velk::parseByteRanges(*range, file_size);
      if (!ranges) continue;
      check(!ranges->empty());
      for (size_t i = 0; i < ranges->size(); ++i) {
        const auto& r = (*ranges)[i];
        check(r.first <= r.last && r.last < file_size);
        for (size_t j = 0; j < i; ++j)
          check(r.last < (*ranges)[j].first || (*ranges)[j].last < r.first);
      }
    }
  }
  const auto codings = head.headerValues("Transfer-Encoding");
  if (velk::onlyIdentityCoding(codings)) {
    bool mentions_identity = false;
    for (const std::string& value : codings)
      mentions_identity |= velk::asciiLowercase(value).find("identity") != std::string::npos;
    check(mentions_identity);
  }
  const auto connection = head.headerValues("Connection");
  for (std::string_view item : velk::headerListItems(connection)) {
    check(!item.empty() && item.find(',') == std::string_view::npos);
    check(item.front() != ' ' && item.front() != '\t' && item.back() != ' ' && item.back() != '\t');
  }
  if (velk::headerListHolds(connection, "close")) {
    bool mentions_close = false;
    for (const std::string& value : connection)
      mentions_close |= velk::asciiLowercase(value).find("close") != std::string::npos;
    check(mentions_close);
  }
  if (const std::string* type = head.header("Content-Type")) {
    if (auto boundary = velk::multipartBoundary(*type)) check(!boundary->empty());
  }
  return 0;
}
