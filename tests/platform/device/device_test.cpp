/*
 * Checks the simulated device description: its kind and screen size, the reported system and
 * bundle versions, the executable path, a table of sysctl values, and the preferred languages.
 * These are process-wide settings, so each test sets back what it changed before returning. The
 * language test also saves and restores three locale variables, and it uses a scoped device root
 * so that the standard store it writes into is thrown away afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/defaults/user_defaults.h"
#include "platform/device/device.h"
#include "support/paths.h"

namespace {

namespace device = velk::platform::device;

TEST(Device, KindsAndScreens) {
  struct Case {
    const char* name;
    int width, height;
    bool pad;
  } cases[] = {{"phone", 320, 480, false}, {"tallphone", 320, 568, false}, {"pad", 768, 1024, true}};
  for (const auto& c : cases) {
    // Unknown names such as "watch" give an empty optional.
    auto kind = device::kindFromName(c.name);
    ASSERT_TRUE(kind) << c.name;
    // Screen size and pad idiom follow whichever kind was set last, so the test ends by setting
    // Phone again.
    device::setKind(*kind);
    EXPECT_EQ(device::mainScreenBounds().width, c.width) << c.name;
    EXPECT_EQ(device::mainScreenBounds().height, c.height) << c.name;
    EXPECT_EQ(device::isPadIdiom(), c.pad) << c.name;
  }
  EXPECT_FALSE(device::kindFromName("watch"));
  device::setKind(device::DeviceKind::Phone);
}

TEST(Device, VersionsCoresAndExecutable) {
  // The system version starts at "6.1" and is set back to it after the check.
  EXPECT_EQ(device::systemVersion(), "6.1");
  device::setSystemVersion("7.0.4");
  EXPECT_EQ(device::systemVersion(), "7.0.4");
  device::setSystemVersion("6.1");
  EXPECT_GE(device::processorCount(), 1);
  EXPECT_FALSE(device::bundleVersion().empty());
  const std::string built = device::bundleVersion();
  device::setBundleVersion("1.80");
  EXPECT_EQ(device::bundleVersion(), "1.80");
  EXPECT_EQ(device::bundleInfoValue("CFBundleVersion"), "1.80");
  EXPECT_EQ(device::bundleInfoValue("CFBundleIdentifier"), "org.velkplayer.VelkPlayer");
  // A key the info table lacks gives no value.
  EXPECT_FALSE(device::bundleInfoValue("CFBundleName"));
  // An empty bundle version goes back to the built-in one saved above.
  device::setBundleVersion("");
  EXPECT_EQ(device::bundleVersion(), built);
  // By default the executable path is the target of /proc/self/exe.
  EXPECT_EQ(device::executablePath(), std::filesystem::read_symlink("/proc/self/exe").string());
  device::setExecutablePath("/var/mobile/Applications/ABC/VelkPlayer.app/VelkPlayer");
  EXPECT_EQ(device::executablePath(), "/var/mobile/Applications/ABC/VelkPlayer.app/VelkPlayer");
}

TEST(Device, SysctlTableStartsSettableAndRemovable) {
  // Resetting first keeps the checks independent of values left by other tests.
  device::resetSysctlValues();
  EXPECT_EQ(device::sysctlValue("security.mac.proc_enforce"), 1);
  EXPECT_EQ(device::sysctlValue("security.mac.vnode_enforce"), 1);
  EXPECT_EQ(device::sysctlValue("hw.ncpu"), device::processorCount());
  EXPECT_FALSE(device::sysctlValue("kern.unknown"));
  device::setSysctlValue("security.mac.vnode_enforce", 0);
  EXPECT_EQ(device::sysctlValue("security.mac.vnode_enforce"), 0);
  // Setting nullopt removes the entry, so it reads as missing until the next reset.
  device::setSysctlValue("hw.ncpu", std::nullopt);
  EXPECT_FALSE(device::sysctlValue("hw.ncpu"));
  device::resetSysctlValues();
  EXPECT_EQ(device::sysctlValue("hw.ncpu"), device::processorCount());
}

TEST(Device, LanguagesFromTheStoreElseTheLocale) {
  struct Case {
    const char* locale;
    const char* language;
  } cases[] = {{"zh_CN.UTF-8", "zh-Hans"}, {"zh_SG", "zh-Hans"}, {"zh_TW.Big5", "zh-Hant"},
               {"de_DE.UTF-8", "de"},      {"en_US", "en"},     {"C", "en"},
               {"POSIX", "en"},            {"", "en"},          {"sr_RS@latin", "sr"}};
  // The language is the part before "_", "." or "@", except that Chinese depends on the region: CN
  // and SG give "zh-Hans" and TW gives "zh-Hant". C, POSIX and empty give "en".
  for (const auto& c : cases) EXPECT_EQ(device::languageFromLocale(c.locale), c.language) << c.locale;

  velk::test::ScopedDeviceRoot root;
  const char* saved[3];
  const char* vars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string kept[3];
  // All three variables are cleared, so only the ones set below count.
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(vars[i]);
    if (saved[i]) kept[i] = saved[i];
    unsetenv(vars[i]);
  }
  setenv("LANG", "zh_CN.UTF-8", 1);
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  // LC_MESSAGES wins over LANG, so "fr" is chosen; once it is unset, LANG gives "zh-Hans".
  EXPECT_EQ(device::preferredLanguages(), std::vector<std::string>{"fr"});
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(device::preferredLanguages(), std::vector<std::string>{"zh-Hans"});
  // A list stored under AppleLanguages in the standard store replaces the environment's answer
  // entirely.
  velk::platform::defaults::UserDefaults::standard()->setStringArray("AppleLanguages",
                                                                      {"ja", "en"});
  EXPECT_EQ(device::preferredLanguages(), (std::vector<std::string>{"ja", "en"}));
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(vars[i], kept[i].c_str(), 1);
    else
      unsetenv(vars[i]);
  }
}

}  // namespace
