// Multipart uploads: byte-exact hand-over (curl -F and raw sockets), the delimiter across chunk
// borders, the file name rules, the notifications, and no temporary file left behind.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/http_fixture.h"
#include "platform/core/log.h"
#include "platform/core/strformat.h"

namespace velk::test {
namespace {

const char* const kMSIEWindows = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";

class HTTPUploadTest : public HTTPServerTest {
 protected:
  void SetUp() override {
    if (!haveProgram("curl")) GTEST_SKIP() << "curl is not installed";
    HTTPServerTest::SetUp();
  }

  std::string makeFile(const std::string& name, const std::string& bytes) {
    writeFile(files_dir / name, bytes);
    return files_dir / name;
  }

  // curl -F newfile=@path;filename=NAME; returns the HTTP status (0 when curl failed).
  int curlUpload(const std::string& path, const std::string& sent_name,
                 const std::vector<std::string>& extra = {}, const std::string& field = "newfile") {
    std::vector<std::string> argv = {"curl", "-s", "-S", "-o", "/dev/null", "-w", "%{http_code}",
                                     "-H", "Expect:", "--max-time", "120"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("-F");
    argv.push_back(field + "=@" + path + ";filename=" + sent_name + ";type=application/octet-stream");
    argv.push_back(strformat("http://127.0.0.1:%u/files", unsigned(server->port())));
    auto [rc, out] = runProgram(loop.loop(), argv);
    return rc == 0 ? std::atoi(out.c_str()) : 0;
  }

  TempDir files_dir;
};

// A client that announces "Expect: 100-continue" waits for the interim reply before it sends the
// body (curl waits a second without it); only a request whose body will be read gets one.
TEST_F(HTTPServerTest, ExpectContinueIsAnsweredBeforeTheBody) {
  const std::string full = multipartRequest(
      "/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"e.bin\"", "data"));
  const size_t body_at = full.find("\r\n\r\n") + 4;
  auto client = connect();
  ASSERT_TRUE(client->send(full.substr(0, body_at - 2) + "Expect: 100-continue\r\n\r\n"));
  EXPECT_EQ(client->readUntil("\r\n\r\n", 5000), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client->send(full.substr(body_at)));
  EXPECT_EQ(client->readReply().status, 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].bytes, "data");

  // Any letter case; the final reply follows the body as usual.
  auto other = connect();
  ASSERT_TRUE(other->send("POST /x HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 3\r\n\r\n"));
  EXPECT_EQ(other->readUntil("\r\n\r\n", 5000), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(other->send("abc"));
  EXPECT_EQ(other->readReply().status, 405);

  // No interim reply where no body will be read: none announced, or not HTTP/1.1.
  writeFile(docroot_dir / "index.html", "ok");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", "HTTP/1.1 200 OK"},
      {"POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed"},
      {"POST /x HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
       "HTTP/1.0 505 HTTP Version Not Supported"},
  };
  for (const auto& [request_bytes, status_line] : cases) {
    SCOPED_TRACE(request_bytes);
    EXPECT_EQ(request(request_bytes).status_line, status_line);
  }
}

TEST_F(HTTPUploadTest, SmallUploadIsHandedOverByteExactWithItsNotifications) {
  RecordingObserver observer;
  const std::string bytes = noise(1000, 1);
  ASSERT_EQ(curlUpload(makeFile("clip.mp4", bytes), "clip.mp4"), 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].name, "clip.mp4");
  ASSERT_TRUE(service.uploads[0].temporary_path);
  EXPECT_EQ(service.uploads[0].temporary_path->rfind(temp_dir.path() + "/", 0), 0u);
  EXPECT_TRUE(service.uploads[0].bytes == bytes);

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"UploadingProgress", "0.000000"},
      {"UploadingStarted", "clip.mp4"},
      {"UploadingProgress", "1.000000"},
      {"UploadingEnded", "stored"},
  };
  EXPECT_EQ(observer.events, expected);
}

// curl -T (a PUT under /files) is not answered, and not left waiting either: the connection
// closes once the head is read ("Empty reply from server"), and nothing is stored.
TEST_F(HTTPUploadTest, PutUnderFilesEndsWithoutAReply) {
  const std::string path = makeFile("put.bin", noise(100000, 4));
  auto [rc, out] = runProgram(loop.loop(), {"curl", "-s", "--max-time", "60", "-T", path,
                                            strformat("http://127.0.0.1:%u/files/put.bin",
                                                      unsigned(server->port()))});
  EXPECT_EQ(rc, 52) << out;
  EXPECT_TRUE(service.uploads.empty());
  EXPECT_TRUE(connectionsDrained());
}

TEST_F(HTTPUploadTest, HundredMegabyteUploadIsByteExact) {
  RecordingObserver observer;
  const std::string bytes = noise(100 * 1000 * 1000, 2);
  ASSERT_EQ(curlUpload(makeFile("big.bin", bytes), "big.bin"), 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].name, "big.bin");
  EXPECT_EQ(service.uploads[0].bytes.size(), bytes.size());
  EXPECT_TRUE(service.uploads[0].bytes == bytes);

  // Progress: 0 first, then one rising value per chunk of at most 8190 bytes, ending at 1; then
  // the end.
  ASSERT_GE(observer.events.size(), 3 + bytes.size() / 8190);
  EXPECT_EQ(observer.events.front(), std::make_pair(std::string("UploadingProgress"), std::string("0.000000")));
  EXPECT_EQ(observer.events.end()[-2], std::make_pair(std::string("UploadingProgress"), std::string("1.000000")));
  EXPECT_EQ(observer.events.back(), std::make_pair(std::string("UploadingEnded"), std::string("stored")));
  double last = 0;
  for (const auto& [name, value] : observer.events) {
    if (name != "UploadingProgress") continue;
    double fraction = std::atof(value.c_str());
    EXPECT_GE(fraction, last);
    last = fraction;
  }
}

TEST_F(HTTPUploadTest, DelimiterAcrossTheChunkBorderWithCurl) {
  // curl's body: "--" B CRLF, the disposition line, the type line, CRLF, data, CRLF "--" B "--" CRLF
  // with a 40-character boundary; the trace confirms the layout for every run.
  const size_t boundary_size = 40;
  const std::string disposition =
      "Content-Disposition: form-data; name=\"newfile\"; filename=\"d.bin\"\r\n";
  const std::string type_line = "Content-Type: application/octet-stream\r\n\r\n";
  const size_t preamble = 2 + boundary_size + 2 + disposition.size() + type_line.size();
  const size_t needle = 2 + 2 + boundary_size;
  const size_t tail = needle + 4;

  TempDir trace_dir;
  int run = 0;
  for (size_t border : {size_t(8190), size_t(2 * 8190)}) {
    for (size_t back : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(20), needle - 1, needle}) {
      SCOPED_TRACE(strformat("delimiter starts %zu bytes before body offset %zu", back, border));
      const size_t data_size = border - back - preamble;
      // Data ending in a prefix of the delimiter tempts a false match.
      std::string bytes = noise(data_size, 10 + run);
      bytes.replace(bytes.size() - 8, 8, "\r\n------");
      const std::string trace = trace_dir / strformat("trace%d", run++);
      service.uploads.clear();
      ASSERT_EQ(curlUpload(makeFile("d.bin", bytes), "d.bin", {"--trace-ascii", trace}), 302);
      EXPECT_NE(readFile(trace).find("Content-Length: " + std::to_string(preamble + data_size + tail)),
                std::string::npos)
          << "curl's body layout changed";
      ASSERT_EQ(service.uploads.size(), 1u);
      EXPECT_TRUE(service.uploads[0].bytes == bytes);
    }
  }
}

TEST_F(HTTPUploadTest, MSIENameRule) {
  struct Case {
    std::string user_agent, sent, expected;
  };
  const std::vector<Case> cases = {
      {kMSIEWindows, "C:\\Users\\me\\clip.mp4", "clip.mp4"},
      {kMSIEWindows, "\\\\server\\share\\clip.mp4", "clip.mp4"},
      {kMSIEWindows, "clip.mp4", "clip.mp4"},
      {kMSIEWindows, "1:\\x\\clip.mp4", "1:\\x\\clip.mp4"},
      {"Mozilla/4.0 (compatible; MSIE 6.0; Macintosh)", "C:\\x\\clip.mp4", "C:\\x\\clip.mp4"},
      {"curl", "C:\\x\\clip.mp4", "C:\\x\\clip.mp4"},
  };
  const std::string path = makeFile("f", "payload");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_agent + " / " + c.sent);
    service.uploads.clear();
    ASSERT_EQ(curlUpload(path, c.sent, {"-A", c.user_agent}), 302);
    ASSERT_EQ(service.uploads.size(), 1u);
    EXPECT_EQ(service.uploads[0].name, c.expected);
    EXPECT_EQ(service.uploads[0].bytes, "payload");
  }
}

TEST_F(HTTPUploadTest, OtherFieldNameIsStoredButHandedOverWithoutAName) {
  ASSERT_EQ(curlUpload(makeFile("f", "payload"), "f.mp4", {}, "other"), 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_FALSE(service.uploads[0].name);
  ASSERT_TRUE(service.uploads[0].temporary_path);
  EXPECT_EQ(service.uploads[0].bytes, "payload");
}

TEST_F(HTTPUploadTest, EscapedQuoteStaysInTheName) {
  // Browsers of the time sent a quote as \" inside the quoted name; the pair is kept as it is.
  RecordingObserver observer;
  const std::string body =
      multipartBody("XyZ", "form-data; name=\"newfile\"; filename=\"a\\\"b.mp4\"", "data");
  EXPECT_EQ(request(multipartRequest("/files", "XyZ", body)).status, 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].name, "a\\\"b.mp4");
  EXPECT_EQ(service.uploads[0].bytes, "data");
  ASSERT_GE(observer.events.size(), 2u);
  EXPECT_EQ(observer.events[1], std::make_pair(std::string("UploadingStarted"), std::string("a\\\"b.mp4")));

  // curl sends the same escape with --form-escape.
  service.uploads.clear();
  ASSERT_EQ(curlUpload(makeFile("q", "curl data"), "\"a\\\"b.mp4\"", {"--form-escape"}), 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].name, "a\\\"b.mp4");
  EXPECT_EQ(service.uploads[0].bytes, "curl data");
}

TEST_F(HTTPUploadTest, QuotedBoundaryAndPartBytesUpToTheFirstDelimiter) {
  const std::string body = "--b1\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"q.txt\"\r\n\r\n"
                           "line\r\n--b\r\n--b1x\r\n--b1--\r\nignored";
  const std::string head = "POST /files HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\"b1\"; x=y\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  EXPECT_EQ(request(head + body).status, 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].bytes, "line\r\n--b");
}

// Multipart bodies that cannot give a file are answered 400 and reach no callback; a type whose
// boundary is empty is no multipart body at all (a form with nothing in it: the redirect).
TEST_F(HTTPUploadTest, BodiesThatStoreNothing) {
  setLogEnabled(false);
  struct Case {
    std::string what, request;
    int status = 400;
  };
  const std::string data(100, 'd');
  const std::vector<Case> cases = {
      {"body not starting with the delimiter",
       multipartRequest("/files", "B", "garbage" + multipartBody("B", "form-data; name=\"newfile\"; filename=\"x\"", data))},
      {"part head without a file name",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"", data))},
      {"unquoted file name",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=x.mp4", data))},
      {"file name without its closing quote",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"x.mp4", data))},
      {"part head longer than the first chunk",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"x\"\r\nX-Pad: " + std::string(9000, 'p'), data))},
      {"empty boundary",
       "POST /files HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\r\nContent-Length: 10\r\n\r\n--\r\n\r\nabcd",
       302},
      {"quoted empty boundary",
       "POST /files HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\"\"\r\nContent-Length: 4\r\n\r\nabcd",
       302},
      {"truncated body without its closing delimiter",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"x\"", data, false))},
      {"name that leaves the folder",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"../x.mp4\"", data))},
      {"empty name",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"\"", data))},
      {"name that is ..",
       multipartRequest("/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"..\"", data))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.uploads.clear();
    auto client = connect();
    client->send(c.request);
    HTTPReply reply = client->readReply();
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 302) {
      ASSERT_EQ(service.uploads.size(), 1u);
      EXPECT_FALSE(service.uploads[0].name);
      EXPECT_FALSE(service.uploads[0].temporary_path);
    } else {
      EXPECT_TRUE(service.uploads.empty());
      EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_FALSE(reply.body.empty());
    }
    EXPECT_TRUE(client->closedWithin(2000));
    EXPECT_TRUE(temporaryFiles().empty());
  }
  setLogEnabled(true);
}

// The reply to an upload follows the file service's outcome: the redirect only when the file was
// stored or nothing was to be stored, else an error status with a short text, and the close.
TEST_F(HTTPServerTest, UploadReplyFollowsTheServiceOutcome) {
  struct Case {
    UploadOutcome outcome;
    const char* reason;
    int status;
    const char* text;
    const char* ended;  // as "UploadingEnded" tells it
  };
  const Case cases[] = {
      {UploadOutcome::Stored, "", 302, "redirected", "stored"},
      {UploadOutcome::NothingAsked, "", 302, "redirected", "not stored"},
      {UploadOutcome::NameTaken, "a file of that name exists", 409, "u.bin exists already", "name taken"},
      {UploadOutcome::BadName, "File name too long", 400, "u.bin can not be used as a file name: File name too long", "bad name"},
      {UploadOutcome::DiskFull, "No space left on device", 500, "u.bin could not be stored: No space left on device", "disk full"},
      {UploadOutcome::Failed, "Permission denied", 500, "u.bin could not be stored: Permission denied", "not stored"},
  };
  RecordingObserver observer;
  const std::string body = multipartBody("B", "form-data; name=\"newfile\"; filename=\"u.bin\"", "data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    service.outcome = {c.outcome, c.reason};
    auto client = connect();
    client->send(multipartRequest("/files", "B", body));
    HTTPReply reply = client->readReply();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.text), std::string::npos) << reply.body;
    if (c.status != 302) {
      EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_TRUE(client->closedWithin(2000));
    ASSERT_FALSE(observer.events.empty());
    EXPECT_EQ(observer.events.back(), std::make_pair(std::string("UploadingEnded"), std::string(c.ended)));
    EXPECT_EQ(std::count_if(observer.events.begin(), observer.events.end(),
                            [](const auto& e) { return e.first == "UploadingEnded"; }),
              &c - cases + 1);
  }
  EXPECT_EQ(service.uploads.size(), std::size(cases));
}

// An outcome that comes later (a copy across file systems) holds the reply back while other
// clients are served; one that comes after the connection went is dropped.
TEST_F(HTTPServerTest, UploadReplyWaitsForALateOutcome) {
  service.hold_outcomes = true;
  const std::string upload = multipartRequest(
      "/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"late.bin\"", "data"));
  auto client = connect();
  client->send(upload);
  ASSERT_TRUE(loop->runUntil([&] { return service.held.size() == 1; }, 5000));
  EXPECT_TRUE(client->silentFor(200));
  EXPECT_EQ(request("GET /files HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
  service.held[0]({UploadOutcome::NameTaken, "a file of that name exists"});
  EXPECT_EQ(client->readReply().status, 409);

  auto dropped = connect();
  dropped->send(upload);
  ASSERT_TRUE(loop->runUntil([&] { return service.held.size() == 2; }, 5000));
  server->stop();
  service.held[1]({UploadOutcome::Stored, {}});
  EXPECT_TRUE(dropped->closedWithin(2000));
}

// A body sent with a transfer coding (chunked, ...) has no length to read it by: it is refused
// before anything is stored, and the connection closes since its end is unknown. "identity"
// alone frames a request as without it: a GET is served and the connection goes on, an upload
// with a Content-Length is stored.
TEST_F(HTTPServerTest, TransferCodingsOtherThanIdentityAreRefusedWith411) {
  const std::string part = multipartBody("B", "form-data; name=\"newfile\"; filename=\"c.bin\"", "data");
  char size[16];
  std::snprintf(size, sizeof size, "%zx", part.size());
  const std::string chunked_body = std::string(size) + "\r\n" + part + "\r\n0\r\n\r\n";
  const std::string upload_head =
      "POST /files HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B\r\n";
  putHomeFile("f", "served");
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"GET, identity", "GET /files/f HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n", 200},
      {"GET, IDENTITY and blanks", "GET /files/f HTTP/1.1\r\nTransfer-Encoding:  IDENTITY , \r\n\r\n", 200},
      {"upload, chunked", upload_head + "Transfer-Encoding: chunked\r\n\r\n" + chunked_body, 411},
      {"upload, identity then chunked",
       upload_head + "Transfer-Encoding: identity, chunked\r\n\r\n" + chunked_body, 411},
      {"upload, chunked in a second header",
       upload_head + "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_body, 411},
      {"GET, gzip", "GET /files/f HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 411},
      {"GET, empty coding", "GET /files/f HTTP/1.1\r\nTransfer-Encoding: \r\n\r\n", 411},
      {"GET, identityx", "GET /files/f HTTP/1.1\r\nTransfer-Encoding: identityx\r\n\r\n", 411},
      // Last: the recording service keeps the file it was handed.
      {"upload, identity and a length",
       upload_head + "Transfer-Encoding: identity\r\nContent-Length: " + std::to_string(part.size()) +
           "\r\n\r\n" + part,
       302},
  };
  setLogEnabled(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.names = {"f"};
    service.uploads.clear();
    auto client = connect();
    client->send(c.request);
    HTTPReply reply = client->readReply();
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 411) {
      EXPECT_FALSE(reply.body.empty());
      EXPECT_TRUE(client->closedWithin(2000));
      EXPECT_TRUE(service.uploads.empty());
      EXPECT_TRUE(temporaryFiles().empty());
    } else if (c.status == 200) {
      EXPECT_EQ(reply.body, "served");
      // The connection serves on.
      client->send("GET /files/f HTTP/1.1\r\nHost: x\r\n\r\n");
      EXPECT_EQ(client->readReply().body, "served");
    } else {
      ASSERT_EQ(service.uploads.size(), 1u);
      EXPECT_EQ(service.uploads[0].bytes, "data");
    }
  }
  setLogEnabled(true);
}

// An upload file that cannot be made is a failure of the server's own.
TEST_F(HTTPServerTest, UploadFileThatCannotBeMadeGives500) {
  setLogEnabled(false);
  server->setTemporaryDirectory("/dev/null/uploads");
  HTTPReply reply = request(multipartRequest(
      "/files", "B", multipartBody("B", "form-data; name=\"newfile\"; filename=\"w.bin\"", "data")));
  setLogEnabled(true);
  EXPECT_EQ(reply.status, 500);
  EXPECT_TRUE(service.uploads.empty());
}

TEST_F(HTTPUploadTest, UploadsThatAreNotHandedOverLeaveNoTemporaryFile) {
  setLogEnabled(false);
  const std::string body = multipartBody("B", "form-data; name=\"newfile\"; filename=\"x\"", "data");
  // Outside /files: stored, then refused with 405.
  EXPECT_EQ(request(multipartRequest("/upload", "B", body)).status, 405);
  EXPECT_TRUE(temporaryFiles().empty());
  // Without a callback object: 503.
  server->setFileService(nullptr);
  EXPECT_EQ(request(multipartRequest("/files", "B", body)).status, 503);
  EXPECT_TRUE(temporaryFiles().empty());
  server->setFileService(&service);
  setLogEnabled(true);
}

TEST_F(HTTPUploadTest, AbandonedUploadDeletesItsTemporaryFile) {
  RecordingObserver observer;
  const std::string body = multipartBody("B", "form-data; name=\"newfile\"; filename=\"x.mp4\"",
                                         noise(100000, 3), false);
  auto client = connect();
  // Announce a megabyte, send a tenth of it, then go away.
  client->send(multipartRequest("/files", "B", body.substr(0, 50000), "test", 1000000));
  ASSERT_TRUE(loop->runUntil([&] { return temporaryFiles().size() == 1; }, 5000));
  client->close();
  EXPECT_TRUE(connectionsDrained());
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_TRUE(service.uploads.empty());
  ASSERT_GE(observer.events.size(), 2u);
  EXPECT_EQ(observer.events[1].first, "UploadingStarted");
  EXPECT_EQ(observer.events.back(), std::make_pair(std::string("UploadingEnded"), std::string("stopped")));

  // curl giving up a slow upload mid-body.
  const std::string path = makeFile("slow.bin", noise(2000000, 7));
  EXPECT_EQ(curlUpload(path, "slow.bin", {"--limit-rate", "200K", "--max-time", "1"}), 0);
  // Its part head had been read, so its temporary file existed.
  EXPECT_TRUE(connectionsDrained());
  EXPECT_EQ(observer.events.end()[-2].first, "UploadingProgress");
  EXPECT_EQ(observer.events.back(), std::make_pair(std::string("UploadingEnded"), std::string("stopped")));
  EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(),
                       std::make_pair(std::string("UploadingStarted"), std::string("slow.bin"))),
            1);
  EXPECT_TRUE(connectionsDrained());
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_TRUE(service.uploads.empty());
}

TEST_F(HTTPUploadTest, StoppingTheServerMidUploadDeletesTheTemporaryFile) {
  const std::string body = multipartBody("B", "form-data; name=\"newfile\"; filename=\"x.mp4\"",
                                         noise(20000, 4), false);
  auto client = connect();
  client->send(multipartRequest("/files", "B", body, "test", 1000000));
  ASSERT_TRUE(loop->runUntil([&] { return temporaryFiles().size() == 1; }, 5000));
  server->stop();
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_TRUE(service.uploads.empty());
}

TEST_F(HTTPUploadTest, InterleavedUploadsKeepTheirOwnFiles) {
  const std::string a = noise(30000, 5), b = noise(40000, 6);
  const std::string body_a = multipartBody("A", "form-data; name=\"newfile\"; filename=\"a\"", a);
  const std::string body_b = multipartBody("B", "form-data; name=\"newfile\"; filename=\"b\"", b);
  const std::string req_a = multipartRequest("/files", "A", body_a);
  const std::string req_b = multipartRequest("/files", "B", body_b);
  auto ca = connect();
  auto cb = connect();
  for (size_t at = 0; at < std::max(req_a.size(), req_b.size()); at += 5000) {
    if (at < req_a.size()) ca->send(req_a.substr(at, 5000));
    if (at < req_b.size()) cb->send(req_b.substr(at, 5000));
  }
  EXPECT_EQ(ca->readReply().status, 302);
  EXPECT_EQ(cb->readReply().status, 302);
  ASSERT_EQ(service.uploads.size(), 2u);
  for (const auto& upload : service.uploads) {
    ASSERT_TRUE(upload.name);
    EXPECT_TRUE(upload.bytes == (*upload.name == "a" ? a : b));
  }
  EXPECT_NE(service.uploads[0].temporary_path, service.uploads[1].temporary_path);
}

}  // namespace
}  // namespace velk::test
