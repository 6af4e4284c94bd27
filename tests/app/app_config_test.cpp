/*
 * Checks AppConfig's version and device queries against values set through the platform device and
 * user-defaults hooks, and checks that the hub is chosen by device kind. It also covers the
 * colour-to-hex conversions both ways and the encoding name table with its UTF-8 decoders. Tests
 * change process-wide state (device kind, sysctl values, bundle and system versions, hub
 * instances) and set it back at their end. Later checks depend on that, such as the 6.1 system
 * version expected by default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/app_config.h"
#include "app/app_hub.h"
#include "app/color_text.h"
#include "app/shared_fields.h"
#include "app/text_encoding.h"
#include "platform/defaults/user_defaults.h"
#include "platform/device/device.h"
#include "support/paths.h"

namespace {

using velk::AppConfig;
using velk::RgbaColor;
namespace device = velk::platform::device;

TEST(AppConfig, AppVersionDropsTheDotsAfterItsSecondCharacter) {
  struct Case {
    const char* bundle;
    const char* app;
  } cases[] = {{"1.2.3", "1.23"}, {"2.10.1", "2.101"}, {"10", "10"}, {"1.0", "1.0"},
               {"1", "1"},        {"", ""},            {"12.3.4", "1234"}};
  // The first two characters are kept as they are and every later dot is removed: "1.2.3" keeps
  // "1." and gives "1.23", while "12.3.4" keeps "12" and gives "1234".
  for (const auto& c : cases) EXPECT_EQ(AppConfig::appVersionFromBundleVersion(c.bundle), c.app);
  // Through the bundle's version text ("" there stands for the build constant).
  for (const auto& c : cases) {
    // The empty bundle case is skipped here, because an empty bundle version means the build
    // constant rather than empty text.
    if (!*c.bundle) continue;
    device::setBundleVersion(c.bundle);
    EXPECT_EQ(AppConfig::getAPPVersion(), c.app) << c.bundle;
  }
  device::setBundleVersion("");
  EXPECT_EQ(AppConfig::getCurAppType(), 6);
}

TEST(AppConfig, DeviceFacts) {
  device::setKind(device::DeviceKind::Pad);
  EXPECT_TRUE(AppConfig::isPad());
  EXPECT_FALSE(AppConfig::islongface());
  device::setKind(device::DeviceKind::TallPhone);
  EXPECT_FALSE(AppConfig::isPad());
  EXPECT_TRUE(AppConfig::islongface());
  device::setKind(device::DeviceKind::Phone);
  EXPECT_FALSE(AppConfig::islongface());

  device::setSysctlValue("hw.ncpu", 3);
  EXPECT_EQ(AppConfig::getNumberOfCores(), 3);
  // With no hw.ncpu value the core count falls back to 1.
  device::setSysctlValue("hw.ncpu", std::nullopt);
  EXPECT_EQ(AppConfig::getNumberOfCores(), 1);
  device::resetSysctlValues();

  EXPECT_FLOAT_EQ(AppConfig::getIOSVersion(), 6.1f);
  device::setSystemVersion("7.0.4");
  // Only the major and minor parts are kept, so "7.0.4" reads as 7.0.
  EXPECT_FLOAT_EQ(AppConfig::getIOSVersion(), 7.0f);
  device::setSystemVersion("6.1");

  velk::test::ScopedDeviceRoot root;
  auto store = velk::platform::defaults::UserDefaults::standard();
  store->setStringArray("AppleLanguages", {"zh-Hans", "en"});
  // Only the first preferred language counts, and only zh-Hans: "en" first or zh-Hant gives false.
  EXPECT_TRUE(AppConfig::isChinese());
  store->setStringArray("AppleLanguages", {"en", "zh-Hans"});
  EXPECT_FALSE(AppConfig::isChinese());
  store->setStringArray("AppleLanguages", {"zh-Hant"});
  EXPECT_FALSE(AppConfig::isChinese());
}

struct FakeHub : velk::AppHub {
  velk::MediaFactory* mediaFactory() override { return nullptr; }
  velk::AvDecoderLib* avDecoder() override { return decoder; }
  velk::AvDecoderLib* decoder = nullptr;
};

TEST(AppConfig, TheHubIsThatOfTheDeviceKind) {
  FakeHub phone, pad;
  // The pointer is cast only to give the pad hub a non-null decoder to compare against.
  pad.decoder = reinterpret_cast<velk::AvDecoderLib*>(&pad);  // only compared, never used
  // With no hub set for the device kind, getDecoder gives null.
  EXPECT_EQ(AppConfig::getDecoder(), nullptr);
  velk::AppHub::setInstance(velk::AppHub::Slot::Phone, &phone);
  velk::AppHub::setInstance(velk::AppHub::Slot::Pad, &pad);
  device::setKind(device::DeviceKind::Phone);
  EXPECT_EQ(AppConfig::getCurrentInstance(), &phone);
  EXPECT_EQ(AppConfig::getDecoder(), nullptr);
  device::setKind(device::DeviceKind::Pad);
  EXPECT_EQ(AppConfig::getCurrentInstance(), &pad);
  EXPECT_EQ(AppConfig::getDecoder(), pad.decoder);
  device::setKind(device::DeviceKind::Phone);
  velk::AppHub::setInstance(velk::AppHub::Slot::Phone, nullptr);
  velk::AppHub::setInstance(velk::AppHub::Slot::Pad, nullptr);
}

TEST(ColorText, ConversionsBothWays) {
  struct Out {
    RgbaColor color;
    const char* hex;
  } outs[] = {{{1, 1, 1, 1}, "FFFFFF"},           {{0, 0, 0, 1}, "000000"},
              {{0.5, 0.5, 0.5, 1}, "7F7F7F"},       {{1 / 3.0, 1 / 3.0, 1 / 3.0, 1}, "555555"},
              {{-0.5, 2.0, NAN, 0.2}, "00FF00"},    {{0.999, 0.003, 1, 1}, "FE00FF"}};
  for (const auto& o : outs) EXPECT_EQ(velk::hexValueFromColor(o.color), o.hex);

  struct In {
    const char* hex;
    int r, g, b;  // of 255
  } ins[] = {{"FFFFFF", 255, 255, 255}, {"555555", 85, 85, 85}, {"ff8000", 255, 128, 0},
             {"", 0, 0, 0},             {"FFF", 255, 0, 0},     {"GG00FF", 0, 0, 255},
             {"12345", 0x12, 0x34, 0},  {"FFFFFFFF", 255, 255, 255}, {"-1FFFF", 0, 255, 255}};
  for (const auto& i : ins) {
    RgbaColor c = velk::colorFromHexValue(i.hex);
    EXPECT_DOUBLE_EQ(c.red, i.r / 255.0) << i.hex;
    EXPECT_DOUBLE_EQ(c.green, i.g / 255.0) << i.hex;
    EXPECT_DOUBLE_EQ(c.blue, i.b / 255.0) << i.hex;
    // Alpha is always 1, whatever the text.
    EXPECT_DOUBLE_EQ(c.alpha, 1.0) << i.hex;
  }
}

TEST(SharedFields, EncodingTableEntriesAllHaveAConverter) {
  const auto& table = velk::SharedFields::encodingDic();
  // Both calls return the same table object, not a copy.
  EXPECT_EQ(&table, &velk::SharedFields::encodingDic());
  ASSERT_EQ(table.size(), 33u);
  std::set<std::string> names;
  for (const auto& [name, value] : table) {
    names.insert(name);
    EXPECT_TRUE(velk::text_encoding::charsetForEncoding(value)) << name;
  }
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(velk::SharedFields::encodingForName("Auto"), 10u);
  EXPECT_EQ(velk::SharedFields::encodingForName("Unicode(UTF-16)"), 10u);
  EXPECT_EQ(velk::SharedFields::encodingForName("Unicode(UTF-32LE)"), 0x9C000100u);
  EXPECT_EQ(velk::SharedFields::encodingForName("Janpanese(Windows,DOS)"), 1056u);
  // Names are matched exactly as they are spelled in the table, so the other spelling finds
  // nothing.
  EXPECT_FALSE(velk::SharedFields::encodingForName("Japanese(Windows,DOS)"));
}

TEST(TextEncoding, EachKindOfConverterDecodes) {
  using velk::text_encoding::decodeToUtf8;
  struct Case {
    uint32_t encoding;
    std::string bytes;
    const char* utf8;
  } cases[] = {
      {10, std::string("\0A", 2), "A"},                                       // UTF-16: big endian
      {10, std::string("\xfe\xff\0A", 4), "\xef\xbb\xbf" "A"},               // a mark is U+FEFF
      {0x94000100, std::string("A\0", 2), "A"},                               // UTF-16LE
      {0x98000100, std::string("\0\0\0A", 4), "A"},                           // UTF-32BE
      {1282, "\xcf\xf0\xe8", "\xd0\x9f\xd1\x80\xd0\xb8"},                     // cp1251 "При"
      {1056, "\x82\xa0", "\xe3\x81\x82"},                                     // cp932 hiragana a
      {1, "\x82\xa0", "\xe3\x81\x82"},                                        // Mac Japanese
      {0, "caf\x8e", "caf\xc3\xa9"},                                          // Mac Roman
      {7, "\x80", "\xd0\x90"},                                                // Mac Cyrillic
      {6, "\xa1", "\xce\x93"},                                                // Mac Greek Gamma
      {35, "\xda", "\xc4\x9e"},                                               // Mac Turkish G breve
      {4, "\xc7", "\xd8\xa7"},                                                // Mac Arabic alef
      {5, "\xe0", "\xd7\x90"},                                                // Mac Hebrew alef
      {21, "\xa1", "\xe0\xb8\x81"},                                           // Mac Thai ko kai
      {2565, "~{Dc~}", "\xe4\xbd\xa0"},                                       // HZ
      {1586, "\x81\x30\x81\x30", "\xc2\x80"},                                 // GB 18030
      {0x0500, "\x80\x81\xe4\xff", "\xe2\x82\xac\xc2\x81\xc3\xa4\xc3\xbf"},     // Windows Latin 1
  };
  for (const auto& c : cases) {
    // decodeToUtf8 returns an empty optional, rather than text, when the bytes do not decode.
    auto out = decodeToUtf8(c.bytes, c.encoding);
    ASSERT_TRUE(out) << c.encoding;
    EXPECT_EQ(*out, c.utf8) << c.encoding;
  }
  // Bytes that are not valid in the encoding, and numbers without a converter.
  EXPECT_FALSE(decodeToUtf8("\x82", 1056));           // cut double-byte character
  EXPECT_FALSE(decodeToUtf8("\x90", 21));             // undefined in Mac Thai
  // A single byte cannot form a UTF-16 code unit.
  EXPECT_FALSE(decodeToUtf8(std::string("A", 1), 0x94000100));
  // An encoding number with no converter gives no result.
  EXPECT_FALSE(decodeToUtf8("x", 12345));
}

}  // namespace
