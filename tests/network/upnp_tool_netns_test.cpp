// velk-upnp against fake media servers announced over SSDP multicast in a private network
// namespace: a folder with children, a real empty folder, and Browses that fail (a SOAP fault, an
// answer trickling in at one byte a second, an answer over 1 MiB), each with its exit status and the
// error its JSON names, and a listing cut short by the deadline. Skipped where the namespace is refused or minidlna is missing.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/upnp_fake_device.h"
#include "platform/net/control_point.h"
#include "platform/net/upnp_netns.h"
#include "support/command.h"
#include "support/paths.h"

namespace velk::test {
namespace {

TEST(VelkUpnpNetns, FailedBrowsesExitNonZeroAndNameTheirError) {
  IN_NETNS();
  namespace net = platform::net;
  FakeUpnpDevice good(net::kMediaServerType, "Good", "uuid:good-1");
  good.setChildren("0", didl(didlContainer("1", "Video")));
  good.setChildren("2", didl(""));
  FakeUpnpDevice slow(net::kMediaServerType, "Slow", "uuid:slow-1");
  slow.setChildren("0", didl(didlContainer("1", "Video")));
  slow.setBrowseAnswer(FakeUpnpDevice::BrowseAnswer::Trickle);
  FakeUpnpDevice big(net::kMediaServerType, "Big", "uuid:big-1");
  std::string many;
  while (many.size() < (1u << 20)) many += didlContainer(std::to_string(many.size()), "Folder");
  big.setChildren("0", didl(many));
  const Announcer announcer({good.aliveNotify(), slow.aliveNotify(), big.aliveNotify()});

  const std::string tool = binaryDir() + "/tools/velk-upnp/velk-upnp --interface 127.0.0.1 --wait 3 --browse ";
  struct Case {
    std::string args;
    std::string output;  // the JSON line, then "exit N"
  };
  const Case cases[] = {
      {"Good", "{\"items\": [{\"title\": \"Video\", \"id\": \"1\", \"container\": true, \"url\": \"\"}]}\nexit 0\n"},
      {"Good --object 2", "{\"items\": []}\nexit 0\n"},
      {"Good --object 9",
       "{\"items\": [], \"error\": {\"kind\": \"server error\", \"detail\": \"status 500, fault: No such object "
       "(701)\"}}\nexit 3\n"},
      {"Slow", "{\"items\": [], \"error\": {\"kind\": \"no answer\", \"detail\": \"timed out\"}}\nexit 3\n"},
      {"Big", "{\"items\": [], \"error\": {\"kind\": \"bad answer\", \"detail\": \"body too large\"}}\nexit 3\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runCommand(tool + c.args + " 2>/dev/null; echo \"exit $?\""), c.output) << c.args;
  EXPECT_EQ(slow.browseCount(), 1);
}

// Past --deadline the pages that came are listed, the run succeeds, and "shortfall" says how far
// the listing came.
TEST(VelkUpnpNetns, ADeadlineListsWhatCameAndSaysSo) {
  IN_NETNS();
  namespace net = platform::net;
  FakeUpnpDevice paged(net::kMediaServerType, "Paged", "uuid:paged-1");
  std::vector<std::string> tracks;
  for (int i = 0; i < 1200; ++i) tracks.push_back(didlItem(std::to_string(i), "t", "http://127.0.0.1:9/t.mp3"));
  paged.setChildList("0", tracks);
  paged.holdFrom(500);  // the first page of 500, then nothing
  const Announcer announcer({paged.aliveNotify()});
  const std::string out = runCommand(binaryDir() +
                                     "/tools/velk-upnp/velk-upnp --interface 127.0.0.1 --wait 3 --browse Paged "
                                     "--deadline 1 2>/dev/null; echo \"exit $?\"");
  paged.holdFrom(SIZE_MAX);
  EXPECT_NE(out.find("\"shortfall\": {\"kind\": \"deadline\", \"detail\": \"500 of 1200 objects read in 1000 ms, "
                     "the deadline\"}}\nexit 0\n"),
            std::string::npos)
      << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  size_t titles = 0;
  for (size_t at = out.find("\"title\""); at != std::string::npos; at = out.find("\"title\"", at + 1)) ++titles;
  EXPECT_EQ(titles, 500u);
  EXPECT_EQ(out.find("\"error\""), std::string::npos);
}

}  // namespace
}  // namespace velk::test
