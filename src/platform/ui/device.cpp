#include "platform/ui/device.h"

#include "platform/ui/notification_center.h"

namespace velk::platform::ui {

Device& Device::current() {
  static Device d;
  return d;
}

void Device::setOrientation(DeviceOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  if (generating_ > 0) NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification, this);
}

void Device::reset() { *this = Device(); }

}  // namespace velk::platform::ui
