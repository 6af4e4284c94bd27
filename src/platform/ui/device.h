// The device as the UI sees it: its interface idiom (phone or pad) and its physical orientation,
// with the orientation-change notification once generation has begun.
#pragma once

#include <optional>

#include "platform/ui/orientation.h"

namespace velk::platform::ui {

enum class UserInterfaceIdiom { Phone, Pad };

enum DeviceOrientation {
  kDeviceOrientationUnknown = 0,
  kDeviceOrientationPortrait = 1,
  kDeviceOrientationPortraitUpsideDown = 2,
  kDeviceOrientationLandscapeLeft = 3,
  kDeviceOrientationLandscapeRight = 4,
  kDeviceOrientationFaceUp = 5,
  kDeviceOrientationFaceDown = 6,
};

// The device orientation that shows the interface in `o` (the device turned left shows the
// interface turned right, and back), and the interface orientation a device orientation shows;
// none for face up, face down and unknown.
DeviceOrientation deviceOrientationFor(InterfaceOrientation o);
std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation o);

class Device {
 public:
  static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

  static Device& current();

  UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
  void setUserInterfaceIdiom(UserInterfaceIdiom i) { idiom_ = i; }
  DeviceOrientation orientation() const { return orientation_; }
  // Turns the device; posts the change notification while generation is on.
  void setOrientation(DeviceOrientation o);
  void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
  void endGeneratingDeviceOrientationNotifications() {
    if (generating_ > 0) --generating_;
  }
  bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }

  // Back to a phone in portrait (tests).
  void reset();

 private:
  UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
  DeviceOrientation orientation_ = kDeviceOrientationPortrait;
  int generating_ = 0;
};

}  // namespace velk::platform::ui
