// What SDL's events mean to the platform beyond touches and typing: keys that act as the headset
// and lock-screen remote (the keyboard's media keys, and F5..F9 on keyboards without them), and
// audio output devices that come and go (audio route changes).
//
// The mapping is a pure function of the event, so tests feed it SDL_Event values; the window host
// delivers its answer.
#pragma once

#include <cstdint>

union SDL_Event;

namespace velk::platform::ui {

struct PlatformEvent {
  enum class Kind { None, RemoteControl, RouteChange };
  Kind kind = Kind::None;
  // RemoteControl: the subtype (RemoteControlSubtype). RouteChange: the reason
  // (kAudioSessionRouteChangeReason_*).
  int value = 0;
  friend bool operator==(const PlatformEvent&, const PlatformEvent&) = default;
};

// Key presses (not their auto-repeats): play/pause and F5 toggle, stop stops, next and F7 go to
// the next track, previous and F6 to the previous one, F8 plays, F9 pauses. An output device added:
// a new device is available; an output device removed: the old one is unavailable. Capture devices
// and everything else: None.
PlatformEvent platformEventFromSdl(const SDL_Event& event);

// A mouse wheel event as wheel steps towards the content's end (the wheel turned towards the
// person, or the second of X11's wheel buttons), following the event's direction flag; 0 for
// every other event.
int wheelNotchesFromSdl(const SDL_Event& event);

// Hands the event to the application (remote control) or the audio session (route change).
// False for None or when nobody took it.
bool deliverPlatformEvent(const PlatformEvent& event);

}  // namespace velk::platform::ui
