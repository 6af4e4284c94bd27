// velk-upnp against fake media servers announced over SSDP multicast in a private network
// namespace: a folder with children, a real empty folder, and Browses that fail (a SOAP fault, an
// answer trickling in at one byte a second, an answer over 1 MiB), each with its exit status and the
// error its JSON names. Skipped where the namespace is refused or minidlna is missing.
#include <string>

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

}  // namespace
}  // namespace velk::test
