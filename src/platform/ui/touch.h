// One finger's touch and the remote-control events of headsets and the lock screen.
#pragma once

#include "platform/ui/geometry.h"

namespace velk::platform::ui {

class View;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// How far (points, from where it went down) a finger may move and still tap.
constexpr float kTapSlop = 10;

struct Touch {
  Point window_location;           // where the finger is, in window coordinates
  Point previous_window_location;  // where it was at the previous event
  Point start_window_location;     // where it went down
  int tapCount = 1;                // 2 for the second tap of a double tap; 0 once it moved beyond kTapSlop
  TouchPhase phase = TouchPhase::Began;
  View* view = nullptr;            // the view hit when the finger went down

  Point locationInView(const View* v) const;
  Point previousLocationInView(const View* v) const;
};

// Subtypes of remote-control events, as the platform numbers them.
enum RemoteControlSubtype {
  kRemoteControlPlay = 100,
  kRemoteControlPause = 101,
  kRemoteControlStop = 102,
  kRemoteControlTogglePlayPause = 103,
  kRemoteControlNextTrack = 104,
  kRemoteControlPreviousTrack = 105,
};

struct RemoteControlEvent {
  int subtype = 0;
};

}  // namespace velk::platform::ui
