// Device descriptions, DIDL-Lite and event bodies as media servers and renderers send them, and
// the refusal of oversized, malformed and truncated documents.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/net/upnp_xml.h"

namespace velk::platform::net {
namespace {

// A root container browse and a folder browse as minidlna 1.3 answers them (escaping undone).
const char* kRootDidl =
    R"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dlna="urn:schemas-dlna-org:metadata-1-0/">)"
    R"(<container id="64" parentID="0" restricted="1" searchable="1" childCount="1"><dc:title>Browse Folders</dc:title><upnp:class>object.container.storageFolder</upnp:class><upnp:storageUsed>-1</upnp:storageUsed></container>)"
    R"(<container id="1" parentID="0" restricted="1" searchable="1" childCount="7"><dc:title>Music</dc:title><upnp:class>object.container.storageFolder</upnp:class><upnp:storageUsed>-1</upnp:storageUsed></container>)"
    R"(<container id="2" parentID="0" restricted="1" searchable="1" childCount="3"><dc:title>Video</dc:title><upnp:class>object.container.storageFolder</upnp:class><upnp:storageUsed>-1</upnp:storageUsed></container>)"
    R"(</DIDL-Lite>)";

// Holds an empty container, an item whose title has an escaped ampersand and three res elements
// (the last differs by ?last), and an item with no res.
const char* kFolderDidl =
    R"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dlna="urn:schemas-dlna-org:metadata-1-0/">)"
    R"(<container id="64$0" parentID="64" restricted="1" searchable="1" childCount="0"><dc:title>empty</dc:title><upnp:class>object.container.storageFolder</upnp:class></container>)"
    R"(<item id="64$1" parentID="64" restricted="1"><dc:title>clip &amp; more</dc:title><upnp:class>object.item.videoItem</upnp:class><dc:date>2026-12-12T18:00:00</dc:date>)"
    R"(<res size="48213" duration="0:00:02.000" bitrate="24106" sampleFrequency="44100" nrAudioChannels="2" resolution="160x120" protocolInfo="http-get:*:video/mp4:DLNA.ORG_OP=01;DLNA.ORG_CI=0">http://127.0.0.1:8200/MediaItems/22.mp4</res>)"
    R"(<res protocolInfo="http-get:*:image/jpeg:DLNA.ORG_PN=JPEG_TN">http://127.0.0.1:8200/AlbumArt/3-22.jpg</res>)"
    R"(<res size="48213" protocolInfo="http-get:*:video/mp4:*">http://127.0.0.1:8200/MediaItems/22.mp4?last</res></item>)"
    R"(<item id="64$2" parentID="64" restricted="1"><dc:title>no res</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class></item>)"
    R"(</DIDL-Lite>)";

TEST(UpnpXml, DidlLiteContainersItemsAndLastRes) {
  std::vector<DidlObject> list;
  // Three root containers, kept in document order.
  ASSERT_TRUE(parseDidlLite(kRootDidl, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].container);
  EXPECT_EQ(list[0].id, "64");
  EXPECT_EQ(list[1].title, "Music");
  EXPECT_EQ(list[2].upnpClass, "object.container.storageFolder");

  // Appends, in document order.
  ASSERT_TRUE(parseDidlLite(kFolderDidl, list));
  // Three from the root plus three from the folder.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[3].id, "64$0");
  const DidlObject& item = list[4];
  EXPECT_FALSE(item.container);
  EXPECT_EQ(item.title, "clip & more");
  EXPECT_EQ(item.parentID, "64");
  // Every res is kept, the album-art thumbnail included.
  ASSERT_EQ(item.resources.size(), 3u);
  EXPECT_EQ(item.resources[0].duration, "0:00:02.000");
  EXPECT_EQ(item.resources[0].bitrate, "24106");
  EXPECT_EQ(item.resources[0].nrAudioChannels, "2");
  EXPECT_EQ(item.resources[0].size, "48213");
  // uri comes from the last res, told apart by ?last, not from the first video res.
  EXPECT_EQ(item.uri, "http://127.0.0.1:8200/MediaItems/22.mp4?last");
  // An item with no res gets an empty uri.
  EXPECT_EQ(list[5].uri, "");

  std::vector<DidlObject> items;
  // With items_only the container is skipped, leaving the two items.
  ASSERT_TRUE(parseDidlLite(kFolderDidl, items, /*items_only=*/true));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "64$1");

  std::vector<DidlObject> none;
  // An empty DIDL-Lite is a success that appends nothing, which is not the same as a refusal.
  ASSERT_TRUE(parseDidlLite(R"(<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"/>)", none));
  EXPECT_TRUE(none.empty());
}

// A Browse answer as minidlna 1.3 sends it, verbatim: the DIDL-Lite travels escaped in Result.
TEST(UpnpXml, BrowseResponseCarriesDidlLite) {
  const char* answer =
      R"(<?xml version="1.0" encoding="utf-8"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:BrowseResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1"><Result>&lt;DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dlna="urn:schemas-dlna-org:metadata-1-0/"&gt;
&lt;item id="64$0$0" parentID="64$0" restricted="1"&gt;&lt;dc:title&gt;clip&lt;/dc:title&gt;&lt;upnp:class&gt;object.item.videoItem&lt;/upnp:class&gt;&lt;dc:date&gt;2026-12-12T18:33:04&lt;/dc:date&gt;&lt;res size="12602" duration="0:00:01.000" bitrate="12602" sampleFrequency="0" nrAudioChannels="0" resolution="160x120" protocolInfo="http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000"&gt;http://127.0.0.1:18201/MediaItems/23.mp4&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;</Result>
<NumberReturned>1</NumberReturned>
<TotalMatches>1</TotalMatches>
<UpdateID>0</UpdateID></u:BrowseResponse></s:Body></s:Envelope>
)";
  const auto result = parseBrowseResponse(answer);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->NumberReturned, 1u);
  EXPECT_EQ(result->TotalMatches, 1u);
  std::vector<DidlObject> list;
  // Result comes back unescaped, ready for parseDidlLite.
  ASSERT_TRUE(parseDidlLite(result->Result, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "64$0$0");
  EXPECT_EQ(list[0].title, "clip");
  EXPECT_EQ(list[0].uri, "http://127.0.0.1:18201/MediaItems/23.mp4");
  EXPECT_EQ(list[0].resources[0].duration, "0:00:01.000");

  // Logging is off while documents are expected to be refused.
  setLogEnabled(false);
  // A SOAP fault is not a BrowseResponse.
  EXPECT_FALSE(parseBrowseResponse(
      R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault><faultcode>s:Client</faultcode>)"
      R"(<detail><UPnPError><errorCode>701</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>)"));
  // Cut inside Result after 300 characters: refused as a whole.
  EXPECT_FALSE(parseBrowseResponse(std::string(answer).substr(0, 300)));
  setLogEnabled(true);
}

// The counts paging relies on: a decimal number below 2^32 with blanks around it, else unknown.
TEST(UpnpXml, BrowseResponseCountsAreNumbersOrUnknown) {
  // Blanks around the digits are allowed. 4294967295, which is 2^32 - 1, is the largest count;
  // 4294967296 overflows. Signs, hex, inner blanks and trailing letters give unknown.
  const struct {
    const char* text;  // nullptr: no TotalMatches element
    std::optional<uint32_t> count;
  } cases[] = {
      {"2500", 2500u}, {" \n 7\t", 7u}, {"0", 0u}, {"4294967295", 4294967295u}, {nullptr, std::nullopt},
      {"", std::nullopt}, {"-1", std::nullopt}, {"+3", std::nullopt}, {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    // A null text omits the element altogether.
    const std::string total = c.text ? std::string("<TotalMatches>") + c.text + "</TotalMatches>" : "";
    const auto answer = parseBrowseResponse(
        "<s:Envelope><s:Body><u:BrowseResponse><Result></Result><NumberReturned>0</NumberReturned>" + total +
        "</u:BrowseResponse></s:Body></s:Envelope>");
    // An unknown count never fails the answer; only TotalMatches becomes empty.
    ASSERT_TRUE(answer) << (c.text ? c.text : "<none>");
    EXPECT_EQ(answer->TotalMatches, c.count) << (c.text ? c.text : "<none>");
    EXPECT_EQ(answer->NumberReturned, 0u);
  }
}

// A SOAP fault names the UPnP error; a fault without one gives empty texts; anything else, a
// BrowseResponse or a broken document, is no fault.
TEST(UpnpXml, SoapFaultNamesTheUpnpError) {
  const std::string fault =
      R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault>)"
      R"(<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>)"
      R"(<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>701</errorCode>)"
      R"(<errorDescription>No such object</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>)";
  // Code and description are taken from the UPnPError in the detail.
  const auto named = parseSoapFault(fault);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->errorCode, "701");
  EXPECT_EQ(named->errorDescription, "No such object");
  // No namespace prefixes and no detail, yet still a fault, with both texts empty.
  const auto bare = parseSoapFault(
      R"(<Envelope><Body><Fault><faultcode>Server</faultcode></Fault></Body></Envelope>)");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->errorCode, "");
  EXPECT_EQ(bare->errorDescription, "");
  EXPECT_FALSE(parseSoapFault(
      R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><u:BrowseResponse/></s:Body></s:Envelope>)"));
  // Without the second argument, a truncated fault is refused.
  EXPECT_FALSE(parseSoapFault(fault.substr(0, 200)));
  EXPECT_FALSE(parseSoapFault(""));

  // The start of a longer fault, cut inside its description: read as far as it goes.
  const size_t in_description = fault.find("No such") + 4;
  // The second argument reads a truncated fault as far as it goes.
  const auto cut = parseSoapFault(fault.substr(0, in_description), true);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->errorCode, "701");
  EXPECT_EQ(cut->errorDescription, "No s");
  // Cut before the fault shows: no fault.
  EXPECT_FALSE(parseSoapFault(fault.substr(0, fault.find("<s:Fault>")), true));
}

TEST(UpnpXml, RefusedDocumentsAppendNothing) {
  setLogEnabled(false);
  const std::string folder = kFolderDidl;
  // Already kMaxXmlBytes of blanks, so the tags push it past the bound.
  std::string huge = "<DIDL-Lite>" + std::string(kMaxXmlBytes, ' ') + "</DIDL-Lite>";
  const std::string refused[] = {
      "",
      folder.substr(0, folder.size() / 2),  // truncated inside an item
      folder.substr(0, folder.size() - 3),  // truncated in the closing tag
      "<html><body>not found</body></html>",
      "<DIDL-Lite><item id=\"1\"><dc:title>x</item></DIDL-Lite>",
      huge,
  };
  for (const auto& doc : refused) {
    // Starts with one object. Still having one afterwards shows that a refusal appends nothing,
    // even when objects came before the point of failure.
    std::vector<DidlObject> list(1);
    EXPECT_FALSE(parseDidlLite(doc, list)) << doc.substr(0, 80);
    EXPECT_EQ(list.size(), 1u);
  }
  // Declared entities are never expanded (no entity growth from a hostile document).
  std::vector<DidlObject> entity;
  // The declaration is accepted, but &a; is not replaced with its text.
  ASSERT_TRUE(parseDidlLite(
      "<!DOCTYPE d [<!ENTITY a \"aaaa\">]><DIDL-Lite><item><dc:title>&a;</dc:title></item></DIDL-Lite>", entity));
  ASSERT_EQ(entity.size(), 1u);
  EXPECT_EQ(entity[0].title.find("aaaa"), std::string::npos);
  // One description is truncated; the other is closed but has no UDN.
  EXPECT_FALSE(parseDeviceDescription("<root><device><UDN>uuid:x</UDN>"));
  EXPECT_FALSE(parseDeviceDescription("<root><device><friendlyName>x</friendlyName></device></root>"));
  EXPECT_FALSE(parseLastChange("<Event><InstanceID val=\"0\">"));
  EXPECT_FALSE(parsePropertySet("<e:propertyset><e:property>"));
  setLogEnabled(true);
}

TEST(UpnpXml, DeviceDescriptionWithEmbeddedServices) {
  const char* desc = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>TestServer</friendlyName>
<UDN>uuid:4d696e69-444c-164e-9d41-b827eb54e939</UDN>
<serviceList><service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
<serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId><controlURL>/ctl/ContentDir</controlURL>
<eventSubURL>/evt/ContentDir</eventSubURL><SCPDURL>/ContentDir.xml</SCPDURL></service></serviceList>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><UDN>uuid:e</UDN>
<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>
<controlURL>/avt</controlURL><eventSubURL>/avt/evt</eventSubURL></service></serviceList></device></deviceList>
</device></root>)";
  const auto d = parseDeviceDescription(desc);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->friendlyName, "TestServer");
  EXPECT_EQ(d->deviceType, "urn:schemas-upnp-org:device:MediaServer:1");
  EXPECT_EQ(d->UDN, "uuid:4d696e69-444c-164e-9d41-b827eb54e939");
  // The renderer's service, from the embedded device, joins the root device's service list.
  ASSERT_EQ(d->services.size(), 2u);
  // Looked up by type without its version number, so ContentDirectory: finds ContentDirectory:1.
  ASSERT_TRUE(d->service("urn:schemas-upnp-org:service:ContentDirectory:"));
  EXPECT_EQ(d->service("urn:schemas-upnp-org:service:ContentDirectory:")->controlURL, "/ctl/ContentDir");
  ASSERT_TRUE(d->service("urn:schemas-upnp-org:service:AVTransport:"));
  EXPECT_EQ(d->service("urn:schemas-upnp-org:service:AVTransport:")->eventSubURL, "/avt/evt");
  // An absent service gives nullptr.
  EXPECT_EQ(d->service("urn:schemas-upnp-org:service:ConnectionManager:"), nullptr);
}

// A device nesting `levels` embedded devices, each with one service named after its level when
// with_services.
std::string nestedDescription(int levels, bool with_services) {
  // For levels 2 this gives deviceList, device, level0's service, then deviceList, device,
  // level1's service, closed in reverse. The root device has only deviceType and UDN.
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<deviceList><device>";
    if (with_services)
      open += "<serviceList><service><serviceType>level" + std::to_string(i) + "</serviceType></service></serviceList>";
    close += "</device></deviceList>";
  }
  return "<root><device><deviceType>t</deviceType><UDN>uuid:n</UDN>" + open + close + "</device></root>";
}

// Embedded devices are walked depth first in document order; a document nested beyond the bound
// (24,000 levels fit in 1 MiB) is refused by every reader instead of exhausting the stack.
TEST(UpnpXml, NestingIsBoundedInEveryReader) {
  // b's device holds c and has d as a sibling. Depth-first order puts c before d, giving abcd.
  const auto tree = parseDeviceDescription(
      "<root><device><deviceType>t</deviceType><UDN>uuid:r</UDN>"
      "<serviceList><service><serviceType>a</serviceType></service></serviceList><deviceList>"
      "<device><serviceList><service><serviceType>b</serviceType></service></serviceList><deviceList>"
      "<device><serviceList><service><serviceType>c</serviceType></service></serviceList></device></deviceList>"
      "</device><device><serviceList><service><serviceType>d</serviceType></service></serviceList></device>"
      "</deviceList></device></root>");
  ASSERT_TRUE(tree);
  std::string order;
  for (const auto& s : tree->services) order += s.serviceType;
  EXPECT_EQ(order, "abcd");
  // Twenty levels stay within the bound, and each level's service is kept.
  const auto twenty = parseDeviceDescription(nestedDescription(20, true));
  ASSERT_TRUE(twenty);
  ASSERT_EQ(twenty->services.size(), 20u);
  EXPECT_EQ(twenty->services.back().serviceType, "level19");

  setLogEnabled(false);
  // Each level adds 20 bytes opening and 22 closing, so 24000 levels are 1,008,000 bytes plus the
  // wrapper. The assertion below checks that this is under the bound.
  const std::string deep_description = nestedDescription(24000, false);
  ASSERT_LT(deep_description.size(), kMaxXmlBytes);
  EXPECT_FALSE(parseDeviceDescription(deep_description));
  std::string deep;
  // 300,000 bytes of opening tags and 400,000 of closing ones, under the size bound, so only depth
  // can refuse it.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  // Each pair wraps the deep run where a particular reader descends: DIDL-Lite, LastChange,
  // property set and Browse answer.
  const std::string wrapped[][2] = {
      {"<DIDL-Lite><item id=\"1\"><dc:title>x</dc:title>", "</item></DIDL-Lite>"},
      {"<Event><InstanceID val=\"0\">", "</InstanceID></Event>"},
      {"<e:propertyset><e:property><X>", "</X></e:property></e:propertyset>"},
      {"<s:Envelope><s:Body><u:BrowseResponse><Result>", "</Result></u:BrowseResponse></s:Body></s:Envelope>"},
  };
  std::vector<DidlObject> list;
  // The refusal leaves the list untouched.
  EXPECT_FALSE(parseDidlLite(wrapped[0][0] + deep + wrapped[0][1], list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(parseLastChange(wrapped[1][0] + deep + wrapped[1][1]));
  EXPECT_FALSE(parsePropertySet(wrapped[2][0] + deep + wrapped[2][1]));
  EXPECT_FALSE(parseBrowseResponse(wrapped[3][0] + deep + wrapped[3][1]));
  setLogEnabled(true);
}

TEST(UpnpXml, PropertySetExpandsLastChange) {
  // The LastChange value travels escaped inside the property, as renderers send it.
  const char* body =
      R"(<?xml version="1.0"?><e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0"><e:property>)"
      R"(<LastChange>&lt;Event xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/AVT/&quot;&gt;&lt;InstanceID val=&quot;0&quot;&gt;)"
      R"(&lt;TransportState val=&quot;STOPPED&quot;/&gt;&lt;CurrentTrackURI val=&quot;http://h/a.mp4?x=1&amp;amp;y=2&quot;/&gt;)"
      R"(&lt;/InstanceID&gt;&lt;/Event&gt;</LastChange></e:property>)"
      R"(<e:property><SystemUpdateID>7</SystemUpdateID></e:property></e:propertyset>)";
  // LastChange is unescaped once from the property, then its Event is read into the same map.
  const auto vars = parsePropertySet(body);
  ASSERT_TRUE(vars);
  EXPECT_EQ(vars->at("TransportState"), "STOPPED");
  // &amp;amp; is unescaped twice, once per layer, ending as a single &.
  EXPECT_EQ(vars->at("CurrentTrackURI"), "http://h/a.mp4?x=1&y=2");
  EXPECT_EQ(vars->at("SystemUpdateID"), "7");
  // LastChange is kept as its own variable beside what it expanded to.
  EXPECT_EQ(vars->count("LastChange"), 1u);

  // A LastChange that is not XML leaves the other variables usable.
  setLogEnabled(false);
  const auto broken = parsePropertySet(
      R"(<e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0"><e:property><LastChange>&lt;Event</LastChange></e:property></e:propertyset>)");
  setLogEnabled(true);
  ASSERT_TRUE(broken);
  // The parse still succeeds, with a single entry and nothing read from the broken Event.
  EXPECT_EQ(broken->size(), 1u);
}

}  // namespace
}  // namespace velk::platform::net
