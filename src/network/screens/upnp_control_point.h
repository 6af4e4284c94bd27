// The control point the UPnP screens and PlayBack use: the process-wide one, started on first use,
// unless another was installed (tests install one of their own).
#pragma once

#include "platform/net/control_point.h"

namespace velk {

platform::net::ControlPoint& upnpControlPoint();
// Installs point (not owned) in place of the process-wide one; null goes back to it.
void setUpnpControlPoint(platform::net::ControlPoint* point);

}  // namespace velk
