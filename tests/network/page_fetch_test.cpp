// The page loader's fetch over https against a server with a self-signed certificate: accepted
// only for the trusted hosts, decided again for every redirect hop; errors for bad replies,
// oversized pages, endless redirects and schemes other than http and https.
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "network/certificate_trust.h"
#include "network/page_fetch.h"
#include "support/paths.h"

namespace velk::test {
namespace {

class TlsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                                  "subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " + key + " -out " + cert +
                                  " >/dev/null 2>&1";
    if (std::system(make_cert.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
    const std::string run = "exec python3 " VELK_TEST_SOURCE_DIR "/tls_page_server.py " + cert + " " + key;
    server = popen(run.c_str(), "r");
    ASSERT_NE(server, nullptr);
    int port = 0;
    if (std::fscanf(server, "%d %d", &port, &pid) != 2) GTEST_SKIP() << "python3 cannot serve https";
    origin = "https://127.0.0.1:" + std::to_string(port);
    other = "https://localhost:" + std::to_string(port);
  }
  void TearDown() override {
    if (pid > 0) kill(pid, SIGTERM);
    if (server) pclose(server);
  }

  TempDir dir;
  FILE* server = nullptr;
  int pid = 0;
  std::string origin;  // the server by its address
  std::string other;   // the same server by another host name
};

TEST_F(TlsServer, UnverifiedCertificatesOnlyFromTrustedHostsAtEveryHop) {
  CertificateTrust trust;
  ASSERT_TRUE(trust.setCatalogueServer(origin + "/cat/"));
  struct Case {
    std::string url;
    bool ok;
  };
  const Case before[] = {
      {origin + "/page", true},
      // Same server, a host nobody trusted: its certificate is checked and fails.
      {other + "/page", false},
      // A trusted host redirecting to an untrusted one: the second hop is checked.
      {origin + "/redirect?to=" + other + "/page", false},
      {origin + "/redirect?to=/page", true},
  };
  for (const Case& c : before) {
    SCOPED_TRACE(c.url);
    const PageFetch page = fetchPage(c.url, trust);
    EXPECT_EQ(page.ok, c.ok) << page.error;
    if (page.ok) EXPECT_EQ(page.body, R"(<a href="list.aspx?t=2">TV</a>)");
    else EXPECT_FALSE(page.error.empty());
  }
  // Not followed: the redirect's absolute address is reported instead.
  PageFetchLimits report;
  report.follow_redirects = false;
  const PageFetch redirected = fetchPage(origin + "/redirect?to=/page", trust, report);
  EXPECT_FALSE(redirected.ok);
  EXPECT_EQ(redirected.redirect_to, origin + "/page");
  // Once the catalogue hands over a stream on the other host, that host is accepted too.
  ASSERT_TRUE(trust.trustStreamLink(other + "/live.m3u8"));
  EXPECT_TRUE(fetchPage(other + "/page", trust).ok);
  EXPECT_TRUE(fetchPage(origin + "/redirect?to=" + other + "/page", trust).ok);
}

TEST_F(TlsServer, BadRepliesAreErrors) {
  CertificateTrust trust;
  ASSERT_TRUE(trust.setCatalogueServer(origin));
  // Each case's body limit, the default's unless set (a table of whole PageFetchLimits trips a
  // false "may be used uninitialized" in GCC 12's optimised builds).
  const size_t default_body_bytes = PageFetchLimits{}.max_body_bytes;
  struct Case {
    std::string url;
    size_t max_body_bytes;
    std::string error_part;
  };
  const Case cases[] = {
      {origin + "/missing", default_body_bytes, "HTTP 404"},
      {origin + "/big", 1000, "larger than 1000"},
      {origin + "/loop", default_body_bytes, "too many redirects"},
      {origin + "/redirect?to=file:///etc/passwd", default_body_bytes, ""},
      {"file:///etc/passwd", default_body_bytes, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    PageFetchLimits limits;
    limits.max_body_bytes = c.max_body_bytes;
    const PageFetch page = fetchPage(c.url, trust, limits);
    EXPECT_FALSE(page.ok);
    EXPECT_TRUE(page.body.empty());
    EXPECT_NE(page.error.find(c.error_part), std::string::npos) << page.error;
  }
  EXPECT_EQ(fetchPage(origin + "/big", trust).body.size(), 65536u);
  // The status of the answer comes with the outcome, also when the body was cut off.
  PageFetchLimits none;
  none.max_body_bytes = 0;
  EXPECT_EQ(fetchPage(origin + "/missing", trust, none).http_status, 404);
  const PageFetch cut = fetchPage(origin + "/big", trust, none);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.http_status, 200);
  EXPECT_EQ(fetchPage("https://127.0.0.1:1/", trust, none).http_status, 0);
  // A cancelled load (the app is exiting) ends with an error.
  const std::atomic<bool> cancel{true};
  EXPECT_FALSE(fetchPage(origin + "/page", trust, {}, &cancel).ok);
}

}  // namespace
}  // namespace velk::test
