// The transfer server's routing, replies, head limits and traversal refusals, over raw sockets.
#include <string>
#include <vector>

#include <net/if.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "network/builtin_docroot.h"
#include "network/host_name.h"
#include "network/http_fixture.h"
#include "platform/core/log.h"
#include "platform/net/recording_backend.h"

namespace velk::test {
namespace {

// `extra` must end each of its header lines with CR LF; the final CR LF closes the head.
std::string get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

std::string post(const std::string& target, const std::string& body,
                 const std::string& type = "application/x-www-form-urlencoded") {
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string thousandBytes() {
  // Byte i is 'A' + i % 26, so each range's bytes can be told apart: bytes 0-1 are "AB", and byte
  // 900 is 'Q'.
  std::string bytes(1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('A' + i % 26);
  return bytes;
}

TEST_F(HTTPServerTest, FileAreaRoutes) {
  putHomeFile("x.mp4", "xx-bytes");
  putHomeFile("a b.mp4", "a-b-bytes");
  putHomeFile("empty.mp4", "");
  std::filesystem::create_directory(home_dir / "folder");
  ASSERT_EQ(::mkfifo((home_dir / "pipe").c_str(), 0600), 0);  // opening it must not block
  // The list reply shows only these names, not the folder's contents: "a b.mp4" exists but is not
  // listed.
  service.names = {"x.mp4"};

  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  // The list is reached by "/files" in any case, with a query, or in absolute form. A file is
  // reached through a "files." first segment, with trailing segments ignored, or through an
  // escaped name. Empty files, folders, FIFOs, missing names and names with bad escapes all give
  // 404 with no body.
  const std::vector<Case> cases = {
      {"/FILES", 200, "[{'name':'x.mp4', 'id':0}]"},
      {"/files?x=1", 200, "[{'name':'x.mp4', 'id':0}]"},
      {"http://host:8080/files", 200, "[{'name':'x.mp4', 'id':0}]"},
      {"/files.txt/x.mp4", 200, "xx-bytes"},
      {"/Files/x.mp4/ignored/segments", 200, "xx-bytes"},
      {"/files/a%20b.mp4", 200, "a-b-bytes"},
      {"/files/empty.mp4", 404, ""},
      {"/files/missing.mp4", 404, ""},
      {"/files/folder", 404, ""},
      {"/files/pipe", 404, ""},
      {"/files.json", 404, ""},
      {"/files/", 404, ""},
      {"/files/%zz", 404, ""},
      {"/files/%4", 404, ""},
      {"/files/%ff%fe", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HTTPReply reply = request(get(c.target));
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST_F(HTTPServerTest, ListReplyHasItsHeadersAndClosesTheConnection) {
  // The list reply closes the connection even though the request did not ask for that.
  service.names = {"it's.mp4", "b\"c.mkv"};
  auto client = connect();
  client->send(get("/files"));
  HTTPReply reply = client->readReply();
  EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.body, "[{'name':'it\\'s.mp4', 'id':0},{'name':'b\"c.mkv', 'id':1}]");
  EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.header("Cache-Control"), "private, max-age=0, must-revalidate");
  EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
  EXPECT_TRUE(reply.hasHeader("Date"));
  EXPECT_TRUE(client->closedWithin(2000));

  service.names.clear();
  // An empty name list gives "[]".
  EXPECT_EQ(request(get("/files")).body, "[]");
}

TEST_F(HTTPServerTest, FileReplyKeepsTheConnectionAndCarriesNoContentType) {
  putHomeFile("x.mp4", "0123456789");
  auto client = connect();
  // A second round on the same socket shows that the file reply left the connection open.
  for (int round = 0; round < 2; ++round) {
    client->send(get("/files/x.mp4"));
    HTTPReply reply = client->readReply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, "0123456789");
    EXPECT_EQ(reply.header("Content-Length"), "10");
    EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
    EXPECT_TRUE(reply.hasHeader("Date"));
    EXPECT_FALSE(reply.hasHeader("Content-Type"));
  }
}

TEST_F(HTTPServerTest, DateHeaderHasTheFixedForm) {
  putHomeFile("x.mp4", "1");
  std::string date = request(get("/files/x.mp4")).header("Date");
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  ASSERT_EQ(date.size(), 29u) << date;
  EXPECT_EQ(date.substr(3, 2), ", ");
  EXPECT_EQ(date.substr(25), " GMT");
}

TEST_F(HTTPServerTest, DocumentRootServesGetAndHead) {
  writeFile(docroot_dir / "index.html", "<html>page</html>");
  writeFile(docroot_dir / "sub/index.html", "sub page");
  writeFile(docroot_dir / "a%20b.html", "escaped name kept");

  // "///" collapses to the root's index. A name with "%20" is looked up literally, with no
  // decoding.
  EXPECT_EQ(request(get("/")).body, "<html>page</html>");
  EXPECT_EQ(request(get("///")).body, "<html>page</html>");
  EXPECT_EQ(request(get("/sub/")).body, "sub page");
  EXPECT_EQ(request(get("/a%20b.html")).body, "escaped name kept");
  EXPECT_EQ(request(get("/index.html?v=1")).status, 404);  // the query is part of the name
  // A folder named without its trailing "/" gets 404, not a redirect.
  EXPECT_EQ(request(get("/sub")).status, 404);              // a folder without "/"

  auto client = connect();
  client->send("HEAD /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
  // `true` reads the head only; 17 is the length of "<html>page</html>".
  HTTPReply head = client->readReply(true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "17");
  // No body followed: the next reply on the socket is the next request's.
  client->send(get("/sub/"));
  EXPECT_EQ(client->readReply().body, "sub page");
}

TEST_F(HTTPServerTest, OtherMethodsGet405OrNoReplyUnderFiles) {
  // Outside /files, methods other than GET and HEAD get 405, even a DELETE without a Host header.
  EXPECT_EQ(request("PUT /x HTTP/1.1\r\nHost: x\r\n\r\n").status, 405);
  EXPECT_EQ(request(post("/x", "a=b")).status, 405);
  EXPECT_EQ(request("DELETE /index.html HTTP/1.1\r\n\r\n").status, 405);

  // Any other method under /files: no reply, and the connection is closed once the head is read,
  // its body (announced, partly sent) not waited for.
  for (const char* head : {"PUT /files/x HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc",
                           "DELETE /files/x HTTP/1.1\r\nHost: x\r\n\r\n"}) {
    // Nothing arrives within 5 seconds, yet the socket closes at once.
    SCOPED_TRACE(head);
    auto client = connect();
    client->send(head);
    EXPECT_EQ(client->readUntil("\r\n", 5000), "");
    EXPECT_TRUE(client->closedWithin(100));  // closed, not merely silent
    client->close();
    // After the client closes, the server holds no connection for it.
    EXPECT_TRUE(connectionsDrained());
  }
}

// A request that asks "Connection: close" gets its reply, then the close, whatever the reply;
// without it the connection serves the next request.
TEST_F(HTTPServerTest, ConnectionCloseIsHonoured) {
  // "close" is found as a token: case-insensitively, inside a comma list and with spaces around
  // it. It closes the connection for 200 and 404 replies alike.
  putHomeFile("x.mp4", "0123456789");
  writeFile(docroot_dir / "index.html", "<html>page</html>");
  struct Case {
    std::string target, connection;
    int status;
  };
  const Case cases[] = {
      {"/files/x.mp4", "close", 200},
      {"/files/missing.mp4", "close", 404},
      {"/", "close", 200},
      {"/files/x.mp4", "Keep-Alive, CLOSE", 200},
      {"/nothing.html", " close ", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " / " + c.connection);
    auto client = connect();
    client->send("GET " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: " + c.connection + "\r\n\r\n");
    HTTPReply reply = client->readReply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_TRUE(client->closedWithin(2000));
  }
  auto client = connect();
  client->send("GET /files/x.mp4 HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(client->readReply().body, "0123456789");
  // With "keep-alive" the server stays silent and open, and the next request is served.
  EXPECT_TRUE(client->silentFor(300));
  client->send(get("/files/x.mp4"));
  EXPECT_EQ(client->readReply().body, "0123456789");
}

// HEAD under /files gets the head its GET would get and no body: a file's head keeps the
// connection, the list's closes it as the list does.
TEST_F(HTTPServerTest, HeadUnderFilesGetsTheHeadOfItsGet) {
  // Every HEAD here shares one connection; only the list's HEAD at the end closes it.
  putHomeFile("f.bin", thousandBytes());
  service.names = {"f.bin"};
  struct Case {
    std::string target, extra;
    int status;
    std::string length, content_range;
  };
  // A suffix range "-100" becomes 900-999. An unsatisfiable "1000-" falls back to a whole 200
  // reply, not an error. Refused targets carry a Content-Length of "0". `header` returns "" when
  // Content-Range is absent.
  const std::vector<Case> cases = {
      {"/files/f.bin", "", 200, "1000", ""},
      {"/files/f.bin", "Range: bytes=0-99\r\n", 206, "100", "bytes 0-99/1000"},
      {"/files/f.bin", "Range: bytes=-100\r\n", 206, "100", "bytes 900-999/1000"},
      {"/files/f.bin", "Range: bytes=1000-\r\n", 200, "1000", ""},
      {"/files/missing.bin", "", 404, "0", ""},
      {"/files/", "", 404, "0", ""},
  };
  auto client = connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.extra);
    ASSERT_TRUE(client->send("HEAD " + c.target + " HTTP/1.1\r\nHost: x\r\n" + c.extra + "\r\n"));
    HTTPReply head = client->readReply(true);
    ASSERT_TRUE(head.complete);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.header("Content-Length"), c.length);
    EXPECT_EQ(head.header("Content-Range"), c.content_range);
    EXPECT_EQ(head.header("Accept-Ranges"), "bytes");
  }
  // No body followed any of them: the next reply on the socket is the next request's.
  client->send(get("/files/f.bin", "Range: bytes=0-1\r\n"));
  // A body left behind by any HEAD would have been read here instead of "AB".
  EXPECT_EQ(client->readReply().body, "AB");

  // Several ranges: the multipart head with the length of the body the GET sends.
  const std::string ranges = "Range: bytes=500-509,0-9\r\n";
  // The GET and the HEAD get different boundaries, but each is 36 characters, so the lengths must
  // match.
  const HTTPReply whole = request(get("/files/f.bin", ranges));
  client->send("HEAD /files/f.bin HTTP/1.1\r\nHost: x\r\n" + ranges + "\r\n");
  HTTPReply head = client->readReply(true);
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.header("Content-Type").rfind("multipart/byteranges; boundary=", 0), 0u);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(whole.body.size()));

  // The list's head, then the close.
  client->send("HEAD /files HTTP/1.1\r\nHost: x\r\n\r\n");
  // The list's HEAD has the same length as the list the GET returns, and then the connection
  // closes.
  head = client->readReply(true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(request(get("/files")).body.size()));
  EXPECT_EQ(head.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(client->closedWithin(2000));
}

TEST_F(HTTPServerTest, DeleteAndUploadFormsRedirect) {
  // `_method=DELETE` matches whatever the value's case. The name comes from the path.
  HTTPReply reply = request(post("/files/a.mp4", "_method=DELETE"));
  EXPECT_EQ(reply.status_line, "HTTP/1.1 302 Found");
  EXPECT_EQ(reply.header("Location"), "/");
  EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.body, "<html><body>You are being <a href=\"/\">redirected</a>.</body></html>");
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
  EXPECT_EQ(service.deleted, std::vector<std::string>{"a.mp4"});

  // A form without _method=delete is an upload hand-over with nothing in it.
  EXPECT_EQ(request(post("/files", "x=1&misformat&a=b=c")).status, 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_FALSE(service.uploads[0].name);
  EXPECT_FALSE(service.uploads[0].temporary_path);

  // The delete form without a name takes no action.
  EXPECT_EQ(request(post("/files", "_method=delete")).status, 302);
  EXPECT_EQ(service.deleted.size(), 1u);
  EXPECT_EQ(service.uploads.size(), 1u);
}

TEST_F(HTTPServerTest, TemporaryPathSentByTheClientIsNeverHandedOver) {
  // Only the file an upload itself wrote may reach the callback as "tmpfilename"; a path the
  // client names would have the callback object move any file of the host into the folder.
  const std::string victim = putHomeFile("record", "keep me");
  // The file name is placed in a part named tmpfilename, next to the two URL-encoded orders below.
  const std::string part_named_tmpfilename =
      "--B\r\nContent-Disposition: form-data; name=\"tmpfilename\"; filename=\"" + victim +
      "\"\r\n\r\ndata\r\n--B--\r\n";
  const std::vector<std::string> requests = {
      post("/files", "newfile=x.mp4&tmpfilename=" + victim),
      post("/files", "tmpfilename=" + victim + "&newfile=x.mp4"),
      post("/files", part_named_tmpfilename, "multipart/form-data; boundary=B"),
  };
  setLogEnabled(false);
  for (const std::string& r : requests) {
    SCOPED_TRACE(r);
    service.uploads.clear();
    EXPECT_EQ(request(r).status, 302);
    ASSERT_EQ(service.uploads.size(), 1u);
    // A hand-over may carry a temporary path, but only one inside the test's temp folder and never
    // the named file.
    if (service.uploads[0].temporary_path) {
      EXPECT_NE(*service.uploads[0].temporary_path, victim);
      EXPECT_EQ(service.uploads[0].temporary_path->rfind(temp_dir.path() + "/", 0), 0u);
    }
  }
  setLogEnabled(true);
  // The named file still holds its bytes after all three requests.
  EXPECT_EQ(readFile(victim), "keep me");
}

TEST_F(HTTPServerTest, NoCallbackObjectGives503AndKeepsTheConnection) {
  // Without a callback object, both the list and the delete form get 503 with an empty body. The
  // second request on the same socket shows that the connection stays open.
  server->setFileService(nullptr);
  auto client = connect();
  client->send(get("/files"));
  HTTPReply reply = client->readReply();
  EXPECT_EQ(reply.status_line, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(reply.header("Content-Length"), "0");
  client->send(post("/files/a", "_method=delete"));
  EXPECT_EQ(client->readReply().status, 503);
}

TEST_F(HTTPServerTest, TraversalNamesNeverReachTheCallbacks) {
  // Dot names, encoded slashes and NUL bytes, plain or percent-encoded. GET refuses each with 404.
  // The delete form still redirects with 302 but deletes nothing.
  for (std::string name : {"..", "%2E%2E", ".", "..%2Foutside.mp4", "%2E%2E%2Foutside.mp4",
                           "a%2Fb", "%00", "x%00y", "%2F", "%2Fetc%2Fpasswd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(request(get("/files/" + name)).status, 404);
    EXPECT_EQ(request(post("/files/" + name, "_method=delete")).status, 302);
  }
  // No callback was ever asked about any of these names.
  EXPECT_TRUE(service.path_requests.empty());
  EXPECT_TRUE(service.deleted.empty());
  EXPECT_TRUE(service.uploads.empty());
}

TEST_F(HTTPServerTest, DocumentRootRefusesPathsOutsideIt) {
  TempDir parent;
  writeFile(parent / "docroot/index.html", "inside");
  writeFile(parent / "docroot2/x.html", "sibling");
  writeFile(parent / "secret.txt", "secret");
  // docroot2 shares the root's name as a text prefix, and secret.txt sits one level above the
  // root.
  server->setDocumentRoot(parent / "docroot");

  EXPECT_EQ(request(get("/index.html")).body, "inside");
  EXPECT_EQ(request(get("/a/../index.html")).body, "inside");
  for (std::string target : {"/../secret.txt", "/../docroot2/x.html", "/..", "/../",
                             "/a/../../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt"}) {
    SCOPED_TRACE(target);
    HTTPReply reply = request(get(target));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "");
  }
}

TEST_F(HTTPServerTest, RangesOnAThousandByteFile) {
  const std::string bytes = thousandBytes();
  putHomeFile("f.bin", bytes);
  struct Case {
    std::string range;
    int status;
    uint64_t first, last;
  };
  // One satisfiable range gives 206 with Content-Range. The unit and spaces are matched loosely
  // ("BYTES = 5" is byte 5). An end is clipped: 900-5000 becomes 900-999. Anything the parser
  // refuses (overlap, a reversed range, "-0", a suffix longer than the file, huge numbers, a
  // trailing comma, another unit) gives the whole file as 200, never an error status.
  const std::vector<Case> cases = {
      {"bytes=0-99", 206, 0, 99},
      {"bytes=-100", 206, 900, 999},
      {"bytes=900-5000", 206, 900, 999},
      {"bytes=900-", 206, 900, 999},
      {"BYTES = 5", 206, 5, 5},
      {"bytes=999-999", 206, 999, 999},
      {"bytes=1000-", 200, 0, 999},
      {"bytes=0-9,5-20", 200, 0, 999},
      {"bytes=10-5", 200, 0, 999},
      {"bytes=-1001", 200, 0, 999},
      {"bytes=-0", 200, 0, 999},
      {"bytes=99999999999999999999999-", 200, 0, 999},
      {"bytes=0-99999999999999999999999", 200, 0, 999},
      {"bytes=", 200, 0, 999},
      {"bytes=0-1,", 200, 0, 999},
      {"items=0-1", 200, 0, 999},
      {"garbage", 200, 0, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    HTTPReply reply = request(get("/files/f.bin", "Range: " + c.range + "\r\n"));
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, c.status);
    // For the 200 rows, first 0 and last 999 give all 1000 bytes.
    EXPECT_EQ(reply.body, bytes.substr(c.first, c.last - c.first + 1));
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.last - c.first + 1));
    if (c.status == 206)
      EXPECT_EQ(reply.header("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                   std::to_string(c.last) + "/1000");
    else
      EXPECT_FALSE(reply.hasHeader("Content-Range"));
  }
}

TEST_F(HTTPServerTest, SeveralRangesGiveAMultipartBody) {
  const std::string bytes = thousandBytes();
  putHomeFile("f.bin", bytes);
  auto client = connect();
  // The parts come out in the request's order, not sorted. "-5" becomes 995-999.
  client->send(get("/files/f.bin", "Range: bytes=500-509,0-9,-5\r\n"));
  HTTPReply reply = client->readReply();
  ASSERT_EQ(reply.status, 206);
  const std::string type = reply.header("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(type.substr(0, prefix.size()), prefix);
  const std::string b = type.substr(prefix.size());
  EXPECT_EQ(b.size(), 36u);  // a UUID text
  // Each part is CR LF, "--" with the boundary, its Content-Range line and a blank line, then its
  // bytes. The body ends with "--" and the boundary followed by "--". The parts carry no
  // Content-Type.
  const std::string expected = "\r\n--" + b + "\r\nContent-Range: bytes 500-509/1000\r\n\r\n" +
                               bytes.substr(500, 10) + "\r\n--" + b +
                               "\r\nContent-Range: bytes 0-9/1000\r\n\r\n" + bytes.substr(0, 10) +
                               "\r\n--" + b + "\r\nContent-Range: bytes 995-999/1000\r\n\r\n" +
                               bytes.substr(995, 5) + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(reply.body, expected);
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(expected.size()));

  // Each reply gets a new boundary; the connection carries on.
  client->send(get("/files/f.bin", "Range: bytes=0-0,2-2\r\n"));
  HTTPReply second = client->readReply();
  EXPECT_EQ(second.status, 206);
  // A new boundary on the same connection, whose reply still arrives after the multipart one.
  EXPECT_NE(second.header("Content-Type"), type);
}

TEST_F(HTTPServerTest, HeadLineLimit) {
  writeFile(docroot_dir / "index.html", "ok");
  // A header line of exactly 8190 bytes with its CR LF passes; one byte more drops the connection.
  const std::string name = "X-Pad: ";
  // "X-Pad: " (7) + 8181 'a' + CR LF (2) = 8190 bytes.
  std::string line_8190 = name + std::string(8190 - name.size() - 2, 'a') + "\r\n";
  ASSERT_EQ(line_8190.size(), 8190u);
  EXPECT_EQ(request("GET / HTTP/1.1\r\n" + line_8190 + "\r\n").status, 200);

  // 7 + 8182 + 2 = 8191 bytes, one over the limit.
  std::string line_8191 = name + std::string(8191 - name.size() - 2, 'a') + "\r\n";
  auto client = connect();
  client->send("GET / HTTP/1.1\r\n" + line_8191 + "\r\n");
  // `false` reads a full reply, waiting up to 3 seconds.
  HTTPReply reply = client->readReply(false, 3000);
  EXPECT_FALSE(reply.complete);  // dropped without a reply
  EXPECT_TRUE(connectionsDrained());

  // The same for a request line without any CR LF.
  auto endless = connect();
  // 9000 bytes with no line end pass the limit before any CR LF arrives, and the connection
  // closes.
  endless->send(std::string(9000, 'G'));
  EXPECT_TRUE(endless->closedWithin(3000));
}

TEST_F(HTTPServerTest, HeadLineCountLimit) {
  writeFile(docroot_dir / "index.html", "ok");
  // Builds `lines` head lines, counting the request line but not the blank line that ends the
  // head.
  auto head_of = [](int lines) {
    std::string head = "GET / HTTP/1.1\r\n";
    for (int i = 1; i < lines; ++i) head += "X-H" + std::to_string(i) + ": v\r\n";
    return head + "\r\n";
  };
  // 100 lines pass; 101 are dropped without a reply.
  EXPECT_EQ(request(head_of(100)).status, 200);
  auto client = connect();
  client->send(head_of(101));
  EXPECT_FALSE(client->readReply(false, 3000).complete);
  EXPECT_TRUE(connectionsDrained());
}

TEST_F(HTTPServerTest, WrongVersionGets505InItsOwnVersionAndTheSocketServesOn) {
  writeFile(docroot_dir / "index.html", "ok");
  auto client = connect();
  client->send("GET / HTTP/1.0\r\n\r\n");
  HTTPReply reply = client->readReply();
  // The 505 status line repeats the version the request gave, not HTTP/1.1.
  EXPECT_EQ(reply.status_line, "HTTP/1.0 505 HTTP Version Not Supported");
  EXPECT_EQ(reply.header("Content-Length"), "0");
  // A body sent with it is read past, not taken for the next request.
  client->send("POST /x HTTP/2.0\r\nContent-Length: 5\r\n\r\nGET /");
  // The five body bytes "GET /" are consumed as this POST's body. Only the next send is parsed as
  // a request.
  EXPECT_EQ(client->readReply().status_line, "HTTP/2.0 505 HTTP Version Not Supported");
  client->send(get("/"));
  HTTPReply second = client->readReply();
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "ok");
}

TEST_F(HTTPServerTest, MalformedHeadsGet400AndClose) {
  setLogEnabled(false);
  // Each of these gets 400, an empty body and a closed socket. The cases are: a broken request
  // line (missing parts, doubled space, an extra word, a bad protocol or version, a bad character
  // in the method, a NUL in the target), a header line without a colon, a folded header line, a
  // space in a name, and a Content-Length that is negative, trailed by text, empty, too large or
  // given twice with different values.
  const std::vector<std::string> heads = {
      "garbage\r\n\r\n",
      "GET\r\n\r\n",
      "GET /\r\n\r\n",
      "GET  / HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1 extra\r\n\r\n",
      "GET / FTP/1.1\r\n\r\n",
      "GET / HTTP/x.1\r\n\r\n",
      "G(T / HTTP/1.1\r\n\r\n",
      std::string("GET /a\0b HTTP/1.1\r\n\r\n", 22),
      "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
      "GET / HTTP/1.1\r\n folded: x\r\n\r\n",
      "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
      "POST /files HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "POST /files HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n",
      "POST /files HTTP/1.1\r\nContent-Length: \r\n\r\n",
      "POST /files HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
      "POST /files HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
  };
  for (const std::string& head : heads) {
    SCOPED_TRACE(head);
    auto client = connect();
    client->send(head);
    HTTPReply reply = client->readReply();
    EXPECT_EQ(reply.status_line, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(reply.header("Content-Length"), "0");
    EXPECT_TRUE(client->closedWithin(3000));
  }
  setLogEnabled(true);
  // No malformed head got as far as an upload.
  EXPECT_TRUE(service.uploads.empty());
}

TEST_F(HTTPServerTest, ContentLengthIsReadAs64Bits) {
  // 2^32 + 3: a 32-bit reading would take it as 3 and answer at once.
  auto client = connect();
  // The server waits for the rest of the announced body instead of replying.
  client->send("POST /x HTTP/1.1\r\nContent-Length: 4294967299\r\n\r\nabc");
  EXPECT_TRUE(client->silentFor(300));
  // Equal repeated values are no conflict.
  EXPECT_EQ(request("POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc").status,
            405);
}

TEST_F(HTTPServerTest, URLEncodedBodiesAreCapped) {
  // _method=delete past the first 64 KiB is never seen; the request is still answered.
  std::string pad(70 * 1024, 'p');
  // The pad of 70 KiB pushes `_method` past the 64 KiB cap, so the form counts as an upload
  // hand-over rather than a delete.
  HTTPReply reply = request(post("/files/a.mp4", "pad=" + pad + "&_method=delete"));
  EXPECT_EQ(reply.status, 302);
  EXPECT_TRUE(service.deleted.empty());
  EXPECT_EQ(service.uploads.size(), 1u);

  // Within the cap it is.
  EXPECT_EQ(request(post("/files/a.mp4", "pad=" + std::string(1000, 'p') + "&_METHOD=delete")).status,
            302);
  // Within the cap the field name matches even as "_METHOD".
  EXPECT_EQ(service.deleted, std::vector<std::string>{"a.mp4"});
}

TEST_F(HTTPServerTest, PipelinedRequestsAreServedInOrder) {
  putHomeFile("a", "first");
  putHomeFile("b", "second");
  auto client = connect();
  // Three requests in one send are answered one after another on the same socket.
  client->send(get("/files/a") + get("/files/b") + get("/files/missing"));
  EXPECT_EQ(client->readReply().body, "first");
  EXPECT_EQ(client->readReply().body, "second");
  EXPECT_EQ(client->readReply().status, 404);
}

TEST_F(HTTPServerTest, LargeFileDownloadIsByteExact) {
  // 5 MiB plus 123 bytes, so the size is not a whole number of KiB.
  std::string bytes(5 * 1024 * 1024 + 123, '\0');
  uint32_t x = 12345;
  // Each byte is the top 8 bits of a running 32-bit recurrence: fixed for every run, but not a
  // short repeating pattern.
  for (char& c : bytes) c = char((x = x * 1103515245u + 12345u) >> 24);
  putHomeFile("big.bin", bytes);
  HTTPReply reply = request(get("/files/big.bin"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body == bytes);
  HTTPReply range = request(get("/files/big.bin", "Range: bytes=1000000-3000000\r\n"));
  // 1000000-3000000 is inclusive: 2000001 bytes.
  EXPECT_TRUE(range.body == bytes.substr(1000000, 2000001));
}

TEST_F(HTTPServerTest, ClientLeavingMidDownloadOnlyEndsItsConnection) {
  putHomeFile("big.bin", std::string(32 * 1024 * 1024, 'b'));
  // Each client reads only the head and closes while the body remains. The server must drop just
  // that connection, three times in a row, and then still serve a new one.
  for (int round = 0; round < 3; ++round) {
    auto client = connect();
    client->send(get("/files/big.bin"));
    EXPECT_EQ(client->readReply(true).status, 200);
    client->close();
    EXPECT_TRUE(connectionsDrained());
  }
  putHomeFile("small", "still serving");
  EXPECT_EQ(request(get("/files/small")).body, "still serving");
}

TEST_F(HTTPServerTest, StopDropsConnectionsAndStartServesAgain) {
  auto client = connect();
  // The head never ends, so the connection stays open and counted until the stop.
  client->send("GET /files HTTP/1.1\r\n");  // a head that never ends
  ASSERT_TRUE(loop->runUntil([&] { return server->numberOfHTTPConnections() == 1; }, 3000));
  EXPECT_TRUE(server->stop());
  // The count is already 0 when `stop` returns.
  EXPECT_EQ(server->numberOfHTTPConnections(), 0u);
  EXPECT_TRUE(client->closedWithin(2000));

  ASSERT_TRUE(server->start());
  service.names = {"n"};
  EXPECT_EQ(request(get("/files")).body, "[{'name':'n', 'id':0}]");
}

TEST_F(HTTPServerTest, StartFailsOnAPortInUse) {
  // A second server on the port the fixture holds must fail to start, report an error text and not
  // count as running.
  HTTPServer second;
  second.setPort(server->port());
  std::string error;
  setLogEnabled(false);
  EXPECT_FALSE(second.start(&error));
  setLogEnabled(true);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(second.isRunning());
}

TEST_F(HTTPServerTest, BonjourPublicationWhenATypeIsSetAndOnlyLoggedOnFailure) {
  platform::net::RecordingPublications publications;
  // The recorder is made to report failure for the publication.
  publications.setOutcome(false);
  server->stop();
  server->setType("_http._tcp.");
  server->setName("Velk");
  ASSERT_TRUE(server->start());
  auto events = publications.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, "publish");
  // The domain is the default shown in SettersAndDefaults; the type and name are the ones set
  // above.
  EXPECT_EQ(events[0].info.domain, "_velkplayer._tcp");
  EXPECT_EQ(events[0].info.type, "_http._tcp.");
  EXPECT_EQ(events[0].info.name, "Velk");
  EXPECT_EQ(events[0].info.port, server->port());
  // The failure is only logged: the server serves on.
  loop->runOnce();
  service.names = {"a"};
  EXPECT_EQ(request(get("/files")).body, "[{'name':'a', 'id':0}]");
  server->stop();
  // Stopping adds a "stop" event after the publish.
  EXPECT_EQ(publications.events().back().what, "stop");

  // No type: nothing is published.
  server->setType("");
  ASSERT_TRUE(server->start());
  // With an empty type, the restart adds no event, so only publish and stop remain.
  EXPECT_EQ(publications.events().size(), 2u);
}

TEST(HTTPServerSetup, BuiltInDocrootLinksIntoTheAppDataFolder) {
  platform::ScopedMainLoop loop;
  ScopedDeviceRoot root;
  TempDir fake_home;
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  // HOME points to an empty folder, so that any write into it is caught below.
  setenv("HOME", fake_home.path().c_str(), 1);
  // An old entry of that name is replaced.
  writeFile(root.host("/var/mobile/tmp/docroot/old.txt"), "old");

  // An existing entry at the tmp docroot path, holding a file, must be replaced by the link.
  HTTPServer server;
  server.setupBuiltInDocroot();
  // The document root becomes the built-in folder, which must hold an index.html.
  EXPECT_EQ(server.documentRoot(), builtInDocrootFolder());
  EXPECT_TRUE(std::filesystem::exists(server.documentRoot() + "/index.html"));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_symlink(root.host("/var/mobile/tmp/docroot"), ec));
  EXPECT_EQ(std::filesystem::read_symlink(root.host("/var/mobile/tmp/docroot"), ec).string(),
            builtInDocrootFolder());
  // The user's home is left alone.
  EXPECT_TRUE(std::filesystem::is_empty(fake_home.path(), ec));
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
}

TEST(HTTPServerSetup, SettersAndDefaults) {
  platform::ScopedMainLoop loop;
  HTTPServer server;
  EXPECT_EQ(server.domain(), "_velkplayer._tcp");
  EXPECT_EQ(server.port(), 0);
  EXPECT_EQ(server.name(), "");
  EXPECT_EQ(server.numberOfHTTPConnections(), 0u);
  EXPECT_FALSE(server.isRunning());
  EXPECT_TRUE(server.stop());

  // The shown address: "en0"/"en1" first, loopbacks never, another interface only when it is up.
  const unsigned up = IFF_UP, lo = IFF_UP | IFF_LOOPBACK;
  // Each entry is an interface name, its flags and its address, where an empty address is skipped.
  // "en0" and "en1" win over other interfaces in any position, even when down, unless they are
  // loopbacks. Otherwise the first interface that is up and not a loopback wins in list order:
  // wlan0 before eth2, with eth0 skipped because it is down.
  struct Case {
    std::vector<InterfaceAddress> list;
    std::optional<std::string> host;
  } cases[] = {
      {{}, std::nullopt},
      {{{"lo", lo, "127.0.0.1"}}, std::nullopt},
      {{{"lo", lo, "127.0.0.1"}, {"eth0", up, "10.0.0.2"}, {"en0", up, "192.168.1.5"}},
       "192.168.1.5"},
      {{{"en1", 0, "192.168.1.6"}, {"eth0", up, "10.0.0.2"}}, "192.168.1.6"},  // en1, even down
      {{{"en0", up, ""}, {"en0", up, "192.168.1.7"}}, "192.168.1.7"},  // its IPv6 entry skipped
      {{{"en0", lo, "127.0.0.2"}, {"eth1", up, "10.0.0.3"}}, "10.0.0.3"},
      {{{"eth0", 0, "10.0.0.4"}, {"wlan0", up, "10.0.0.5"}, {"eth2", up, "10.0.0.6"}},
       "10.0.0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(hostNameFromInterfaces(c.list), c.host);
  // The system's own list: never a loopback address.
  auto host = server.hostName();
  if (host) {
    EXPECT_NE(host->rfind("127.", 0), 0u) << *host;
  }
}

}  // namespace
}  // namespace velk::test
