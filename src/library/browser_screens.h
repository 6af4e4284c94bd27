// The screens the browser shows but does not build itself: the player screen, the Wi-Fi transfer
// screen, the settings screen and the stream page live in folders above the library. Each is
// seen here through the calls the browser makes, and made through a factory that the app
// registers at launch (tests register doubles). A screen the factory cannot make is left out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "library/playback_end.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view_controller.h"

namespace velk {

class MediaItem;
class ResourceObject;  // network/resource_object.h
class StartViewController_IP;

// The owner of a player screen: told once at every end of a playback. reachedEnd is the
// engine's end-of-input flag (the medium ran out, or could not be read).
class VideoDisplayDelegate {
 public:
  virtual ~VideoDisplayDelegate() = default;
  virtual void playEnded(bool reachedEnd) = 0;
  // Whether a medium that plays to its end is followed by another (a later playlist entry, the
  // next file of the list). A system-player playback that reaches its end then closes as an
  // engine playback does, rather than staying open at its end.
  virtual bool playsOnAfterEnd() { return false; }
  // Whether the owner tells the user why a playback failed (asked when one fails): the player
  // then shows nothing itself, and the owner reads the screen's lastPlaybackEnd() in playEnded.
  virtual bool explainsFailures() { return false; }
};

// The player screen (VideoDisplayViewController) as its owners drive it.
class VideoDisplayScreen : public platform::ui::ViewController {
 public:
  virtual void setVideoDelegate(VideoDisplayDelegate* delegate) = 0;  // not owned
  // A file or media-server record: the playback starts 0.5 s later.
  virtual void StartPlayvideoUsingTimer(const std::shared_ptr<MediaItem>& item) = 0;
  // A network stream, at once; the entry's address may be rewritten (its "#forsys" removed).
  virtual void StartPlayStreamVideo(const std::shared_ptr<ResourceObject>& entry) = 0;
  // The subtitle-picker browser hands the picked file to its player.
  virtual void setExternalSubtitle(const std::string& path) = 0;
  virtual void loadSubtitleFileFinished() = 0;
  // How the playback last reported to the owner ended (read in playEnded).
  virtual PlaybackEnd lastPlaybackEnd() const { return {}; }
};

// A screen shown in the browser's content area (Wi-Fi transfer, stream page).
class BrowserChildScreen : public platform::ui::ViewController {
 public:
  virtual void setParentDel(StartViewController_IP* browser) = 0;  // not owned
  // The view keeps its origin and takes the size.
  virtual void adjustFrameSize(platform::ui::Size size) = 0;
};

// The settings screen, with the two overlays the browser's back control closes.
class BrowserSettingsScreen : public BrowserChildScreen {
 public:
  virtual void reloadInterFace() = 0;
  virtual void resetConfig() = 0;
  virtual void selectBgFinished() = 0;
  virtual void setSleepFinished() = 0;
  // The background chooser's and the sleep timer's views (null before the view loads).
  virtual platform::ui::View* bgListSelectorView() = 0;
  virtual platform::ui::View* sleepSettingView() = 0;
};

struct BrowserScreenFactory {
  std::function<std::shared_ptr<VideoDisplayScreen>()> makePlayer;
  std::function<std::shared_ptr<BrowserChildScreen>()> makeWifi;
  std::function<std::shared_ptr<BrowserSettingsScreen>()> makeSettings;
  std::function<std::shared_ptr<BrowserChildScreen>()> makeStream;
};

// Registered once at launch, on the main thread; an empty factory makes nothing.
void setBrowserScreenFactory(BrowserScreenFactory factory);
const BrowserScreenFactory& browserScreenFactory();

}  // namespace velk
