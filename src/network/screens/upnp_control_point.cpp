/*
 * Hands out the installed control point when one is set, and the process-wide shared one
 * otherwise.
 */
#include "network/screens/upnp_control_point.h"

namespace velk {

namespace {
platform::net::ControlPoint* installed = nullptr;  // main thread only
}  // namespace

platform::net::ControlPoint& upnpControlPoint() {
  return installed ? *installed : platform::net::ControlPoint::shared();
}

void setUpnpControlPoint(platform::net::ControlPoint* point) { installed = point; }

}  // namespace velk
