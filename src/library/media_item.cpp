/*
 * Implements the media record's locked text fields, its time texts, its stored media-record line
 * and the restore from it, and folder passwords kept in the settings store under the record's
 * path. getInfoString writes the 17 fields in the order record_line.h gives, escaping only the
 * four texts. getInfoFromStorage reads them back by index from the line that
 * MediaFactory::storedLineForKey finds under storageKey. Each restore first clears videoValid,
 * audioValid and subtitleDelay, so a record without a stored line still has those three at zero.
 */
#include "library/media_item.h"

#include "app/data_helper.h"
#include "library/media_factory.h"
#include "library/record_line.h"
#include "platform/core/strformat.h"
#include "platform/defaults/text_numbers.h"
#include "platform/defaults/user_defaults.h"

namespace velk {

namespace {

using platform::defaults::UserDefaults;

}  // namespace

// Each use defines a getter that returns the member by value and a setter that moves the new value
// in, both under text_mutex_, so a reader on another thread never sees a text halfway through
// being replaced.
#define VELK_MEDIA_TEXT_FIELD(Type, name, setter, member) \
  Type MediaItem::name() const {                          \
    std::lock_guard<std::mutex> lock(text_mutex_);        \
    return member;                                        \
  }                                                       \
  void MediaItem::setter(Type value) {                    \
    std::lock_guard<std::mutex> lock(text_mutex_);        \
    member = std::move(value);                            \
  }

VELK_MEDIA_TEXT_FIELD(std::string, mediaPath, setMediaPath, media_path_)
VELK_MEDIA_TEXT_FIELD(std::string, mediaSize, setMediaSize, media_size_)
VELK_MEDIA_TEXT_FIELD(std::string, audioInfo, setAudioInfo, audio_info_)
VELK_MEDIA_TEXT_FIELD(std::string, videoInfo, setVideoInfo, video_info_)
VELK_MEDIA_TEXT_FIELD(std::string, encoding, setEncoding, encoding_)
VELK_MEDIA_TEXT_FIELD(MediaItem::Date, modifiedDate, setModifiedDate, modified_date_)
#undef VELK_MEDIA_TEXT_FIELD

std::string MediaItem::timeText(int64_t t) {
  // Division and remainder truncate toward zero, so a negative time keeps its sign in each part.
  const long long s = t;
  // Below an hour in either direction only minutes and seconds are shown: 59 gives "0:59" and 754
  // gives "12:34".
  if (s > -3600 && s < 3600) return strformat("%lld:%02lld", s / 60, s % 60);
  // Otherwise hours, then unpadded minutes, then padded seconds: 3725 gives 1, 125 / 60 = 2 and 5,
  // so "1:2:05".
  return strformat("%lld:%lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

// The path is read once under the lock; "/a/b.mp4" gives the key "ab.mp4".
std::string MediaItem::storageKey() const { return record_line::keyOfPath(mediaPath()); }

std::string MediaItem::getInfoString() const {
  using record_line::escapeField;
  // The key goes in field 8, and it and the three texts after it are escaped so a "," inside them
  // cannot add fields; subtitleDelay is printed with "%f", so 0.5 becomes "0.500000".
  return strformat("%d,%d,%d,%d,%d,%d,%d,%d,%s,%s,%s,%s,%d,%d,%d,%d,%f", width(), height(),
                   currentTime(), totalTime(), videoValid(), audioValid(), canUseDefault(),
                   isPrivate(), escapeField(storageKey()).c_str(), escapeField(audioInfo()).c_str(),
                   escapeField(videoInfo()).c_str(), escapeField(encoding()).c_str(), audioIndex(),
                   subtitleIndex(), videoIndex(), ishw(), static_cast<double>(subtitleDelay()));
}

bool MediaItem::getInfoFromStorage() {
  MediaFactory* factory = DataHelper::getMediaFactory();
  // Without a media library on the hub, only the three values the other overload also clears are
  // reset, and nothing is found.
  if (factory) return getInfoFromStorage(*factory);
  setVideoValid(0);
  setAudioValid(0);
  setSubtitleDelay(0);
  return false;
}

bool MediaItem::getInfoFromStorage(MediaFactory& factory) {
  setVideoValid(0);
  setAudioValid(0);
  setSubtitleDelay(0);
  // With no stored lines at all (nothing read, or an empty file) no record can match.
  if (factory.mediaInfos().empty()) return false;
  // Only lines of exactly 17 fields are returned, so indexes 0 to 16 below always exist.
  const std::string* line = factory.storedLineForKey(storageKey());
  if (!line) return false;

  auto fields = record_line::split(*line);
  auto number = [&](size_t i) { return platform::intValueOfText(fields[i]); };
  setWidth(number(0));
  setHeight(number(1));
  setCurrentTime(number(2));
  setTotalTime(number(3));
  setVideoValid(number(4));
  setAudioValid(number(5));
  setCanUseDefault(number(6));
  setIsPrivate(number(7));
  // Field 8, the key, is not read back: it only served to find the line.
  setAudioInfo(record_line::unescapeField(fields[9]));
  setVideoInfo(record_line::unescapeField(fields[10]));
  setEncoding(record_line::unescapeField(fields[11]));
  setAudioIndex(number(12));
  setSubtitleIndex(number(13));
  setVideoIndex(number(14));
  setIshw(0);  // the stored flag is not restored
  setSubtitleDelay(static_cast<float>(platform::doubleValueOfText(fields[16])));
  rewindIfNearEnd();
  return true;
}

void MediaItem::rewindIfNearEnd() {
  // Widened to 64 bits so that a position near INT_MAX plus the margin cannot overflow. With
  // totalTime 0 (unknown), any position gives current + 5 >= 0 and is reset; 95 of 100 s also
  // resets, since 100 >= 100.
  if (static_cast<int64_t>(currentTime()) + kResumeEndMargin_s >= totalTime()) setCurrentTime(0);
}

void MediaItem::setPassword(const std::string& password) {
  auto store = UserDefaults::standard();
  // Keyed by the full path, so a folder that moves or is renamed must have its key carried to the
  // new path (as MediaFactory::moveFile and renameItem do).
  store->setString(mediaPath(), password);
  store->synchronize();
}

void MediaItem::removePassword() {
  auto store = UserDefaults::standard();
  std::string key = mediaPath();
  // A path with no stored password causes no write at all.
  if (!store->hasKey(key)) return;
  // Written through at once: a removal lost in a crash would lock the folder again.
  store->removeObjectForKey(key);
  store->synchronize();
}

// Only whether a key exists is tested, not the value stored under it.
bool MediaItem::hasSetPrivate() const { return UserDefaults::standard()->hasKey(mediaPath()); }

std::optional<std::string> MediaItem::getPassword() const {
  return UserDefaults::standard()->stringForKey(mediaPath());
}

}  // namespace velk
