// The bounded HTTP client: answers over the body limit fail whether their length is declared or
// they run to the end of the connection; addresses that are not http:// are refused.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/net/control_point.h"
#include "platform/net/endless_peer.h"
#include "platform/net/http_client.h"
#include "platform/net/http_url.h"
#include "support/loopback_servers.h"

namespace velk::platform::net {
namespace {

HttpResponse get(const std::string& url, size_t limit) {
  HttpRequest req;
  req.url = url;
  return httpRequest(req, 10000, limit);
}

TEST(HttpClient, BodyLimitHolds) {
  const std::string body(2000, 'x');
  {
    test::StreamingServer declared(body);
    const auto over = get(declared.url("a"), 1999);
    EXPECT_FALSE(over.ok);
    EXPECT_TRUE(over.over_limit) << over.error;
    const auto fits = get(declared.url("a"), 2000);
    ASSERT_TRUE(fits.ok) << fits.error;
    EXPECT_EQ(fits.body, body);
    EXPECT_FALSE(fits.over_limit);
  }
  {
    test::OneReply undeclared("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    const auto over = get(undeclared.url(), 1000);
    EXPECT_FALSE(over.ok);
    EXPECT_TRUE(over.over_limit) << over.error;
  }
  {
    test::OneReply undeclared("HTTP/1.1 404 Not Found\r\nConnection: close\r\nX-A: b\r\n\r\nnope");
    const auto res = get(undeclared.url(), 1000);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.header("x-a"), "b");
    EXPECT_EQ(res.body, "nope");
  }
  EXPECT_EQ(get("https://127.0.0.1/x", 10).error, "not an http:// address");
  EXPECT_FALSE(get("https://127.0.0.1/x", 10).over_limit);
}

// An error answer over the limit still arrives, its body cut at the limit and the rest left
// unread, whatever length it declares or however long it goes on; a success that long fails.
TEST(HttpClient, ErrorAnswersAreCutAtTheLimit) {
  const struct {
    const char* what;
    std::string head;
    bool ok;
    int status;
  } cases[] = {
      {"404 to the end", "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n", true, 404},
      {"500 declaring a terabyte", "HTTP/1.1 500 Error\r\nContent-Length: 1000000000000\r\n\r\n", true, 500},
      {"500 chunked", "HTTP/1.1 500 Error\r\nTransfer-Encoding: chunked\r\n\r\n", true, 500},
      {"200 to the end", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", false, 0},
  };
  for (const auto& c : cases) {
    const bool chunked = c.head.find("chunked") != std::string::npos;
    test::EndlessReplyServer server(c.head, chunked ? "10\r\n<errorCode>12345\r\n" : "<errorCode>12345");
    const HttpResponse res = get(server.url("ctl"), 100000);
    EXPECT_EQ(res.ok, c.ok) << c.what << ": " << res.error;
    EXPECT_EQ(res.status, c.status) << c.what;
    EXPECT_EQ(res.body_cut, c.ok) << c.what;
    EXPECT_EQ(res.over_limit, !c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(res.body.size(), 100000u) << c.what;
      EXPECT_EQ(res.body.substr(0, 16), "<errorCode>12345") << c.what;
    }
    EXPECT_LT(server.finish(), 16u << 20) << c.what;
  }
  // Within the limit an error answer is whole.
  test::OneReply small("HTTP/1.1 500 Error\r\nContent-Length: 4\r\n\r\nnope");
  const HttpResponse whole = get(small.url(), 4);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(whole.body, "nope");
  EXPECT_FALSE(whole.body_cut);
}

// Chunked answers that never end inside a chunk line or the trailer, or that carry long chunk
// extensions, fail once the read buffer or the extension bound is reached: the client takes a few
// megabytes at most (socket buffers included) instead of everything the server sends. The same
// holds for a Browse answer through the control point.
TEST(HttpClient, ChunkedAnswersAreBoundedByTheReadBuffer) {
  setLogEnabled(false);
  const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* what;
    std::string head;
    std::string filler;
  } cases[] = {
      {"endless chunk extension", chunked + "1;a=", "bbbbbbbb"},
      {"endless chunk size", chunked, "00000000"},
      {"endless trailer", chunked + "4\r\n<a/>\r\n0\r\n", "X-Trailer: value\r\n"},
      {"long extensions on small chunks", chunked, "1;" + std::string(300, 'e') + "\r\nx\r\n"},
  };
  for (const auto& c : cases) {
    test::EndlessReplyServer server(c.head, c.filler);
    HttpRequest req;
    req.url = server.url("desc.xml");
    const HttpResponse res = httpRequest(req, 60000, kMaxXmlBytes);
    EXPECT_FALSE(res.ok) << c.what;
    EXPECT_TRUE(res.over_limit) << c.what << ": " << res.error;
    EXPECT_LT(server.finish(), 16u << 20) << c.what;
  }

  const std::string desc = "<root><device><deviceType>" + std::string(kMediaServerType) +
                           "</deviceType><friendlyName>S</friendlyName><UDN>uuid:s</UDN><serviceList><service>"
                           "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>"
                           "<controlURL>/ctl</controlURL></service></serviceList></device></root>";
  test::EndlessReplyServer control(chunked + "10\r\n<s:Envelope>    \r\n0\r\n", "X-Trailer: value\r\n");
  ControlPointOptions options;
  options.ssdp_sockets = false;
  options.browse_timeout_ms = 60000;
  ControlPoint point(options, nullptr);
  UpnpDevice device;
  device.description = *parseDeviceDescription(desc);
  device.base = control.url("desc.xml");
  const BrowseResult browsed = point.browse(device, "0", "BrowseDirectChildren", "*", "0", "0", "+dc:title");
  EXPECT_EQ(browsed.failure, BrowseFailure::BadAnswer) << browsed.error;
  EXPECT_EQ(browsed.result, "");
  EXPECT_LT(control.finish(), 16u << 20);
  setLogEnabled(true);
}

TEST(HttpUrl, ParsesAndResolves) {
  const auto u = parseHttpUrl("HTTP://10.0.0.2:8200/rootDesc.xml?a=1");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "10.0.0.2");
  EXPECT_EQ(u->port, 8200);
  EXPECT_EQ(u->target, "/rootDesc.xml?a=1");
  EXPECT_EQ(parseHttpUrl("http://h")->target, "/");
  EXPECT_EQ(parseHttpUrl("http://h?q")->target, "/?q");
  for (const char* bad : {"https://h/", "ftp://h/", "http://", "http://:80/", "http://h:0/", "http://h:65536/",
                          "http://h:8x/", "http://u@h/", "http://h/a b", "http://h\r\n/x", "file:///etc/passwd"})
    EXPECT_FALSE(parseHttpUrl(bad)) << bad;

  const char* base = "http://10.0.0.2:8200/dev/rootDesc.xml";
  EXPECT_EQ(resolveUrl(base, "/ctl/ContentDir"), "http://10.0.0.2:8200/ctl/ContentDir");
  EXPECT_EQ(resolveUrl(base, "ctl"), "http://10.0.0.2:8200/dev/ctl");
  EXPECT_EQ(resolveUrl("http://10.0.0.2:8200", "ctl"), "http://10.0.0.2:8200/ctl");
  EXPECT_EQ(resolveUrl(base, "http://10.0.0.3/x"), "http://10.0.0.3/x");

  EXPECT_TRUE(isOwnHost("127.0.0.1"));
  EXPECT_TRUE(isOwnHost("127.1.2.3"));
  EXPECT_TRUE(isOwnHost("localhost"));
  EXPECT_FALSE(isOwnHost("192.0.2.1"));  // documentation range, never an interface here
}

}  // namespace
}  // namespace velk::platform::net
