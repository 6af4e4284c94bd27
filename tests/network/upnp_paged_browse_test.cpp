// Paging through a large container against a fake media server that caps its pages, misreports
// its totals, returns empty pages, ignores the range asked for, starts over or returns more than
// asked: every object arrives once and in order as far as the server lets it, and the paging
// always ends, bounded by objects, pages and the container's deadline, telling when it stopped
// short.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/upnp_fake_device.h"
#include "platform/core/log.h"
#include "platform/net/control_point.h"
#include "platform/net/http_client.h"

namespace velk::test {
namespace {

namespace net = platform::net;

// The device as the control point lists it, from the fake's description.
std::shared_ptr<net::UpnpDevice> described(const FakeUpnpDevice& fake) {
  net::HttpRequest get;
  get.url = fake.location();
  const net::HttpResponse res = net::httpRequest(get, 10000, net::kMaxXmlBytes);
  auto device = std::make_shared<net::UpnpDevice>();
  if (auto description = net::parseDeviceDescription(res.body)) device->description = *description;
  device->location = device->base = fake.location();
  return device;
}

std::vector<std::string> items(size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    const std::string id = std::to_string(1000 + i);
    out.push_back(didlItem(id, "track " + id, "http://127.0.0.1:9/" + id + ".mp3"));
  }
  return out;
}

// Pages of 10 without SSDP sockets.
net::ControlPointOptions pagingOptions() {
  net::ControlPointOptions options;
  options.ssdp_sockets = false;
  options.browse_timeout_ms = 5000;
  options.browse_page_count = 10;
  return options;
}

TEST(UpnpPagedBrowse, EveryObjectOnceInOrderAndTheLoopAlwaysEnds) {
  setLogEnabled(false);
  net::ControlPointOptions options = pagingOptions();
  options.browse_max_items = 100;
  options.browse_max_pages = 20;
  net::ControlPoint point(options, nullptr);
  using Paging = FakeUpnpDevice::Paging;
  const struct {
    const char* what;
    size_t objects;
    Paging paging;
    size_t listed;  // the first `listed` objects, in order
    int browses;
    net::BrowseShortfall shortfall = net::BrowseShortfall::None;
  } cases[] = {
      {"honest pages", 35, {}, 35, 4},
      {"exactly full pages", 30, {}, 30, 3},
      {"pages capped at 7", 35, {.page_cap = 7}, 35, 5},
      {"capped, TotalMatches 0", 35, {.page_cap = 7, .total = 0}, 35, 6},
      {"no TotalMatches", 35, {.total = -2}, 35, 5},
      {"TotalMatches too high", 35, {.total = 1000}, 35, 5},
      {"TotalMatches too low", 35, {.total = 12}, 20, 2},
      {"an empty page before the end", 35, {.empty_from = 20}, 20, 3},
      {"more than asked", 35, {.extra = 5}, 35, 3},
      {"the whole list every time", 35, {.ignore_range = true}, 35, 1},
      {"the whole list every time, TotalMatches 0", 35, {.total = 0, .ignore_range = true}, 35, 2},
      {"the second page over and over", 35, {.total = 1000, .repeat_from = 10}, 20, 3},
      {"the second page over and over, capped at 7", 35, {.page_cap = 7, .total = 0, .repeat_from = 10}, 17, 4},
      {"more objects than the bound", 150, {}, 100, 10, net::BrowseShortfall::ItemBound},
      {"exactly as many objects as the bound", 100, {}, 100, 10},
      {"one object a page, more pages than the bound", 35, {.page_cap = 1}, 20, 20, net::BrowseShortfall::PageBound},
      {"an empty container", 0, {}, 0, 1},
  };
  for (const auto& c : cases) {
    FakeUpnpDevice server(net::kMediaServerType, "Paged", "uuid:paged-1");
    const std::vector<std::string> objects = items(c.objects);
    server.setChildList("0", objects);
    server.setPaging(c.paging);
    std::vector<net::DidlObject> children;
    const net::BrowseResult browsed = point.browseChildren(*described(server), "0", children);
    EXPECT_TRUE(browsed.ok()) << c.what << ": " << browsed.error;
    std::vector<std::string> ids, expected;
    for (const auto& child : children) ids.push_back(child.id);
    for (size_t i = 0; i < c.listed; ++i) expected.push_back(std::to_string(1000 + i));
    EXPECT_EQ(ids, expected) << c.what;
    EXPECT_EQ(server.browseCount(), c.browses) << c.what;
    EXPECT_EQ(browsed.shortfall, c.shortfall) << c.what << ": " << browsed.shortfall_detail;
  }
  setLogEnabled(true);
}

// A container has an overall deadline: the pages that came by then are kept and the shortfall is
// told with how far the paging came; when no page came by then it is a Browse without an answer.
TEST(UpnpPagedBrowse, TheDeadlineKeepsWhatCame) {
  setLogEnabled(false);
  net::ControlPointOptions options = pagingOptions();
  options.browse_deadline_ms = 1500;
  net::ControlPoint point(options, nullptr);
  FakeUpnpDevice server(net::kMediaServerType, "Paged", "uuid:paged-1");
  server.setChildList("0", items(50));
  const auto device = described(server);
  server.holdFrom(30);  // three pages, then nothing until the deadline
  std::vector<net::DidlObject> children;
  net::BrowseResult browsed = point.browseChildren(*device, "0", children);
  EXPECT_TRUE(browsed.ok()) << browsed.error;
  EXPECT_EQ(browsed.shortfall, net::BrowseShortfall::Deadline);
  EXPECT_EQ(browsed.shortfall_detail, "30 of 50 objects read in 1500 ms, the deadline");
  ASSERT_EQ(children.size(), 30u);
  EXPECT_EQ(children.back().id, "1029");

  server.holdFrom(0);
  browsed = point.browseChildren(*device, "0", children);
  EXPECT_EQ(browsed.failure, net::BrowseFailure::NoAnswer);
  EXPECT_EQ(browsed.error, "no answer: 0 objects read in 1500 ms, the deadline");
  EXPECT_EQ(browsed.shortfall, net::BrowseShortfall::None);
  EXPECT_TRUE(children.empty());
  server.holdFrom(SIZE_MAX);
  setLogEnabled(true);
}

// A page that fails fails the whole Browse: no partial list passes for the folder.
TEST(UpnpPagedBrowse, AFailedPageFailsTheBrowse) {
  setLogEnabled(false);
  net::ControlPoint point(pagingOptions(), nullptr);
  FakeUpnpDevice server(net::kMediaServerType, "Paged", "uuid:paged-1");
  server.setChildList("0", items(35));
  server.setPaging({.fault_from = 20});
  std::vector<net::DidlObject> children;
  const net::BrowseResult browsed = point.browseChildren(*described(server), "0", children);
  EXPECT_EQ(browsed.failure, net::BrowseFailure::ServerError) << browsed.error;
  EXPECT_EQ(browsed.server_error, "No such object (701)");
  EXPECT_TRUE(children.empty());
  EXPECT_EQ(server.browseCount(), 3);
  setLogEnabled(true);
}

}  // namespace
}  // namespace velk::test
