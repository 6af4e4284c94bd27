/*
 * Reads the boundary from a Content-Type and the file part's head, and streams the part's bytes to
 * a Sink. readFirstChunk checks the opening delimiter and the head, asks the Sink through
 * partStarted, and passes the rest of that chunk to scan. Later chunks go straight to scan while
 * state_ is InPart. scan hands bytes on through emit but holds back the last needle-length bytes
 * until the next chunk shows they do not begin the closing needle. ended() reports the end once; a
 * failure leaves state_ at Ignoring, and later chunks are then dropped.
 */
#include "network/multipart_upload.h"

#include <algorithm>
#include <cstring>

#include "network/http_head.h"
#include "network/url_text.h"
#include "platform/core/log.h"

namespace velk {

namespace {

// The line of the head whose header name is Content-Disposition.
std::string_view dispositionLine(std::string_view head) {
  // The <= lets a last line without a CR LF after it, even an empty one, still be checked.
  size_t start = 0;
  while (start <= head.size()) {
    size_t end = head.find("\r\n", start);
    std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    size_t colon = line.find(':');
    // Lines without a colon are skipped, and the header name is compared in any letter case.
    if (colon != std::string_view::npos &&
        equalsIgnoringCase(line.substr(0, colon), "Content-Disposition"))
      return line;
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return {};
}

bool userAgentIsWindowsMSIE(std::string_view ua) {
  size_t msie = ua.find("MSIE ");
  // " Windows " is searched only after "MSIE "; the +5 skips over that text.
  return msie != std::string_view::npos && ua.find(" Windows ", msie + 5) != std::string_view::npos;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> multipartBoundary(std::string_view content_type) {
  if (!startsWithIgnoringCase(content_type, "multipart/form-data")) return std::nullopt;
  // The search for "boundary=" is case-sensitive; 9 is its length. Example: `multipart/form-data;
  // boundary="AbC"; x=y` gives AbC.
  size_t at = content_type.find("boundary=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = content_type.substr(at + 9);
  if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  rest = rest.substr(0, rest.find_first_of("\";,"));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

PartHead parsePartHead(std::string_view head, std::string_view user_agent) {
  PartHead out;
  std::string_view line = dispositionLine(head);
  if (line.empty()) return out;

  // The leading space stops a match inside a longer name ending in "filename="; 11 is the length
  // of the searched text.
  size_t at = line.find(" filename=\"");
  if (at != std::string_view::npos) {
    std::string name;
    bool closed = false;
    for (size_t i = at + 11; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        closed = true;
        break;
      }
      name.push_back(c);
      // A backslash and the next character are copied as a pair, so an escaped quote does not end
      // the name: `a\"b"` gives `a\"b`.
      if (c == '\\' && i + 1 < line.size()) name.push_back(line[++i]);
    }
    // Without a closing quote, file_name stays empty.
    if (closed) {
      bool drive = name.size() >= 3 && isAsciiLetter(name[0]) && name[1] == ':' && name[2] == '\\';
      bool share = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
      // Both the drive and the share pattern contain a backslash, so rfind always finds one.
      // Example: "C:\dir\clip.mp4" gives "clip.mp4".
      if ((drive || share) && userAgentIsWindowsMSIE(user_agent))
        name = name.substr(name.rfind('\\') + 1);
      out.file_name = std::move(name);
    }
  }

  // The leading space keeps this from matching inside " filename=", where "name=" follows an 'e'.
  at = line.find(" name=");
  if (at != std::string_view::npos) {
    std::string_view rest = line.substr(at + 6);
    if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
    // When neither a quote nor a semicolon follows, the field name is the rest of the line.
    out.field_name = std::string(rest.substr(0, rest.find_first_of("\";")));
  }
  return out;
}

MultipartUploadReader::MultipartUploadReader(std::string_view boundary, std::string user_agent,
                                             Sink* sink)
    : delimiter_("--" + std::string(boundary)),
      needle_("\r\n" + delimiter_),
      user_agent_(std::move(user_agent)),
      sink_(sink) {}

void MultipartUploadReader::feedChunk(const char* data, size_t size) {
  std::string_view chunk(data, size);
  switch (state_) {
    case State::FirstChunk:
      readFirstChunk(chunk);
      break;
    case State::InPart:
      scan(chunk);
      break;
    case State::Ignoring:
    case State::Done:
      break;
  }
}

void MultipartUploadReader::readFirstChunk(std::string_view chunk) {
  // Set first so that every early return leaves the reader dropping later chunks.
  state_ = State::Ignoring;
  const size_t head_start = delimiter_.size() + 2;
  if (chunk.size() < head_start || chunk.substr(0, delimiter_.size()) != delimiter_ ||
      chunk.substr(delimiter_.size(), 2) != "\r\n") {
    logf("bad content body");
    return;
  }
  // Starting at head_start - 2 also finds a head with no header lines (delimiter, then CR LF CR
  // LF). That case gives empty head text and then fails for want of a file name.
  size_t head_end = chunk.find("\r\n\r\n", head_start - 2);
  if (head_end == std::string_view::npos) {
    logf("bad content body");
    return;
  }
  std::string_view head_text =
      head_end > head_start ? chunk.substr(head_start, head_end - head_start) : std::string_view();
  if (!isValidUTF8(head_text)) {
    logf("bad content body");
    return;
  }
  PartHead head = parsePartHead(head_text, user_agent_);
  if (!head.file_name) {
    logf("bad content body: no file name in the part head");
    return;
  }
  // When the Sink declines, state_ stays Ignoring.
  if (!sink_->partStarted(head)) return;
  state_ = State::InPart;
  // The part's data, and even its end, may already lie in the first chunk.
  scan(chunk.substr(head_end + 4));
}

void MultipartUploadReader::emit(std::string_view bytes) {
  if (!bytes.empty()) sink_->partData(bytes.data(), bytes.size());
}

void MultipartUploadReader::ended() {
  held_.clear();
  state_ = State::Done;
  sink_->partEnded();
}

// Scans for the needle's first byte (CR) with memchr and compares only there: in the binary
// data of media files a CR is rare, so this runs at memory speed.
size_t MultipartUploadReader::findNeedle(std::string_view text) const {
  const size_t n = needle_.size();
  if (text.size() < n) return std::string_view::npos;
  const char* const begin = text.data();
  // The memchr length is bounded by last, so the memcmp never reads past the text.
  const char* const last = begin + (text.size() - n);  // the last place a needle can start
  for (const char* p = begin; p <= last; ++p) {
    // After a CR that does not match, the loop's ++p resumes the search just after it.
    p = static_cast<const char*>(std::memchr(p, '\r', size_t(last - p) + 1));
    if (!p) break;
    if (std::memcmp(p, needle_.data(), n) == 0) return size_t(p - begin);
  }
  return std::string_view::npos;
}

// The chunk is searched where it lies; only the bytes around the border with the held-back tail
// are copied.
void MultipartUploadReader::scan(std::string_view chunk) {
  const size_t needle = needle_.size();
  if (!held_.empty()) {
    border_.assign(held_);
    // needle-1 bytes of the chunk are enough, because any needle starting inside held_ ends within
    // them. Example: with a 7-byte needle, 7 held bytes plus 6 give 13.
    border_.append(chunk.substr(0, needle - 1));
    size_t at = findNeedle(border_);
    // A needle starting at or after held_.size() lies wholly in the chunk, and the search below
    // finds it.
    if (at != std::string::npos && at < held_.size()) {
      emit(std::string_view(held_).substr(0, at));
      ended();
      return;
    }
  }
  size_t hit = findNeedle(chunk);
  if (hit != std::string_view::npos) {
    emit(held_);
    emit(chunk.substr(0, hit));
    ended();
    return;
  }
  if (chunk.size() >= needle) {
    emit(held_);
    emit(chunk.substr(0, chunk.size() - needle));
    // Example: boundary "XYZ" gives the 7-byte needle CR LF "--XYZ". A 100-byte chunk without it
    // emits held_ and 93 bytes, then holds back 7.
    held_.assign(chunk.substr(chunk.size() - needle));
    return;
  }
  // A short chunk is appended, and held_ is trimmed back to the needle's length.
  held_.append(chunk);
  if (held_.size() > needle) {
    emit(std::string_view(held_).substr(0, held_.size() - needle));
    held_.erase(0, held_.size() - needle);
  }
}

}  // namespace velk
