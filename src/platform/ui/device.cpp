/*
 * Maps between interface and device orientations and keeps the one shared Device. An orientation
 * change posts a notification only while the generation count is above zero.
 */
#include "platform/ui/device.h"

#include "platform/ui/notification_center.h"

namespace velk::platform::ui {

DeviceOrientation deviceOrientationFor(InterfaceOrientation o) {
  switch (o) {
    case kOrientationPortrait: return kDeviceOrientationPortrait;
    case kOrientationPortraitUpsideDown: return kDeviceOrientationPortraitUpsideDown;
    // The landscape cases cross over: the interface turned right matches the device turned left,
    // and the reverse.
    case kOrientationLandscapeRight: return kDeviceOrientationLandscapeLeft;
    case kOrientationLandscapeLeft: return kDeviceOrientationLandscapeRight;
  }
  // This is reached only for a value outside the four named interface orientations.
  return kDeviceOrientationUnknown;
}

std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation o) {
  switch (o) {
    case kDeviceOrientationPortrait: return kOrientationPortrait;
    case kDeviceOrientationPortraitUpsideDown: return kOrientationPortraitUpsideDown;
    case kDeviceOrientationLandscapeLeft: return kOrientationLandscapeRight;
    case kDeviceOrientationLandscapeRight: return kOrientationLandscapeLeft;
    default: return std::nullopt;
  }
}

Device& Device::current() {
  static Device d;
  return d;
}

void Device::setOrientation(DeviceOrientation o) {
  // Setting the same orientation again posts nothing.
  if (o == orientation_) return;
  orientation_ = o;
  if (generating_ > 0) NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification, this);
}

// Assigning a fresh Device also zeroes the generation count, so notifications stop until begin is
// called again.
void Device::reset() { *this = Device(); }

}  // namespace velk::platform::ui
