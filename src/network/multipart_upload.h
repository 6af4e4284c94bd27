// The multipart/form-data upload of one file part, streamed chunk by chunk.
//
// The first chunk must begin with the delimiter ("--" and the boundary) and CR LF, and must hold
// the whole part head up to its CR LF CR LF; otherwise "bad content body" is logged and nothing
// is stored. The part's bytes run from after the head up to, not including, the first CR LF and
// delimiter. Between chunks the last (2 + delimiter length) bytes are held back and put before the
// next chunk, so a delimiter split across two chunks is still found.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// The boundary of a Content-Type that begins with "multipart/form-data" (any letter case) and
// contains "boundary=": the text after it, without an opening double quote, up to the next double
// quote, semicolon or comma; nothing when that text is empty or the type is another one.
std::optional<std::string> multipartBoundary(std::string_view content_type);

struct PartHead {
  // Between the double quotes after " filename=" in the Content-Disposition line; a backslash and
  // the character after it belong together and are kept unchanged. With a User-Agent matching
  // "MSIE .* Windows " a name starting with a drive ("C:\") or "\\" keeps only its last piece
  // after a backslash.
  std::optional<std::string> file_name;
  // After " name=", without an opening double quote, up to the next double quote or semicolon.
  std::optional<std::string> field_name;
};

PartHead parsePartHead(std::string_view head, std::string_view user_agent);

class MultipartUploadReader {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // The part head was read; false when the part cannot be stored (its bytes are then ignored).
    virtual bool partStarted(const PartHead& head) = 0;
    virtual void partData(const char* data, size_t size) = 0;
    // The closing delimiter was found; no more data follows.
    virtual void partEnded() = 0;
  };

  enum class State { FirstChunk, Ignoring, InPart, Done };

  MultipartUploadReader(std::string_view boundary, std::string user_agent, Sink* sink);

  // One body chunk; the first one must hold the delimiter and the whole part head.
  void feedChunk(const char* data, size_t size);
  State state() const { return state_; }

 private:
  void readFirstChunk(std::string_view chunk);
  void scan(std::string_view chunk);
  // Where the needle (CR LF + delimiter) first starts in text, or npos.
  size_t findNeedle(std::string_view text) const;
  void emit(std::string_view bytes);
  void ended();

  const std::string delimiter_;  // "--" + boundary
  const std::string needle_;     // CR LF + delimiter
  const std::string user_agent_;
  Sink* const sink_;
  State state_ = State::FirstChunk;
  std::string held_;  // the last needle-length bytes seen, not yet handed to the sink
  std::string border_;  // held_ and the start of the next chunk, searched together
};

}  // namespace velk
