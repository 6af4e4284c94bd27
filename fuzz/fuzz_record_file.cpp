// The media-record file "record" and its lines. The first byte chooses the input's form: 0 for the
// file's bytes as they stand, else lines separated by LF that are written into a well-formed file
// first (so that mutations reach the line reader). Each line's key must agree with its fields;
// a save that changes no record must keep every line; a record restored from a line must be
// written as a line of 17 fields that restores to the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data_helper.h"
#include "fuzz_support.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "library/record_line.h"
#include "platform/plist/plist.h"

namespace {

using velk::MediaFactory;
using velk::MediaItem;
using velk::fuzz::check;
namespace record_line = velk::record_line;

constexpr size_t kMaxRestoredKeys = 32;

bool sameDelay(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Written with six digits after the point.
  return a == b || std::fabs(a - b) <= 1e-6f + 1e-6f * std::fabs(a);
}

void checkSameRecord(const MediaItem& a, const MediaItem& b) {
  check(a.width() == b.width() && a.height() == b.height());
  check(a.currentTime() == b.currentTime() && a.totalTime() == b.totalTime());
  check(a.videoValid() == b.videoValid() && a.audioValid() == b.audioValid());
  check(a.canUseDefault() == b.canUseDefault() && a.isPrivate() == b.isPrivate());
  check(a.audioInfo() == b.audioInfo() && a.videoInfo() == b.videoInfo());
  check(a.encoding() == b.encoding());
  check(a.audioIndex() == b.audioIndex() && a.subtitleIndex() == b.subtitleIndex());
  check(a.videoIndex() == b.videoIndex() && a.ishw() == b.ishw());
  check(sameDelay(a.subtitleDelay(), b.subtitleDelay()));
}

std::vector<std::string> storedLines() {
  std::vector<std::string> lines;
  velk::DataHelper::fetchMediaInfo(lines);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::scratchDeviceRoot();
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string file(rest);
  if (data[0] != 0) {
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
      size_t end = rest.find('\n', start);
      lines.emplace_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    file = velk::platform::plist::toXml(velk::platform::plist::toStringArray(lines));
  }
  const std::string record_path = velk::DataHelper::recordFilePath();
  velk::fuzz::placeFile(record_path.substr(0, record_path.rfind('/')), "record", file);

  const std::vector<std::string> lines = storedLines();
  for (const std::string& line : lines) {
    auto fields = record_line::split(line);
    auto key = record_line::keyOfLine(line);
    check(key.has_value() == (fields.size() >= 9));
    if (key) check(*key == record_line::unescapeField(fields[record_line::kKeyField]));
    const std::string escaped = record_line::escapeField(line);
    check(record_line::split(escaped).size() == 1);
    check(record_line::unescapeField(escaped) == line);
  }

  // A save with no records to write keeps the file's lines as they were.
  MediaFactory factory;
  factory.saveMediaInfos();
  check(factory.mediaInfos() == lines);
  check(storedLines() == lines);

  std::set<std::string> keys;
  for (const std::string& line : lines) {
    if (keys.size() == kMaxRestoredKeys) break;
    if (record_line::split(line).size() != record_line::kFieldCount) continue;
    auto key = record_line::keyOfLine(line);
    if (!key || key->find('/') != std::string::npos) continue;  // no path has such a key
    keys.insert(*key);
  }
  std::vector<std::shared_ptr<MediaItem>> restored;
  for (const std::string& key : keys) {
    auto item = std::make_shared<MediaItem>();
    item->setMediaPath("/" + key);
    check(item->getInfoFromStorage(factory));
    const int64_t position = item->currentTime();
    check(position == 0 || position + 5 < item->totalTime());
    item->currentLocation();
    item->remainLength();
    item->totalLength();
    factory.usedMediaItems()->push_back(item);
    restored.push_back(item);
  }
  factory.saveMediaInfos();

  MediaFactory reread;
  reread.saveMediaInfos();  // loads the file again (and writes it unchanged)
  for (const auto& item : restored) {
    MediaItem again;
    again.setMediaPath(item->mediaPath());
    check(again.getInfoFromStorage(reread));
    checkSameRecord(*item, again);
  }
  return 0;
}
