// The settings facade: typed getters and setters over the settings store, the system's folders,
// the media-record file, and forwarders to the media library of the app's hub.
//
// A getter that finds no value under its key stores the key's default (through its setter) and
// returns it, so the first read of a key writes its default. Every setter writes the store
// through to its file at once. Safe from any thread (the engine's video thread reads "db").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/color_text.h"

namespace velk {

class MediaFactory;
class MediaItem;

class DataHelper {
 public:
  DataHelper() = delete;

  // "useipod", default YES: files the system player can take go to it.
  static bool useIpod();
  static void setUseIpod(bool value);
  // "remember", default YES: start a file at its stored position.
  static bool useRemember();
  static void setUseRemember(bool value);
  // "consecutive", default NO: after a file ends, play the next playable file of the list.
  static bool useConsecutive();
  static void setUseConsecutive(bool value);
  // "lockscreen", default NO: keep the player screen in landscape.
  static bool useScreenLock();
  static void setUseScreenLock(bool value);
  // "bgplay", default NO: keep playing in the background.
  static bool useBgPlay();
  static void setUseBgPlay(bool value);
  // "share", default NO.
  static bool useShare();
  static void setUseShare(bool value);
  // "step", number text, default 30: the seek step in seconds.
  static int getStepValue();
  static void setStepValue(int seconds);
  // "gesture", default YES.
  static bool useGesture();
  static void setUseGesture(bool value);
  // "st", default YES: load external subtitle files.
  static bool useSubtitle();
  static void setUseSubtitle(bool value);
  // "db", default NO: always run the deblocking filter.
  static bool useDeblock();
  static void setUseDeblock(bool value);
  // "usebackup", default NO.
  static bool useBackup();
  static void setUseBackup(bool value);
  // "pw", default NO: the settings screen's folder-password switch.
  static bool usePassword();
  static void setUsePassword(bool value);
  // "password", text, no getter.
  static void setNewPassword(const std::string& password);
  // "apppw", default NO: ask for the app passcode at start-up.
  static bool useAppPassword();
  static void setUseAppPassword(bool value);
  // "appcode", text, default "": the app passcode.
  static std::string getAppCode();
  static void setAppCode(const std::string& code);
  // "retina", bool, no getter.
  static void setUseRetina(bool value);
  // "usesleep", default NO: the sleep timer is on.
  static bool useSleep();
  static void setUseSleep(bool value);
  // "sleep", number text, default 600: the sleep timer's length in seconds.
  static int getSleepValue();
  static void setSleepValue(int seconds);
  // "sort", number text, default 0: the media library's sort mode.
  static int getSortType();
  static void setSortType(int sort);
  // "bgindex", number text, default 0: the background picture.
  static int getBgIndex();
  static void setBgIndex(int index);
  // "fontsize", integer, default 30 on a pad and 18 otherwise (decided at the first read).
  static int getFontSize();
  static void setFontSize(int size);
  // "fontoffset", integer, default 20.
  static int getFontOffset();
  static void setFontOffset(int offset);
  // "shadowradius", integer, default 2.
  static int getShadowRadius();
  static void setShadowRadius(int radius);
  // "bordersize", integer, default 2.
  static int getBorderSize();
  static void setBorderSize(int size);
  // "fontcolor", colour, default white (FFFFFF).
  static RgbaColor getFontColor();
  static void setFontColor(const RgbaColor& color);
  // "shadowcolor", colour, default black (000000).
  static RgbaColor getShadowColor();
  static void setShadowColor(const RgbaColor& color);
  // "bordercolor", colour, default one third grey (555555).
  static RgbaColor getBorderColor();
  static void setBorderColor(const RgbaColor& color);

  // The media home, "/var/mobile/Media" (a device path).
  static std::string getHomeDirectory();
  // The media home, made (with missing parents) when nothing exists there; a failure to make it
  // is ignored. The two are the same operation.
  static std::string getPlusHomeDirectory();
  static std::string getPlusSysDirectory();
  // The media-record file "record" and the favourite-streams file "savedstream" in the media home.
  static std::string recordFilePath();
  static std::string savedStreamFilePath();

  // The media library of the hub; null without one.
  static MediaFactory* getMediaFactory();
  // Has the media library rescan the folder being listed.
  static void refreshCurrentDirectory();
  // Has the media library save the media records.
  static void saveAllMedia();

  // Replaces `list` with the lines of the media-record file when the file exists. A file read
  // whole that is not an array of texts gives an empty list and is moved aside, so that the next
  // save does not overwrite it. A file that cannot be read (a folder of that name, no descriptor
  // left...) is kept and leaves the list unchanged: the answer is then false, and the caller must
  // not save over the file until a later fetch answers true.
  static bool fetchMediaInfo(std::vector<std::string>& list);
  // Writes the lines as the media-record file, atomically; answers whether it was written.
  static bool saveMediaInfo(const std::vector<std::string>& list);
  // The media record of a media-server item: name and path are the URL; its stored state, if
  // any, is restored; it is registered with the media library's records to save.
  static std::shared_ptr<MediaItem> getTmpMediaItemWithPath(const std::string& url);
};

}  // namespace velk
