// The USN reader, the discovery fix-ups and the SSDP table's insert step.
#include <string>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/net/ssdp_rules.h"
#include "platform/net/ssdp_table.h"

namespace velk::platform::net {
namespace {

struct UsnCase {
  const char* usn;
  bool valid = false, root = false, device = false, service = false;
  const char* uuid = "";
  const char* urn = "";
  const char* type = "";
};

TEST(SsdpRules, ReadsUsnTable) {
  const UsnCase cases[] = {
      {"uuid:1234", true, false, false, false, "1234", "", ""},
      {"uuid:1234::upnp:rootdevice", true, true, true, false, "1234", "", "upnp:rootdevice"},
      {"uuid:1234::urn:schemas-upnp-org:device:MediaServer:1", true, false, true, false, "1234",
       "urn:schemas-upnp-org:device:MediaServer:1", "MediaServer"},
      {"uuid:1234::urn:schemas-upnp-org:service:ContentDirectory:1", true, false, false, true, "1234",
       "urn:schemas-upnp-org:service:ContentDirectory:1", "ContentDirectory"},
      // Renderers announcing RenderingControl as a device become services, whatever the kind.
      {"uuid:1234::urn:schemas-upnp-org:device:RenderingControl:1", true, false, false, true, "1234",
       "urn:schemas-upnp-org:device:RenderingControl:1", "RenderingControl"},
      {"uuid:1234::urn:acme-org:device:RenderingControl:1", true, false, false, true, "1234",
       "urn:acme-org:device:RenderingControl:1", "RenderingControl"},
      {"uuid:1234::urn:acme-org:device:RenderingControlX:1", true, false, true, false, "1234",
       "urn:acme-org:device:RenderingControlX:1", "RenderingControlX"},
      // Malformed: no uuid prefix, nothing after ":", a single ":" between parts, a short URN,
      // an unknown kind, a rest that is not a URN.
      {"UUID:1234", false},
      {"uuid:", false},
      {"uuid", false},
      {"uuid:1234:urn:schemas-upnp-org:device:MediaServer:1", false},
      {"uuid:1234::", false},
      {"uuid:1234::urn:schemas-upnp-org:device:MediaServer", false},
      {"uuid:1234::urn:schemas-upnp-org:gadget:MediaServer:1", false},
      {"uuid:1234::foo:schemas-upnp-org:device:MediaServer:1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usn);
    const auto info = readUsn(c.usn);
    ASSERT_EQ(info.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(info->root, c.root);
    EXPECT_EQ(info->device, c.device);
    EXPECT_EQ(info->service, c.service);
    EXPECT_EQ(info->uuid, c.uuid);
    EXPECT_EQ(info->urn, c.urn);
    EXPECT_EQ(info->type, c.type);
  }
}

TEST(SsdpRules, RenderingControlUrnFix) {
  const std::pair<const char*, const char*> cases[] = {
      {"urn:schemas-upnp-org:device:RenderingControl:1", "urn:schemas-upnp-org:service:RenderingControl:1"},
      {"urn:schemas-upnp-org:service:RenderingControl:1", "urn:schemas-upnp-org:service:RenderingControl:1"},
      {"urn:acme-org:device:RenderingControl:1", "urn:acme-org:device:RenderingControl:1"},
      // 44 characters are replaced: two characters after the match go, a third one stays.
      {"urn:schemas-upnp-org:device:RenderingControl:12", "urn:schemas-upnp-org:service:RenderingControl:1"},
      {"urn:schemas-upnp-org:device:RenderingControl:123", "urn:schemas-upnp-org:service:RenderingControl:1"},
      {"urn:schemas-upnp-org:device:RenderingControl:1234", "urn:schemas-upnp-org:service:RenderingControl:14"},
      // At the first character the pattern does not count.
      {"schemas-upnp-org:device:RenderingControl:1", "schemas-upnp-org:device:RenderingControl:1"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fixRenderingControlUrn(in), out) << in;
}

TEST(SsdpRules, LoopbackLocationFix) {
  const std::array<uint8_t, 4> sender{192, 168, 1, 20};
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:49152/desc.xml", "http://192.168.1.20:49152/desc.xml"},
      {"http://127.0.0.1/desc.xml", "http://192.168.1.20/desc.xml"},
      {"http://127.0.0.1", "http://192.168.1.20"},
      {"http://10.0.0.5:49152/desc.xml", "http://10.0.0.5:49152/desc.xml"},
      {"://127.0.0.1:80/", "://127.0.0.1:80/"},
      // Another loopback host whose text starts the same is not 127.0.0.1.
      {"http://127.0.0.10:80/d.xml", "http://127.0.0.10:80/d.xml"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fixLoopbackLocation(in, sender), out) << in;
}

TEST(SsdpRules, ReadsDatagrams) {
  auto msg = readSsdpMessage(
      "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCache-Control:max-age = 1800\r\n"
      "LOCATION:http://10.0.0.2:8200/rootDesc.xml\r\nnts: ssdp:alive\r\nUSN:uuid:a::upnp:rootdevice\r\n\r\n");
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->kind, SsdpMessage::Kind::Notify);
  EXPECT_EQ(msg->header("LOCATION"), "http://10.0.0.2:8200/rootDesc.xml");
  EXPECT_EQ(msg->header("NTS"), "ssdp:alive");
  EXPECT_EQ(msg->maxAge_s(), 1800);

  msg = readSsdpMessage("HTTP/1.1 200 OK\nST: ssdp:all\nUSN: uuid:b\n");
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->kind, SsdpMessage::Kind::Response);
  EXPECT_EQ(msg->maxAge_s(), std::nullopt);

  for (const char* bad : {"", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n\r\n",
                          "NOTIFY * HTTP/1.1\r\nno colon here\r\n\r\n", "NOTIFY * HTTP/1.1\r\n:x\r\n"})
    EXPECT_FALSE(readSsdpMessage(bad)) << bad;
  const char* ages[] = {"max-age=", "max-age", "no-cache", "max-age=-1", "max-age=99999999999999"};
  for (const char* age : ages) {
    msg = readSsdpMessage(std::string("HTTP/1.1 200 OK\r\nCACHE-CONTROL: ") + age + "\r\n\r\n");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->maxAge_s(), std::nullopt) << age;
  }
}

SsdpMessage message(SsdpMessage::Kind kind, const std::string& usn, const std::string& location,
                    const char* nts = "ssdp:alive", const char* max_age = "max-age=100") {
  SsdpMessage msg;
  msg.kind = kind;
  msg.headers = {{"USN", usn}, {"LOCATION", location}, {"CACHE-CONTROL", max_age}};
  if (kind == SsdpMessage::Kind::Notify) msg.headers.emplace_back("NTS", nts);
  return msg;
}

TEST(SsdpTable, InsertAppliesFixesOnlyWhenCreating) {
  setLogEnabled(false);
  const std::array<uint8_t, 4> sender{192, 168, 1, 20};
  const std::string loopback = "http://127.0.0.1:49152/desc.xml";
  using K = SsdpMessage::Kind;
  using C = SsdpTable::Change;
  SsdpTable table;

  // A search answer gets the sender's address in place of the loopback; a NOTIFY keeps it.
  auto r = table.apply(message(K::Response, "uuid:r::urn:schemas-upnp-org:device:MediaServer:1", loopback),
                       sender, 1900, 0);
  EXPECT_EQ(r.change, C::NewDevice);
  EXPECT_EQ(r.entry.location, "http://192.168.1.20:49152/desc.xml");
  r = table.apply(message(K::Notify, "uuid:n::urn:schemas-upnp-org:device:MediaServer:1", loopback), sender,
                  1900, 0);
  EXPECT_EQ(r.change, C::NewDevice);
  EXPECT_EQ(r.entry.location, loopback);

  // RenderingControl announced as a device: a service entry with the service URN.
  r = table.apply(message(K::Notify, "uuid:1234::urn:schemas-upnp-org:device:RenderingControl:1", loopback),
                  sender, 1900, 0);
  EXPECT_EQ(r.change, C::NewService);
  EXPECT_EQ(r.entry.info.urn, "urn:schemas-upnp-org:service:RenderingControl:1");
  EXPECT_EQ(table.apply(message(K::Response, "uuid:1234::upnp:rootdevice", loopback), sender, 1900, 0).change,
            C::NewDevice);
  EXPECT_EQ(table.apply(message(K::Response, "uuid:1234", loopback), sender, 1900, 0).change, C::NewOther);

  // A second message for a known USN changes no text, only the cache time.
  r = table.apply(message(K::Response, "uuid:n::urn:schemas-upnp-org:device:MediaServer:1",
                          "http://10.9.9.9/other.xml", "ssdp:alive", "max-age=500"),
                  sender, 1900, 1000);
  EXPECT_EQ(r.change, C::Refreshed);
  EXPECT_EQ(r.entry.location, loopback);
  EXPECT_EQ(r.entry.expires_ms, 1000 + 500 * 1000);

  // Dropped: malformed USN, no max-age, a foreign NTS, a search from another control point.
  EXPECT_EQ(table.apply(message(K::Response, "uuid:x:bad", loopback), sender, 1900, 0).change, C::Ignored);
  EXPECT_EQ(table.apply(message(K::Response, "uuid:y", loopback, "", "no-cache"), sender, 1900, 0).change,
            C::Ignored);
  EXPECT_EQ(table.apply(message(K::Notify, "uuid:z", loopback, "ssdp:update"), sender, 1900, 0).change,
            C::Ignored);
  EXPECT_EQ(table.apply(message(K::Search, "uuid:z", loopback), sender, 1900, 0).change, C::Ignored);
  EXPECT_EQ(table.entries().size(), 5u);

  // byebye removes; expiry drops what ran out (max-age 0 entries expire at once).
  r = table.apply(message(K::Notify, "uuid:1234", loopback, "ssdp:byebye"), sender, 1900, 0);
  EXPECT_EQ(r.change, C::Removed);
  EXPECT_EQ(table.apply(message(K::Notify, "uuid:q", loopback, "ssdp:alive", "max-age=0"), sender, 1900, 0).change,
            C::NewOther);
  EXPECT_TRUE(table.hasUuid("q"));
  const auto gone = table.expire(100 * 1000 + 1);
  EXPECT_EQ(gone.size(), 4u);  // r, 1234 (two entries), q; n was refreshed to 501 s
  EXPECT_FALSE(table.hasUuid("1234"));
  EXPECT_TRUE(table.hasUuid("n"));
  setLogEnabled(true);
}

// A flood of made-up USNs cannot fill the table for later devices: one address gives up its own
// oldest entries once it holds its share; many addresses give up the oldest entries of devices
// never described, and a described device keeps its entries.
TEST(SsdpTable, FloodsLeaveRoomForNewDevices) {
  using K = SsdpMessage::Kind;
  using C = SsdpTable::Change;
  const std::string location = "http://10.0.0.9/d.xml";
  auto device = [](const std::string& uuid) { return "uuid:" + uuid + "::urn:schemas-upnp-org:device:MediaServer:1"; };
  SsdpTable table;
  const std::array<uint8_t, 4> real{10, 0, 0, 2};
  ASSERT_EQ(table.apply(message(K::Notify, device("real"), location), real, 1900, 0).change, C::NewDevice);
  table.markDescribed("real");

  const std::array<uint8_t, 4> flooder{10, 0, 0, 66};
  for (int i = 0; i < 5000; ++i) {
    const auto r = table.apply(message(K::Notify, device("f" + std::to_string(i)), location), flooder, 1900, 0);
    ASSERT_EQ(r.change, C::NewDevice) << i;
    if (i >= int(SsdpTable::kMaxEntriesPerSender)) {
      ASSERT_EQ(r.evicted.size(), 1u);
      EXPECT_EQ(r.evicted[0].info.uuid, "f" + std::to_string(i - int(SsdpTable::kMaxEntriesPerSender)));
    }
  }
  EXPECT_EQ(table.entries().size(), SsdpTable::kMaxEntriesPerSender + 1);

  // Spoofed senders, one entry each: the table stays at its bound and the oldest entries of
  // devices never described give way, never the described one.
  for (int i = 0; i < 5000; ++i) {
    const std::array<uint8_t, 4> spoofed{10, 1, uint8_t(i >> 8), uint8_t(i)};
    ASSERT_EQ(table.apply(message(K::Notify, device("s" + std::to_string(i)), location), spoofed, 1900, 0).change,
              C::NewDevice);
  }
  EXPECT_EQ(table.entries().size(), SsdpTable::kMaxEntries);
  EXPECT_TRUE(table.hasUuid("real"));
  EXPECT_FALSE(table.hasUuid("f4999"));  // the flooder's entries were the oldest
  EXPECT_TRUE(table.hasUuid("s4999"));
  const std::array<uint8_t, 4> late{10, 0, 0, 3};
  EXPECT_EQ(table.apply(message(K::Notify, device("late"), location), late, 1900, 0).change, C::NewDevice);
  EXPECT_TRUE(table.hasUuid("late"));
  EXPECT_TRUE(table.forget(device("late")));
  EXPECT_FALSE(table.hasUuid("late"));
  EXPECT_EQ(table.expire(100 * 1000 + 1).size(), SsdpTable::kMaxEntries - 1);
  EXPECT_TRUE(table.entries().empty());
}

}  // namespace
}  // namespace velk::platform::net
