// Certificates that do not verify are accepted only from the catalogue server's host and the
// hosts of the stream links it handed over; every other request keeps normal verification.
#include <gtest/gtest.h>

#include <string>

#include "network/certificate_trust.h"

namespace velk {
namespace {

TEST(CertificateTrust, OnlyTheCatalogueAndItsStreamHostsSkipVerification) {
  CertificateTrust trust;
  EXPECT_FALSE(trust.acceptsAnyCertificate("https://cat.test/wapstream.aspx"));  // nothing trusted yet

  ASSERT_TRUE(trust.setCatalogueServer("https://Cat.Test:8443/"));
  ASSERT_TRUE(trust.trustStreamLink("http://tv.test/live.m3u8#forsys"));
  ASSERT_TRUE(trust.trustStreamLink("mms://radio.test/r"));
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://cat.test/list.aspx?t=1", true},
      {"https://CAT.test:9443/x", true},
      {"https://tv.test/seg/1.ts", true},
      {"https://radio.test/r.mp3", true},
      // Plain http has no certificate to accept.
      {"http://cat.test/list.aspx", false},
      // Other hosts, look-alikes and hosts hidden in other parts of the URL keep verification.
      {"https://other.test/", false},
      {"https://cat.test.evil.test/", false},
      {"https://evilcat.test/", false},
      {"https://evil.test/?h=cat.test", false},
      {"https://cat.test@evil.test/", false},
      {"https://evil.test/#https://cat.test/", false},
      {"cat.test", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(trust.acceptsAnyCertificate(c.url), c.accepted) << c.url;
}

TEST(CertificateTrust, ANewCatalogueServerReplacesTheOldOneAndBadAddressesTrustNothing) {
  CertificateTrust trust;
  ASSERT_TRUE(trust.setCatalogueServer("http://old.test"));
  ASSERT_TRUE(trust.trustStreamLink("https://s.test/a"));
  ASSERT_TRUE(trust.setCatalogueServer("https://new.test"));
  EXPECT_FALSE(trust.acceptsAnyCertificate("https://old.test/"));
  EXPECT_TRUE(trust.acceptsAnyCertificate("https://new.test/"));
  EXPECT_TRUE(trust.acceptsAnyCertificate("https://s.test/b"));

  EXPECT_FALSE(trust.setCatalogueServer("ftp://new.test/"));
  EXPECT_FALSE(trust.acceptsAnyCertificate("https://new.test/"));
  for (const char* bad : {"", "no scheme", "http://", "file:///etc/x", "http://a b/"})
    EXPECT_FALSE(trust.trustStreamLink(bad)) << bad;
  EXPECT_FALSE(trust.acceptsAnyCertificate("https://a b/"));
}

}  // namespace
}  // namespace velk
