// The hub of the app: the app delegate, which holds the media library and the engine front
// object. Screens and facades reach it through AppConfig::getCurrentInstance, getDecoder and
// DataHelper::getMediaFactory; the delegate of each device kind registers itself at launch.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace velk::platform::ui {
class Image;  // a picture of the UI layer
class View;
}  // namespace velk::platform::ui

namespace velk {

class AvDecoderLib;  // the engine front object (engine/)
class MediaFactory;  // the media library (library/)
class PlayerLifecycle;  // the player screen (player/), app/player_lifecycle.h

class AppHub {
 public:
  enum class Slot { Phone, Pad };

  virtual ~AppHub() = default;

  // Owned by the hub; null until made at launch.
  virtual MediaFactory* mediaFactory() = 0;
  virtual AvDecoderLib* avDecoder() = 0;
  // The background picture chosen by the "bgindex" setting, which other screens show behind
  // their content; null while none is loaded.
  virtual std::shared_ptr<platform::ui::Image> appBg() { return nullptr; }
  // Loads the background picture of that index (0 to 6; any other index loads none) into appBg
  // and shows it as the app's background.
  virtual void selectBgByIndex(int /*index*/) {}

  // The single instance of each delegate kind (the phone or the pad delegate); null before
  // launch has set it. The hub does not own what it is given here.
  static AppHub* getInstance(Slot slot);
  static void setInstance(Slot slot, AppHub* hub);

  // ---- what the screens ask of the app delegate (nothing happens on a hub without a delegate) ----
  // Each player screen names itself when its view loads; the hub keeps the last one (weakly: a
  // player screen that is gone gets no calls).
  virtual void setVideoController(std::weak_ptr<PlayerLifecycle> /*player*/) {}
  virtual std::shared_ptr<PlayerLifecycle> videoController() { return nullptr; }
  // Has the media library scan the folder (the media home when none is given).
  virtual void refreshMediaDataWithDirectory(const std::optional<std::string>& /*folder*/) {}
  // Moves the view onto the external screen; false (nothing changes) when there is none.
  virtual bool activateTVOut(platform::ui::View& /*view*/, bool /*withDefault*/) { return false; }
  // Moves the view back into the main window.
  virtual void activateDeviceScreen(platform::ui::View& /*view*/) {}
};

}  // namespace velk
