// When the hardware decoder may be used: the store-app sandbox test.
#include <gtest/gtest.h>

#include "alllib/vt_permission.h"
#include "platform/device/device.h"

namespace velk {
namespace {

TEST(VtPermissionTest, Rule) {
  struct Case {
    const char* path;
    int64_t proc, vnode;
    bool permitted;
  };
  const Case cases[] = {
      {"/var/mobile/Applications/ABCD/Velk.app/Velk", 1, 1, false},  // sandboxed store app
      {"/var/mobile/Applications/ABCD/Velk.app/Velk", 0, 1, true},   // enforcement off
      {"/var/mobile/Applications/ABCD/Velk.app/Velk", 1, 0, true},
      {"/var/mobile/Applications/ABCD/Velk.app/Velk", 0, 0, true},
      {"/var/mobile/Applications/X", 1, 1, false},  // 26 characters
      {"/var/mobile/Applications/", 1, 1, true},    // 25 characters: not longer than 25
      {"/var/mobile/applications/ABCD/Velk.app/Velk", 1, 1, true},  // case matters
      {"/Applications/Velk.app/Velk", 1, 1, true},  // an unsandboxed system app
      {"", 1, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(videoToolboxPermitted(c.path, c.proc, c.vnode), c.permitted)
        << c.path << " " << c.proc << " " << c.vnode;
  }
}

TEST(VtPermissionTest, AskedOfThePlatformOnceAndKept) {
  namespace device = platform::device;
  device::setExecutablePath("/var/mobile/Applications/ABCD/Velk.app/Velk");
  device::setSysctlValue("security.mac.proc_enforce", 1);
  device::setSysctlValue("security.mac.vnode_enforce", 1);
  EXPECT_EQ(DarwinHasVideoToolboxDecoder(), 0);
  EXPECT_EQ(GetDarwinExecutablePath(), "/var/mobile/Applications/ABCD/Velk.app/Velk");
  device::setSysctlValue("security.mac.vnode_enforce", 0);
  EXPECT_EQ(DarwinHasVideoToolboxDecoder(), 0);  // computed once per process
  device::resetSysctlValues();
}

}  // namespace
}  // namespace velk
