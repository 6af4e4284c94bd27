/*
 * Implements the static settings facade over the standard UserDefaults store. Private helpers
 * either write a value and synchronise, or read one after seeding a missing key's default through
 * the key's own public setter. Booleans and integers are stored natively, several counts as
 * decimal text and colours as six-digit hexadecimal text. The remaining functions resolve the
 * fixed media home, read and write the media-record plist there, and forward to the current hub's
 * MediaFactory when one exists.
 */
#include "app/data_helper.h"

#include "app/app_config.h"
#include "app/app_hub.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "platform/core/log.h"
#include "platform/core/path_util.h"
#include "platform/core/strformat.h"
#include "platform/defaults/plist_file.h"
#include "platform/defaults/text_numbers.h"
#include "platform/defaults/user_defaults.h"
#include "platform/fs/file_manager.h"
#include "platform/plist/plist.h"

namespace velk {

namespace {

using platform::defaults::UserDefaults;

// The record file and the saved-streams file both live under this fixed path.
constexpr const char* kMediaHome = "/var/mobile/Media";
// Owner read-write, others read-only, applied when the record file is written.
constexpr unsigned kRecordFileMode = 0644;

// Fetched again on every call rather than cached in this file.
std::shared_ptr<UserDefaults> store() { return UserDefaults::standard(); }

// Each setter writes the store through; synchronize() makes sure of it after a failed write.
void setBoolKey(const char* key, bool value) {
  auto s = store();
  s->setBool(key, value);
  s->synchronize();
}
// Number-text keys hold decimal text: 600 is stored as "600" and read back through intValueOfText.
void setNumberTextKey(const char* key, int value) {
  auto s = store();
  s->setString(key, strformat("%d", value));
  s->synchronize();
}
void setIntegerKey(const char* key, int value) {
  auto s = store();
  s->setInteger(key, value);
  s->synchronize();
}
void setTextKey(const char* key, const std::string& value) {
  auto s = store();
  s->setString(key, value);
  s->synchronize();
}
void setColorKey(const char* key, const RgbaColor& color) {
  setTextKey(key, hexValueFromColor(color));
}

// A missing key is seeded by calling the key's public setter with the fallback, so the default
// takes the same write-and-synchronise path as a user change. The answer is then read back from
// the store, not taken from the fallback.
bool getBoolKey(const char* key, bool fallback, void (*setter)(bool)) {
  auto s = store();
  if (!s->hasKey(key)) setter(fallback);
  return s->boolForKey(key);
}
int getNumberTextKey(const char* key, int fallback, void (*setter)(int)) {
  auto s = store();
  if (!s->hasKey(key)) setter(fallback);
  auto text = s->stringForKey(key);
  // A key that holds no text reads as 0, not as the fallback.
  return text ? platform::intValueOfText(*text) : 0;
}
int getIntegerKey(const char* key, int fallback, void (*setter)(int)) {
  auto s = store();
  if (!s->hasKey(key)) setter(fallback);
  int64_t v = s->integerForKey(key);
  // The store's 64-bit integer is clamped into int: a stored 5000000000 reads as INT32_MAX.
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}
RgbaColor getColorKey(const char* key, const RgbaColor& fallback,
                      void (*setter)(const RgbaColor&)) {
  auto s = store();
  if (!s->hasKey(key)) setter(fallback);
  // A key without text reads as "", in which every pair is missing, so the colour comes back
  // black.
  return colorFromHexValue(s->stringForKey(key).value_or(""));
}

}  // namespace

bool DataHelper::useIpod() { return getBoolKey("useipod", true, setUseIpod); }
void DataHelper::setUseIpod(bool v) { setBoolKey("useipod", v); }
bool DataHelper::useRemember() { return getBoolKey("remember", true, setUseRemember); }
void DataHelper::setUseRemember(bool v) { setBoolKey("remember", v); }
bool DataHelper::useConsecutive() { return getBoolKey("consecutive", false, setUseConsecutive); }
void DataHelper::setUseConsecutive(bool v) { setBoolKey("consecutive", v); }
bool DataHelper::useScreenLock() { return getBoolKey("lockscreen", false, setUseScreenLock); }
void DataHelper::setUseScreenLock(bool v) { setBoolKey("lockscreen", v); }
bool DataHelper::useBgPlay() { return getBoolKey("bgplay", false, setUseBgPlay); }
void DataHelper::setUseBgPlay(bool v) { setBoolKey("bgplay", v); }
bool DataHelper::useShare() { return getBoolKey("share", false, setUseShare); }
void DataHelper::setUseShare(bool v) { setBoolKey("share", v); }
// The step is kept as number text, not as a native integer.
int DataHelper::getStepValue() { return getNumberTextKey("step", 30, setStepValue); }
void DataHelper::setStepValue(int v) { setNumberTextKey("step", v); }
bool DataHelper::useGesture() { return getBoolKey("gesture", true, setUseGesture); }
void DataHelper::setUseGesture(bool v) { setBoolKey("gesture", v); }
bool DataHelper::useSubtitle() { return getBoolKey("st", true, setUseSubtitle); }
void DataHelper::setUseSubtitle(bool v) { setBoolKey("st", v); }
bool DataHelper::useDeblock() { return getBoolKey("db", false, setUseDeblock); }
void DataHelper::setUseDeblock(bool v) { setBoolKey("db", v); }
bool DataHelper::useBackup() { return getBoolKey("usebackup", false, setUseBackup); }
void DataHelper::setUseBackup(bool v) { setBoolKey("usebackup", v); }
bool DataHelper::usePassword() { return getBoolKey("pw", false, setUsePassword); }
void DataHelper::setUsePassword(bool v) { setBoolKey("pw", v); }
void DataHelper::setNewPassword(const std::string& v) { setTextKey("password", v); }
bool DataHelper::useAppPassword() { return getBoolKey("apppw", false, setUseAppPassword); }
void DataHelper::setUseAppPassword(bool v) { setBoolKey("apppw", v); }
void DataHelper::setUseRetina(bool v) { setBoolKey("retina", v); }
bool DataHelper::useSleep() { return getBoolKey("usesleep", false, setUseSleep); }
void DataHelper::setUseSleep(bool v) { setBoolKey("usesleep", v); }
int DataHelper::getSleepValue() { return getNumberTextKey("sleep", 600, setSleepValue); }
void DataHelper::setSleepValue(int v) { setNumberTextKey("sleep", v); }
int DataHelper::getSortType() { return getNumberTextKey("sort", 0, setSortType); }
void DataHelper::setSortType(int v) { setNumberTextKey("sort", v); }
int DataHelper::getBgIndex() { return getNumberTextKey("bgindex", 0, setBgIndex); }
void DataHelper::setBgIndex(int v) { setNumberTextKey("bgindex", v); }
int DataHelper::getFontSize() {
  // The idiom is checked only when the key is missing; after the first read the stored size stays,
  // whatever the device.
  return getIntegerKey("fontsize", AppConfig::isPad() ? 30 : 18, setFontSize);
}
void DataHelper::setFontSize(int v) { setIntegerKey("fontsize", v); }
int DataHelper::getFontOffset() { return getIntegerKey("fontoffset", 20, setFontOffset); }
void DataHelper::setFontOffset(int v) { setIntegerKey("fontoffset", v); }
int DataHelper::getShadowRadius() { return getIntegerKey("shadowradius", 2, setShadowRadius); }
void DataHelper::setShadowRadius(int v) { setIntegerKey("shadowradius", v); }
int DataHelper::getBorderSize() { return getIntegerKey("bordersize", 2, setBorderSize); }
void DataHelper::setBorderSize(int v) { setIntegerKey("bordersize", v); }

// Same seed-then-read pattern as the helpers, written inline because no text getter helper exists.
std::string DataHelper::getAppCode() {
  auto s = store();
  // An empty code is stored the first time, so a later read finds the key and returns "".
  if (!s->hasKey("appcode")) setAppCode("");
  return s->stringForKey("appcode").value_or("");
}
void DataHelper::setAppCode(const std::string& v) { setTextKey("appcode", v); }

RgbaColor DataHelper::getFontColor() {
  return getColorKey("fontcolor", RgbaColor{1, 1, 1, 1}, setFontColor);
}
void DataHelper::setFontColor(const RgbaColor& c) { setColorKey("fontcolor", c); }
RgbaColor DataHelper::getShadowColor() {
  return getColorKey("shadowcolor", RgbaColor{0, 0, 0, 1}, setShadowColor);
}
void DataHelper::setShadowColor(const RgbaColor& c) { setColorKey("shadowcolor", c); }
RgbaColor DataHelper::getBorderColor() {
  // One third times 255 gives 85, so the first read stores "555555".
  return getColorKey("bordercolor", RgbaColor{1 / 3.0, 1 / 3.0, 1 / 3.0, 1}, setBorderColor);
}
void DataHelper::setBorderColor(const RgbaColor& c) { setColorKey("bordercolor", c); }

std::string DataHelper::getHomeDirectory() { return kMediaHome; }

std::string DataHelper::getPlusHomeDirectory() {
  // Makes the folder only when nothing exists at the path; a failure is only logged, and the path
  // is returned either way.
  if (!platform::fs::fileExists(kMediaHome)) {
    std::error_code ec;
    if (!platform::fs::createDirectory(kMediaHome, true, ec))
      logf("media home %s not made: %s", kMediaHome, ec.message().c_str());
  }
  return kMediaHome;
}

// The system folder is the media home itself, so the record file lands there too.
std::string DataHelper::getPlusSysDirectory() { return getPlusHomeDirectory(); }

// Plain concatenation gives "/var/mobile/Media/record", the same form appendingPathComponent gives
// for savedstream.
std::string DataHelper::recordFilePath() { return getPlusSysDirectory() + "/record"; }

std::string DataHelper::savedStreamFilePath() {
  return appendingPathComponent(getPlusHomeDirectory(), "savedstream");
}

// With no current hub the answer is null, and the forwarders below then do nothing.
MediaFactory* DataHelper::getMediaFactory() {
  AppHub* hub = AppConfig::getCurrentInstance();
  return hub ? hub->mediaFactory() : nullptr;
}

void DataHelper::refreshCurrentDirectory() {
  if (MediaFactory* factory = getMediaFactory()) factory->refreshCurrentDirectory();
}

void DataHelper::saveAllMedia() {
  if (MediaFactory* factory = getMediaFactory()) factory->saveMediaInfos();
}

// The validator accepts only a plist that converts to a string array, so a well-formed file of
// another shape is reported as Corrupt, not Read.
bool DataHelper::fetchMediaInfo(std::vector<std::string>& list) {
  auto read = platform::defaults::readPlistFile(
      recordFilePath(),
      [](const platform::plist::Value& root) {
        return platform::plist::fromStringArray(root).has_value();
      },
      "media-record file");
  switch (read.status) {
    case platform::defaults::PlistFileRead::Status::Read:
      // The validator has already accepted this value, so the conversion yields an array here.
      list = *platform::plist::fromStringArray(*read.value);
      return true;
    case platform::defaults::PlistFileRead::Status::Corrupt:
      // A corrupt file empties the list but still answers true, so the caller may save a fresh
      // list.
      list.clear();
      return true;
    case platform::defaults::PlistFileRead::Status::Missing:
      // A missing file leaves the list as the caller passed it.
      return true;
    case platform::defaults::PlistFileRead::Status::Unreadable:
      return false;
  }
  // Reached only if the status holds a value outside the four enumerators.
  return false;
}

bool DataHelper::saveMediaInfo(const std::vector<std::string>& list) {
  std::error_code ec;
  std::string path = recordFilePath();
  // The whole list is serialised at once, and each save replaces the file's entire contents.
  std::string xml = platform::plist::toXml(platform::plist::toStringArray(list));
  if (!platform::fs::writeFileAtomically(path, xml, kRecordFileMode, ec)) {
    logf("media-record file not written: %s", ec.message().c_str());
    return false;
  }
  return true;
}

std::shared_ptr<MediaItem> DataHelper::getTmpMediaItemWithPath(const std::string& url) {
  // A new record is made on every call, so two calls with the same URL register two separate
  // items.
  auto item = std::make_shared<MediaItem>();
  item->setItemName(url);
  item->setMediaPath(url);
  // Restores any stored state for this path before the item is returned.
  item->getInfoFromStorage();
  // Registered whether or not a stored line was found, so that the state of a played item is
  // saved again after every playback.
  if (MediaFactory* factory = getMediaFactory()) factory->usedMediaItems()->push_back(item);
  return item;
}

}  // namespace velk
