// Read bounds shared by the HTTP client and the event server: every peer read goes through a
// buffer of at most kMaxHttpHeadBytes, so a head, a chunk-size line or a trailer that never ends
// fails once it fills the buffer, and chunk extensions (which nothing here uses) are short.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

namespace velk::platform::net {

inline constexpr size_t kMaxHttpHeadBytes = 16 * 1024;
inline constexpr size_t kMaxChunkExtensionBytes = 256;

// Refuses a chunk whose extension text is longer than kMaxChunkExtensionBytes.
template <bool isRequest, class Body>
void limitChunkExtensions(boost::beast::http::parser<isRequest, Body>& parser) {
  // The parser keeps a reference: the callback lives as long as the program.
  static auto check = [](std::uint64_t, boost::beast::string_view extensions, boost::beast::error_code& ec) {
    if (extensions.size() > kMaxChunkExtensionBytes) ec = boost::beast::http::error::bad_chunk_extension;
  };
  parser.on_chunk_header(check);
}

}  // namespace velk::platform::net
