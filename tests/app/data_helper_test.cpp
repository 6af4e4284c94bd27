/*
 * Tests that DataHelper's settings getters write their defaults into the standard settings file on
 * first read and return what the setters stored, that number texts read as integers, that the
 * font-size default follows the device kind at the first read, and that the media home is made
 * under the device root. Each test starts from a fresh velk::test::ScopedDeviceRoot. keyTable rows
 * drive the first test: every row pairs a key with a getter turned into text, a setter to a
 * non-default value, the expected texts and the stored default. reloadStandardStore runs between
 * writing and reading so that values come back through the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/data_helper.h"
#include "platform/core/device_paths.h"
#include "platform/defaults/user_defaults.h"
#include "platform/device/device.h"
#include "support/paths.h"

namespace {

using velk::DataHelper;
using velk::RgbaColor;
using velk::platform::defaults::UserDefaults;
using velk::platform::defaults::Value;
namespace device = velk::platform::device;

// The text overloads give every getter's result one comparable form: booleans as YES or NO,
// strings in quotes so an empty one still shows, and colours as six hex digits.
std::string text(bool b) { return b ? "YES" : "NO"; }
std::string text(int i) { return std::to_string(i); }
std::string text(const std::string& s) { return "\"" + s + "\""; }
std::string text(const RgbaColor& c) { return velk::hexValueFromColor(c); }

// Reads the settings file afresh, apart from the process store.
UserDefaults fileStore() { return UserDefaults(UserDefaults::standardDevicePath()); }

// Makes the process store load its file again.
void reloadStandardStore() {
  // The root is saved first so that it can be put back before the temporary directory is removed
  // at the end of the scope.
  std::string root = velk::platform::deviceRoot();
  velk::test::TempDir elsewhere;
  // Only one call to UserDefaults::standard runs under the temporary root.
  velk::platform::setDeviceRoot(elsewhere.path());
  (void)UserDefaults::standard();
  velk::platform::setDeviceRoot(root);
}

// One settings key with everything the first test checks about it.
struct KeyCase {
  const char* key;
  std::function<std::string()> get;
  std::function<void()> set_other;  // a value other than the default
  std::string default_text;
  std::string other_text;
  // This is the Value the file must hold after the first reads, and its kind is part of the check:
  // "step" is stored as the string "30" while its getter returns the number 30.
  Value stored_default;
};

std::vector<KeyCase> keyTable() {
  auto b = [](bool v) { return Value::ofBool(v); };
  auto n = [](const char* v) { return Value::ofString(v); };
  // b, n and i build boolean, string and integer Values; n is used for number-like settings such
  // as "sleep" because they are stored as strings.
  auto i = [](int v) { return Value::ofInteger(v); };
  using D = DataHelper;
  // The shadow colour {0.5, 0, 0} is expected back as "7F0000" because 127.5 is truncated.
  return {
      {"useipod", [] { return text(D::useIpod()); }, [] { D::setUseIpod(false); }, "YES", "NO", b(true)},
      {"remember", [] { return text(D::useRemember()); }, [] { D::setUseRemember(false); }, "YES", "NO", b(true)},
      {"consecutive", [] { return text(D::useConsecutive()); }, [] { D::setUseConsecutive(true); }, "NO", "YES", b(false)},
      {"lockscreen", [] { return text(D::useScreenLock()); }, [] { D::setUseScreenLock(true); }, "NO", "YES", b(false)},
      {"bgplay", [] { return text(D::useBgPlay()); }, [] { D::setUseBgPlay(true); }, "NO", "YES", b(false)},
      {"share", [] { return text(D::useShare()); }, [] { D::setUseShare(true); }, "NO", "YES", b(false)},
      {"step", [] { return text(D::getStepValue()); }, [] { D::setStepValue(0); }, "30", "0", n("30")},
      {"gesture", [] { return text(D::useGesture()); }, [] { D::setUseGesture(false); }, "YES", "NO", b(true)},
      {"st", [] { return text(D::useSubtitle()); }, [] { D::setUseSubtitle(false); }, "YES", "NO", b(true)},
      {"db", [] { return text(D::useDeblock()); }, [] { D::setUseDeblock(true); }, "NO", "YES", b(false)},
      {"usebackup", [] { return text(D::useBackup()); }, [] { D::setUseBackup(true); }, "NO", "YES", b(false)},
      {"pw", [] { return text(D::usePassword()); }, [] { D::setUsePassword(true); }, "NO", "YES", b(false)},
      {"apppw", [] { return text(D::useAppPassword()); }, [] { D::setUseAppPassword(true); }, "NO", "YES", b(false)},
      {"appcode", [] { return text(D::getAppCode()); }, [] { D::setAppCode("1234"); }, "\"\"", "\"1234\"", n("")},
      {"usesleep", [] { return text(D::useSleep()); }, [] { D::setUseSleep(true); }, "NO", "YES", b(false)},
      {"sleep", [] { return text(D::getSleepValue()); }, [] { D::setSleepValue(1800); }, "600", "1800", n("600")},
      {"sort", [] { return text(D::getSortType()); }, [] { D::setSortType(3); }, "0", "3", n("0")},
      {"bgindex", [] { return text(D::getBgIndex()); }, [] { D::setBgIndex(6); }, "0", "6", n("0")},
      {"fontsize", [] { return text(D::getFontSize()); }, [] { D::setFontSize(24); }, "18", "24", i(18)},
      {"fontoffset", [] { return text(D::getFontOffset()); }, [] { D::setFontOffset(-5); }, "20", "-5", i(20)},
      {"shadowradius", [] { return text(D::getShadowRadius()); }, [] { D::setShadowRadius(0); }, "2", "0", i(2)},
      {"bordersize", [] { return text(D::getBorderSize()); }, [] { D::setBorderSize(4); }, "2", "4", i(2)},
      {"fontcolor", [] { return text(D::getFontColor()); }, [] { D::setFontColor({1, 1, 0, 1}); }, "FFFFFF", "FFFF00", n("FFFFFF")},
      {"shadowcolor", [] { return text(D::getShadowColor()); }, [] { D::setShadowColor({0.5, 0, 0, 1}); }, "000000", "7F0000", n("000000")},
      {"bordercolor", [] { return text(D::getBorderColor()); }, [] { D::setBorderColor({0, 0, 1, 1}); }, "555555", "0000FF", n("555555")},
  };
}

// The table holds every key the file may hold after the first reads, so the key count below proves
// that no other key got a default.
TEST(DataHelper, EveryKeyStoresItsDefaultWithItsKindAndKeepsWhatIsSet) {
  velk::test::ScopedDeviceRoot root;
  device::setKind(device::DeviceKind::Phone);
  auto table = keyTable();
  // These first reads are what write the defaults into the file.
  for (const auto& c : table) EXPECT_EQ(c.get(), c.default_text) << c.key;
  {
    UserDefaults file = fileStore();
    for (const auto& c : table) {
      auto stored = file.objectForKey(c.key);
      ASSERT_TRUE(stored) << c.key;
      EXPECT_EQ(*stored, c.stored_default) << c.key;
    }
    EXPECT_EQ(file.keys().size(), table.size());  // "password" and "retina" have no default
  }
  // After a reload the defaults must come back from the file and not from memory.
  reloadStandardStore();
  for (const auto& c : table) EXPECT_EQ(c.get(), c.default_text) << c.key;

  for (const auto& c : table) c.set_other();
  // These two keys have no default, so they appear in the file only once they are set.
  DataHelper::setNewPassword("pw");
  DataHelper::setUseRetina(true);
  reloadStandardStore();
  for (const auto& c : table) EXPECT_EQ(c.get(), c.other_text) << c.key;
  UserDefaults file = fileStore();
  EXPECT_EQ(file.stringForKey("password"), "pw");
  EXPECT_EQ(file.objectForKey("retina"), Value::ofBool(true));
  // Setting the step to 0 keeps the string kind of its default.
  EXPECT_EQ(file.objectForKey("step"), Value::ofString("0"));
}

// The default is taken from the device kind only once: the Pad's 30 is stored, and switching to
// Phone later does not change it.
TEST(DataHelper, FontSizeDefaultIsDecidedAtTheFirstRead) {
  {
    velk::test::ScopedDeviceRoot root;
    device::setKind(device::DeviceKind::Pad);
    EXPECT_EQ(DataHelper::getFontSize(), 30);
    device::setKind(device::DeviceKind::Phone);
    EXPECT_EQ(DataHelper::getFontSize(), 30);
  }
  velk::test::ScopedDeviceRoot root;
  // A new root has no stored font size, and with the kind left at Phone the default is 18.
  EXPECT_EQ(DataHelper::getFontSize(), 18);
}

TEST(DataHelper, NumberTextsReadTheirIntegerValue) {
  velk::test::ScopedDeviceRoot root;
  auto store = UserDefaults::standard();
  store->setString("step", "45");
  EXPECT_EQ(DataHelper::getStepValue(), 45);
  // A text that is not a number reads as 0.
  store->setString("step", "abc");
  EXPECT_EQ(DataHelper::getStepValue(), 0);
  store->setInteger("sleep", 90);  // another kind still reads
  EXPECT_EQ(DataHelper::getSleepValue(), 90);
  store->setString("fontcolor", "12");  // a short colour reads its missing pieces as 0
  // The colour text is read pair by pair, and each missing pair counts as 0.
  EXPECT_EQ(velk::hexValueFromColor(DataHelper::getFontColor()), "120000");
}

TEST(DataHelper, MediaHomeIsMadeUnderTheDeviceRoot) {
  {
    velk::test::ScopedDeviceRoot root;
    // getHomeDirectory only returns the path and creates nothing.
    EXPECT_EQ(DataHelper::getHomeDirectory(), "/var/mobile/Media");
    EXPECT_FALSE(std::filesystem::exists(root.host("/var/mobile/Media")));
    // getPlusHomeDirectory returns the same path and also creates the directory under the host
    // root.
    EXPECT_EQ(DataHelper::getPlusHomeDirectory(), "/var/mobile/Media");
    EXPECT_TRUE(std::filesystem::is_directory(root.host("/var/mobile/Media")));
    EXPECT_EQ(DataHelper::recordFilePath(), "/var/mobile/Media/record");
    EXPECT_EQ(DataHelper::savedStreamFilePath(), "/var/mobile/Media/savedstream");
  }
  velk::test::ScopedDeviceRoot root;
  // When a plain file already stands at the media path, getPlusSysDirectory still returns the path
  // and leaves the file as it is.
  ASSERT_TRUE(velk::test::writeFile(root.host("/var/mobile/Media"), "a plain file"));
  EXPECT_EQ(DataHelper::getPlusSysDirectory(), "/var/mobile/Media");
  EXPECT_TRUE(std::filesystem::is_regular_file(root.host("/var/mobile/Media")));
}

}  // namespace
