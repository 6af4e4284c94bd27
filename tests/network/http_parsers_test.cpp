// The transfer server's parsers on their own: head lines, targets, ranges, escapes, part heads and
// the streaming delimiter search.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/byte_ranges.h"
#include "network/http_head.h"
#include "network/http_reply.h"
#include "network/multipart_upload.h"
#include "network/request_target.h"
#include "network/url_text.h"
#include "platform/core/log.h"

namespace velk {
namespace {

// Feeds the head in two pieces, splitting at every offset from 0 to the full size. The reader must
// reach the same result wherever a read boundary falls, including an empty first or second feed.
TEST(HTTPHeadReader, SameHeadWhateverTheSplit) {
  const std::string head =
      "POST /files/a HTTP/1.1\r\nHost: h\r\nContent-Type:  text/x \t\r\nX-Empty:\r\n\r\nBODY";
  for (size_t split = 0; split <= head.size(); ++split) {
    HTTPHeadReader reader;
    // When the split falls inside BODY, this first feed already completes at the blank line and
    // reports only the head's bytes as used.
    size_t used = reader.feed(head.data(), split);
    // The second feed resumes at `used`, not at `split`. After completion it must consume nothing,
    // so the sum is always the head's length. The 4 is the length of "BODY".
    used += reader.feed(head.data() + used, head.size() - used);
    ASSERT_EQ(reader.status(), HTTPHeadReader::Status::Complete) << split;
    EXPECT_EQ(used, head.size() - 4) << split;  // stops before the body
    EXPECT_EQ(reader.head().method, "POST");
    EXPECT_EQ(reader.head().target, "/files/a");
    // Host, Content-Type and X-Empty: a header with an empty value still counts as present.
    ASSERT_EQ(reader.head().headers.size(), 3u);
    // Lookup ignores the name's case. The value loses the spaces and tab around it, so "  text/x
    // \t" becomes "text/x".
    EXPECT_EQ(*reader.head().header("content-type"), "text/x");
    // An empty value is returned as an empty string rather than as absent, since the result is
    // dereferenced here.
    EXPECT_EQ(*reader.head().header("X-EMPTY"), "");
  }
}

// The limit is 8190 bytes per line, with the CR LF counted inside it.
TEST(HTTPHeadReader, LineLimitCountsTheCRLF) {
  auto statusFor = [](const std::string& bytes) {
    HTTPHeadReader reader;
    reader.feed(bytes.data(), bytes.size());
    return reader.status();
  };
  // "X: " (3) + 8185 'a' + CR LF (2) = 8190 bytes, exactly at the limit.
  const std::string at_limit = "GET / HTTP/1.1\r\nX: " + std::string(8190 - 5, 'a') + "\r\n\r\n";
  EXPECT_EQ(statusFor(at_limit), HTTPHeadReader::Status::Complete);
  // "X: " (3) + 8186 'a' + CR LF (2) = 8191 bytes, one over the limit.
  const std::string over = "GET / HTTP/1.1\r\nX: " + std::string(8190 - 4, 'a') + "\r\n\r\n";
  EXPECT_EQ(statusFor(over), HTTPHeadReader::Status::LineTooLong);
  // The CR as byte 8190 with its LF as byte 8191.
  const std::string cr_at_limit = std::string(8189, 'a') + "\r\n";
  // 8189 + 2 = 8191 bytes: the CR alone fitting is not enough. This also shows that the request
  // line is held to the same limit as header lines.
  EXPECT_EQ(statusFor(cr_at_limit), HTTPHeadReader::Status::LineTooLong);
}

TEST(RequestTarget, FilesArea) {
  struct Case {
    std::string target;
    bool under, list;
    std::optional<std::string> name;
  };
  // Per target: whether it lies under the files area, whether it asks for the list, and the
  // decoded file name. "/files" is matched case-insensitively and the query is dropped. A first
  // segment such as "files.txt" still counts. Only the segment after it names the file, and later
  // segments are ignored. A bad escape or a decoded name that the decoder refuses leaves the name
  // empty but the target still under the area. "%2F" decodes to a "/" inside the name. A doubled
  // leading slash is not under the area; a missing one is.
  const std::vector<Case> cases = {
      {"/files", true, true, std::nullopt},
      {"/FiLeS?q=1", true, true, std::nullopt},
      {"/files/", true, false, std::nullopt},
      {"/files.txt/x.mp4", true, false, "x.mp4"},
      {"/files.a.b/x/y", true, false, "x"},
      {"/files/a%20b.mp4?x=1", true, false, "a b.mp4"},
      {"/files/%E4%B8%AD.mp4", true, false, "\xE4\xB8\xAD.mp4"},
      {"/files/%zz", true, false, std::nullopt},
      {"/files/%", true, false, std::nullopt},
      {"/files/%C0%AF", true, false, std::nullopt},  // overlong "/"
      {"/files/a%2Fb", true, false, "a/b"},
      {"/filesx/a", false, false, std::nullopt},
      {"/x/files", false, false, std::nullopt},
      {"//files/a", false, false, std::nullopt},
      {"files/a", true, false, "a"},
      {"*", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    FilesTarget t = analyseFilesTarget(c.target);
    EXPECT_EQ(t.under_files, c.under);
    EXPECT_EQ(t.is_list, c.list);
    EXPECT_EQ(t.file_name, c.name);
  }
  // Absolute-form targets lose their scheme (matched case-insensitively) and authority. An empty
  // path becomes "/", a query right after the host keeps its "?", and origin-form text passes
  // through unchanged.
  EXPECT_EQ(originFormTarget("http://h:1/files/a?b"), "/files/a?b");
  EXPECT_EQ(originFormTarget("HTTPS://h"), "/");
  EXPECT_EQ(originFormTarget("http://h?x"), "/?x");
  EXPECT_EQ(originFormTarget("/plain"), "/plain");
}

// Dot segments are resolved against the root. The query is not split off, so its slashes count as
// segments: "/x?y=/a/../b" yields "/srv/docroot/x?y=/b". A result outside the root is refused by
// whole segments, not by text prefix. "/../docroot" resolves back to the root itself and is kept,
// while "/../docroot2/x" shares the text prefix and is still refused. Escapes are not decoded, so
// "%2e%2e" stays a literal name. A target ending in "/" gets "index.html".
TEST(RequestTarget, DocumentRootMapping) {
  struct Case {
    std::string target;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"/", "/srv/docroot/index.html"},
      {"//", "/srv/docroot/index.html"},
      {"/a/", "/srv/docroot/a/index.html"},
      {"/a/./b/../c.js", "/srv/docroot/a/c.js"},
      {"/x?y=/a/../b", "/srv/docroot/x?y=/b"},  // the query is part of the path
      {"/x?y=/../..", std::nullopt},
      {"/..", std::nullopt},
      {"/../docroot2/x", std::nullopt},
      {"/../docroot", "/srv/docroot"},
      {"/a/../../etc/passwd", std::nullopt},
      {"/%2e%2e/x", "/srv/docroot/%2e%2e/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(mapIntoDocumentRoot(c.target, "/srv/docroot/"), c.path);
  }
  // An empty root maps nothing.
  EXPECT_EQ(mapIntoDocumentRoot("/x", ""), std::nullopt);
  // With "/" as the root there is nothing above it, so "/../etc" resolves to "/etc", which lies
  // inside.
  EXPECT_EQ(mapIntoDocumentRoot("/../etc", "/"), "/etc");
}

TEST(ByteRanges, OverlapAndAdjacency) {
  // Ranges keep the request's order and inclusive ends. Touching ranges (9 then 10) are accepted.
  EXPECT_EQ(parseByteRanges("bytes=0-9,10-19", 100),
            (std::vector<ByteRange>{{0, 9}, {10, 19}}));
  // These two share byte 10, so the whole header is refused, not just the second range.
  EXPECT_EQ(parseByteRanges("bytes=10-19,0-10", 100), std::nullopt);
  // The suffix "-10" on 100 bytes is 90-99, and the bare "95" is the single byte 95, which falls
  // inside it.
  EXPECT_EQ(parseByteRanges("bytes=-10,95", 100), std::nullopt);
  // Spaces around items are skipped, and a bare number stands for one byte.
  EXPECT_EQ(parseByteRanges("bytes= 1 , 3 ", 100), (std::vector<ByteRange>{{1, 1}, {3, 3}}));
  // Nothing of an empty resource can be addressed, not even from 0.
  EXPECT_EQ(parseByteRanges("bytes=0-", 0), std::nullopt);
  // A start beyond the last byte is refused, while an end beyond it (next line) is clipped to 99.
  EXPECT_EQ(parseByteRanges("bytes=18446744073709551615-", 100), std::nullopt);
  EXPECT_EQ(parseByteRanges("bytes=0-18446744073709551615", 100),
            (std::vector<ByteRange>{{0, 99}}));
  EXPECT_EQ(parseByteRanges("bytes=0--1", 100), std::nullopt);
}

TEST(HTTPReply, ListTextAndDate) {
  // The list is written with single quotes. Only a single quote in a name is escaped with a
  // backslash; double quotes and backslashes pass through unchanged. Ids count from 0 in the given
  // order.
  EXPECT_EQ(fileListText({}), "[]");
  EXPECT_EQ(fileListText({"it's.mp4"}), "[{'name':'it\\'s.mp4', 'id':0}]");
  EXPECT_EQ(fileListText({"a", "\"b\\"}), "[{'name':'a', 'id':0},{'name':'\"b\\', 'id':1}]");
  EXPECT_EQ(httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(httpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  // Two UUID texts must differ.
  EXPECT_NE(newUUIDText(), newUUIDText());
}

TEST(Multipart, Boundary) {
  struct Case {
    std::string type;
    std::optional<std::string> boundary;
  };
  // The media type is matched case-insensitively, and only multipart/form-data yields a boundary.
  // A quoted value may hold a space, and an unquoted one ends at ";" or ",". An empty value,
  // quoted or not, yields nothing.
  const std::vector<Case> cases = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"MULTIPART/Form-Data; boundary=\"a b\"; x", "a b"},
      {"multipart/form-data; boundary=abc;charset=x", "abc"},
      {"multipart/form-data; boundary=abc,def", "abc"},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"\"", std::nullopt},
      {"multipart/form-data; boundary=;", std::nullopt},
      {"multipart/form-data", std::nullopt},
      {"text/plain; boundary=abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(multipartBoundary(c.type), c.boundary) << c.type;
}

TEST(Multipart, PartHead) {
  const std::string msie = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)";
  struct Case {
    std::string head, user_agent;
    std::optional<std::string> file, field;
  };
  // Head lines are split at CR LF and their names are matched case-insensitively. `name` may be
  // unquoted, but an unquoted `filename` is dropped. Backslash escapes are honoured when finding a
  // quoted value's end, yet kept in the value. With the agent markers present, a backslash path is
  // cut after its last backslash. "MSIE Windows " does not count, because the markers may not
  // share the space, while "MSIE  Windows " does. A path ending in a backslash leaves no file
  // name.
  const std::vector<Case> cases = {
      {"Content-Disposition: form-data; name=\"newfile\"; filename=\"a.mp4\"", "", "a.mp4", "newfile"},
      {"content-type: x\r\nCONTENT-DISPOSITION: form-data; name=newfile; filename=\"a\"", "", "a", "newfile"},
      {"Content-Disposition: form-data; name=\"f\"; filename=\"a\\\"b\\\\\"", "", "a\\\"b\\\\", "f"},
      {"Content-Disposition: form-data; name=\"f\"; filename=\"C:\\d\\a.mp4\"", msie, "a.mp4", "f"},
      {"Content-Disposition: form-data; name=\"f\"; filename=\"C:\\d\\a.mp4\"", "MSIE Windows ", "C:\\d\\a.mp4", "f"},
      {"Content-Disposition: form-data; name=\"f\"; filename=\"C:\\d\\a.mp4\"", "MSIE  Windows ", "a.mp4", "f"},
      {"Content-Disposition: form-data; name=\"f\"; filename=\"\\\\h\\s\\b\"", msie, "b", "f"},
      {"Content-Disposition: form-data; name=\"f\"; filename=\"C:\\\"", msie, std::nullopt, "f"},
      {"Content-Disposition: form-data; name=\"f\"", "", std::nullopt, "f"},
      {"Content-Disposition: form-data; filename=\"x\"", "", "x", std::nullopt},
      {"Content-Disposition: form-data; filename=x; name=\"n\"", "", std::nullopt, "n"},
      {"Content-Type: text/plain", "", std::nullopt, std::nullopt},
      {"", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    PartHead head = parsePartHead(c.head, c.user_agent);
    EXPECT_EQ(head.file_name, c.file);
    EXPECT_EQ(head.field_name, c.field);
  }
}

// Collects what the reader hands over.
struct CollectingSink : MultipartUploadReader::Sink {
  // The head of the most recent part; `partStarted` returns true for every part.
  std::optional<PartHead> head;
  // Every data byte handed over, appended in arrival order.
  std::string data;
  bool ended = false;
  bool partStarted(const PartHead& h) override {
    head = h;
    return true;
  }
  void partData(const char* d, size_t n) override { data.append(d, n); }
  void partEnded() override { ended = true; }
};

// The 16-byte delimiter (CR LF, "--" and the 12-byte boundary) is moved across chunk borders at
// 8190 and 16380. It runs from starting exactly at the border (back 0), to ending exactly at it
// (back 16), to ending one byte before it (back 17).
TEST(Multipart, DelimiterFoundAcrossEveryChunkBorder) {
  const std::string boundary = "----b0undary";
  const std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"f\"\r\n\r\n";
  const size_t needle = 2 + 2 + boundary.size();
  const size_t chunk = 8190;
  for (size_t border : {chunk, 2 * chunk}) {
    // The delimiter (CR LF "--" boundary) starts anywhere from fully before to fully after the
    // border.
    for (size_t back = 0; back <= needle + 1; ++back) {
      // The data is sized so that the delimiter starts `back` bytes before `border`. With border
      // 8190 and back 0, it is 8190 minus the head's length.
      std::string data(border - back - head.size(), 'x');
      // Letters cycling through 23 values contain no CR, LF or '-', so the only delimiter
      // candidates are the ones placed below.
      for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 23);
      // "\r\n----" matches the first 6 of the delimiter's 16 bytes. The search must drop that
      // partial match and still find the real delimiter that starts right after it.
      data.replace(data.size() - 6, 6, "\r\n----");  // a near miss just before the real one
      const std::string body = head + data + "\r\n--" + boundary + "--\r\n";
      CollectingSink sink;
      MultipartUploadReader reader(boundary, "", &sink);
      // Chunks of 8190 bytes each, with the last one shorter.
      for (size_t at = 0; at < body.size(); at += chunk)
        reader.feedChunk(body.data() + at, std::min(chunk, body.size() - at));
      SCOPED_TRACE(back);
      EXPECT_TRUE(sink.ended);
      EXPECT_EQ(reader.state(), MultipartUploadReader::State::Done);
      // Compared inside EXPECT_TRUE so that a failure does not print both multi-kilobyte strings.
      EXPECT_TRUE(sink.data == data);
    }
  }
}

TEST(Multipart, SmallChunksAndNoDelimiter) {
  // The data holds partial delimiters ("\r\n-", "\r\n--" followed by CR). Fed one byte at a time,
  // these must be held back across calls and released once they fail. The part ends at "\r\n--B",
  // even though "x" follows rather than "--".
  const std::string body = "--B\r\nContent-Disposition: form-data; name=\"n\"; filename=\"f\"\r\n\r\n"
                           "0123456789\r\n-\r\n--\r\n--Bx";
  CollectingSink sink;
  MultipartUploadReader reader("B", "", &sink);
  // The first chunk carries the head; the rest arrives byte by byte.
  size_t first = body.find("\r\n\r\n") + 4;
  // `first` is the offset just past the blank line that ends the part head.
  reader.feedChunk(body.data(), first);
  for (size_t i = first; i < body.size(); ++i) reader.feedChunk(body.data() + i, 1);
  EXPECT_EQ(sink.data, "0123456789\r\n-\r\n--");
  EXPECT_TRUE(sink.ended);

  CollectingSink open_sink;
  MultipartUploadReader open_reader("B", "", &open_sink);
  // 20000 bytes with no delimiter at all. The first feed of 8190 bytes carries the head and the
  // start of the data.
  const std::string unterminated = body.substr(0, first) + std::string(20000, 'z');
  open_reader.feedChunk(unterminated.data(), 8190);
  open_reader.feedChunk(unterminated.data() + 8190, unterminated.size() - 8190);
  EXPECT_FALSE(open_sink.ended);
  // Without a delimiter the part stays open rather than ending when the input runs out.
  EXPECT_EQ(open_reader.state(), MultipartUploadReader::State::InPart);
}

}  // namespace
}  // namespace velk
