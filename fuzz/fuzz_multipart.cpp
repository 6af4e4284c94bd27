// Multipart upload bodies from the network, fed in chunks of varying size. Whatever the chunking,
// the stored bytes must be exactly those between the part head and the first CR LF + delimiter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/multipart_upload.h"
#include "platform/core/log.h"
#include "fuzz_check.h"

namespace {

struct Sink : velk::MultipartUploadReader::Sink {
  bool started = false;
  bool ended = false;
  std::string data;
  bool partStarted(const velk::PartHead& head) override {
    check(!started && head.file_name.has_value());
    started = true;
    return true;
  }
  void partData(const char* d, size_t n) override {
    check(started && !ended);
    data.append(d, n);
  }
  void partEnded() override {
    check(started && !ended);
    ended = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  if (size < 3) return 0;
  // Byte 0: later chunk size; byte 1: boundary length; then the boundary, then the body.
  const size_t chunk = 1 + size_t(data[0]) * 37;
  const size_t boundary_size = std::min<size_t>(1 + data[1] % 70, size - 2);
  const std::string boundary(reinterpret_cast<const char*>(data) + 2, boundary_size);
  const std::string body(reinterpret_cast<const char*>(data) + 2 + boundary_size,
                         size - 2 - boundary_size);

  Sink sink;
  velk::MultipartUploadReader reader(boundary, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
                                     &sink);
  const size_t first = std::min<size_t>(8190, body.size());
  reader.feedChunk(body.data(), first);
  for (size_t at = first; at < body.size(); at += chunk)
    reader.feedChunk(body.data() + at, std::min(chunk, body.size() - at));

  // The same answer from a plain search over the whole body.
  const std::string delimiter = "--" + boundary;
  const std::string head_region = body.substr(0, first);
  const size_t head_end = head_region.find("\r\n\r\n", delimiter.size());
  if (!sink.started) return 0;
  check(head_region.compare(0, delimiter.size() + 2, delimiter + "\r\n") == 0);
  check(head_end != std::string::npos);
  const size_t start = head_end + 4;
  const size_t end = body.find("\r\n" + delimiter, start);
  if (end == std::string::npos) {
    check(!sink.ended);
    check(body.compare(start, sink.data.size(), sink.data) == 0);
  } else {
    check(sink.ended);
    check(sink.data == body.substr(start, end - start));
  }
  return 0;
}
