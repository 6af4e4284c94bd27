/*
 * Turns SDL events into the platform's remote-control and audio-route events and hands them on.
 * platformEventFromSdl maps keys through remoteSubtypeForKey and audio device changes to
 * route-change reasons; a caller checks the kind and passes anything other than None to
 * deliverPlatformEvent, which sends remote keys to the application and route changes to the audio
 * session. wheelNotchesFromSdl is separate and only converts wheel motion into steps.
 */
#include "platform/ui/sdl_events.h"

#include <SDL.h>

#include "platform/audio/audio_session.h"
#include "platform/ui/application.h"
#include "platform/ui/touch.h"

namespace velk::platform::ui {

namespace {

// Returns 0 for any key that is not a remote key; platformEventFromSdl reads 0 as "no remote
// event".
int remoteSubtypeForKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_AUDIOPLAY:  // one key for play and pause on keyboards
    case SDLK_F5: return kRemoteControlTogglePlayPause;
    case SDLK_AUDIOSTOP: return kRemoteControlStop;
    case SDLK_AUDIONEXT:
    case SDLK_F7: return kRemoteControlNextTrack;
    case SDLK_AUDIOPREV:
    case SDLK_F6: return kRemoteControlPreviousTrack;
    case SDLK_F8: return kRemoteControlPlay;
    case SDLK_F9: return kRemoteControlPause;
    default: return 0;
  }
}

}  // namespace

PlatformEvent platformEventFromSdl(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      // A held key repeats; a remote's button press is one event.
      if (e.key.repeat) return {};
      const int subtype = remoteSubtypeForKey(e.key.keysym.sym);
      if (subtype) return {PlatformEvent::Kind::RemoteControl, subtype};
      return {};
    }
    case SDL_AUDIODEVICEADDED:
      // Microphones and other capture devices coming and going do not change where the app's sound
      // plays, so they give no event.
      if (e.adevice.iscapture) return {};
      return {PlatformEvent::Kind::RouteChange, audio::kAudioSessionRouteChangeReason_NewDeviceAvailable};
    case SDL_AUDIODEVICEREMOVED:
      if (e.adevice.iscapture) return {};
      return {PlatformEvent::Kind::RouteChange, audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable};
    default:
      return {};
  }
}

int wheelNotchesFromSdl(const SDL_Event& e) {
  if (e.type != SDL_MOUSEWHEEL) return 0;
  // SDL counts a turn away from the person (towards the content's start) as positive y.
  const int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
  // Negated so that positive means towards the content's end: an unflipped y of 1 gives -1, and a
  // flipped y of 1 becomes -1 and then gives 1.
  return -y;
}

bool deliverPlatformEvent(const PlatformEvent& event) {
  switch (event.kind) {
    case PlatformEvent::Kind::RemoteControl:
      return Application::shared().sendRemoteControlEvent(event.value);
    case PlatformEvent::Kind::RouteChange:
      // A route change that arrives before the session is set up is dropped and reported as not
      // taken.
      if (!audio::AudioSession::shared().isInitialized()) return false;
      audio::AudioSession::shared().injectRouteChange(event.value);
      return true;
    case PlatformEvent::Kind::None:
      break;
  }
  return false;
}

}  // namespace velk::platform::ui
