// The media record: one file, folder, media-server item or stream, with the state remembered per
// file between launches (stored as one line of the media-record file, record_line.h), and the
// folder password of a folder.
//
// Records are made and changed on the main thread; during a playback the engine's video thread
// reads the played record's path, kind, picture size, stream indexes and hardware flag. Number
// fields are atomics; texts and the date are guarded by text_mutex_ (JItemData).
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "library/j_item_data.h"

namespace velk {

class MediaFactory;

class MediaItem : public JItemData {
 public:
  using Date = std::chrono::system_clock::time_point;

  // Kinds (spItem).
  static constexpr int kFile = 0;  // also a media-server item or a favourite-stream row
  static constexpr int kFolder = 2;
  static constexpr int kStream = 3;  // the network stream being played

  MediaItem() = default;

  // Texts.
  std::string mediaPath() const;  // full path; the URL of a media-server item or a stream
  void setMediaPath(std::string path);
  std::string mediaSize() const;  // size text made by the scan
  void setMediaSize(std::string text);
  std::string audioInfo() const;
  void setAudioInfo(std::string text);
  std::string videoInfo() const;
  void setVideoInfo(std::string text);
  std::string encoding() const;  // subtitle encoding name, a key of the encoding table
  void setEncoding(std::string name);
  Date modifiedDate() const;
  void setModifiedDate(Date date);

  // Time texts, made afresh on every read: "%d:%02d" below an hour, else "%d:%d:%02d".
  std::string currentLocation() const { return timeText(currentTime()); }
  std::string totalLength() const { return timeText(totalTime()); }
  // In 64 bits: the difference of two stored ints may not fit in an int.
  std::string remainLength() const {
    return timeText(int64_t(totalTime()) - int64_t(currentTime()));
  }
  static std::string timeText(int64_t seconds);

#define VELK_MEDIA_INT_FIELD(name, setter, initial)                               \
 public:                                                                           \
  int name() const { return name##_.load(std::memory_order_relaxed); }             \
  void setter(int v) { name##_.store(v, std::memory_order_relaxed); }              \
                                                                                   \
 private:                                                                          \
  std::atomic<int> name##_{initial};

  VELK_MEDIA_INT_FIELD(width, setWidth, 0)
  VELK_MEDIA_INT_FIELD(height, setHeight, 0)
  VELK_MEDIA_INT_FIELD(currentTime, setCurrentTime, 0)  // seconds
  VELK_MEDIA_INT_FIELD(totalTime, setTotalTime, 0)      // seconds; 0 while unknown
  VELK_MEDIA_INT_FIELD(videoValid, setVideoValid, 0)
  VELK_MEDIA_INT_FIELD(audioValid, setAudioValid, 0)
  VELK_MEDIA_INT_FIELD(canUseDefault, setCanUseDefault, 0)
  VELK_MEDIA_INT_FIELD(isPrivate, setIsPrivate, 0)
  VELK_MEDIA_INT_FIELD(spItem, setSpItem, 0)
  VELK_MEDIA_INT_FIELD(fileType, setFileType, 0)
  VELK_MEDIA_INT_FIELD(fileSize, setFileSize, 0)  // bytes, capped at 2147483647
  VELK_MEDIA_INT_FIELD(numberOfFiles, setNumberOfFiles, 0)
  VELK_MEDIA_INT_FIELD(numberOfFolders, setNumberOfFolders, 0)
  VELK_MEDIA_INT_FIELD(audioIndex, setAudioIndex, 0)     // -1 none chosen
  VELK_MEDIA_INT_FIELD(subtitleIndex, setSubtitleIndex, 0)  // -1 none chosen, -2 off
  VELK_MEDIA_INT_FIELD(videoIndex, setVideoIndex, 0)
  VELK_MEDIA_INT_FIELD(ishw, setIshw, 0)  // -1 after a scan, 0 after a restore
#undef VELK_MEDIA_INT_FIELD

 public:
  float subtitleDelay() const { return subtitle_delay_.load(std::memory_order_relaxed); }
  void setSubtitleDelay(float seconds) { subtitle_delay_.store(seconds, std::memory_order_relaxed); }

  // The key of the stored line: mediaPath with every "/" removed.
  std::string storageKey() const;
  // The stored line of this record (record_line.h).
  std::string getInfoString() const;
  // Restores this record from the first stored line of 17 fields under its key, through the
  // media library of the app's hub; a position within 5 s of the end becomes 0. Answers whether
  // a line was found. videoValid, audioValid and subtitleDelay are cleared in any case.
  bool getInfoFromStorage();
  // The same from the stored lines of a given media library.
  bool getInfoFromStorage(MediaFactory& factory);
  // A position within kResumeEndMargin_s of the end (or with no known duration) becomes 0, so the
  // next playback starts from the beginning: at a restore and when a playback reached its end.
  static constexpr int kResumeEndMargin_s = 5;
  void rewindIfNearEnd();

  // Folder passwords, kept in the settings store under mediaPath. Setting and removing write the
  // store through at once.
  void setPassword(const std::string& password);
  void removePassword();
  bool hasSetPrivate() const;
  std::optional<std::string> getPassword() const;

 private:
  std::atomic<float> subtitle_delay_{0};
  std::string media_path_;
  std::string media_size_;
  std::string audio_info_;
  std::string video_info_;
  std::string encoding_;
  Date modified_date_{};
};

}  // namespace velk
