// SDL's events as the platform's: media keys and F5..F9 as remote-control events (presses only,
// not repeats), output devices coming and going as audio route changes (capture devices ignored),
// and their delivery to the top controller and the audio session's listeners.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/ui/sdl_events.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {
namespace {

using Kind = PlatformEvent::Kind;

// Builds a zeroed event with only the type, key code and repeat flag set; by default it is a first
// key press.
SDL_Event key(SDL_Keycode sym, bool repeat = false, Uint32 type = SDL_KEYDOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// The device index is the same for every case, so the mapping can depend only on the event type
// and the capture flag.
SDL_Event audioDevice(Uint32 type, bool capture) {
  SDL_Event e{};
  e.type = type;
  e.adevice.which = 2;
  e.adevice.iscapture = capture ? 1 : 0;
  return e;
}

// Positive notches mean steps towards the end of the content.
TEST(SdlEvents, MapsTheMouseWheelToStepsTowardsTheContentsEnd) {
  auto wheel = [](int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
  };
  EXPECT_EQ(wheelNotchesFromSdl(wheel(1)), -1);  // turned away (X11 button 4): towards the start
  EXPECT_EQ(wheelNotchesFromSdl(wheel(-2)), 2);  // turned towards the person (button 5)
  // A flipped wheel reverses the sign, so the same y of 1 now steps towards the end.
  EXPECT_EQ(wheelNotchesFromSdl(wheel(1, SDL_MOUSEWHEEL_FLIPPED)), 1);
  EXPECT_EQ(wheelNotchesFromSdl(wheel(0)), 0);   // a sideways turn
  // An event that is not a wheel event gives no steps.
  EXPECT_EQ(wheelNotchesFromSdl(key(SDLK_DOWN)), 0);
}

// An expected value of {} is the default event, which stands for "no platform event"; both its
// kind and its value are compared.
TEST(SdlEvents, MapsMediaKeysAndAudioDevices) {
  const struct {
    SDL_Event event;
    PlatformEvent expected;
  } cases[] = {
      {key(SDLK_AUDIOPLAY), {Kind::RemoteControl, kRemoteControlTogglePlayPause}},
      {key(SDLK_AUDIOSTOP), {Kind::RemoteControl, kRemoteControlStop}},
      {key(SDLK_AUDIONEXT), {Kind::RemoteControl, kRemoteControlNextTrack}},
      {key(SDLK_AUDIOPREV), {Kind::RemoteControl, kRemoteControlPreviousTrack}},
      {key(SDLK_F5), {Kind::RemoteControl, kRemoteControlTogglePlayPause}},
      {key(SDLK_F6), {Kind::RemoteControl, kRemoteControlPreviousTrack}},
      {key(SDLK_F7), {Kind::RemoteControl, kRemoteControlNextTrack}},
      {key(SDLK_F8), {Kind::RemoteControl, kRemoteControlPlay}},
      {key(SDLK_F9), {Kind::RemoteControl, kRemoteControlPause}},
      {key(SDLK_AUDIONEXT, true), {}},               // an auto-repeat is no second press
      {key(SDLK_AUDIOPLAY, false, SDL_KEYUP), {}},   // releases do nothing
      {key(SDLK_a), {}},
      {key(SDLK_F12), {}},                           // the screenshot key stays the host's
      {audioDevice(SDL_AUDIODEVICEADDED, false),
       {Kind::RouteChange, audio::kAudioSessionRouteChangeReason_NewDeviceAvailable}},
      {audioDevice(SDL_AUDIODEVICEREMOVED, false),
       {Kind::RouteChange, audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable}},
      {audioDevice(SDL_AUDIODEVICEADDED, true), {}},  // microphones are no output route
      {audioDevice(SDL_AUDIODEVICEREMOVED, true), {}},
  };
  int i = 0;
  for (const auto& c : cases) {
    const PlatformEvent got = platformEventFromSdl(c.event);
    EXPECT_EQ(got.kind, c.expected.kind) << "case " << i;
    EXPECT_EQ(got.value, c.expected.value) << "case " << i;
    ++i;
  }
}

// Records the subtype of each remote-control event that reaches this controller.
struct Remote : ViewController {
  std::vector<int> events;
  void remoteControlReceived(const RemoteControlEvent& e) override { events.push_back(e.subtype); }
};

// A global, because the listener is a plain function and is registered with null client data.
std::vector<int64_t> g_reasons;
void onRouteChange(void*, uint32_t property, uint32_t, const void* data) {
  // Notifications for other properties are ignored, so only route changes are recorded.
  if (property != audio::kAudioSessionProperty_AudioRouteChange) return;
  const auto& dict = *static_cast<const audio::RouteChangeDictionary*>(data);
  g_reasons.push_back(dict.at(audio::kAudioSession_AudioRouteChangeKey_Reason));
}

TEST(SdlEvents, DeliveredToTheTopControllerAndTheAudioSession) {
  testing::UiHarness h;
  auto screen = std::make_shared<Remote>();
  h.show(screen);
  // The app is told to receive remote-control events before any are delivered to the top
  // controller.
  h.app().beginReceivingRemoteControlEvents();
  EXPECT_TRUE(deliverPlatformEvent(platformEventFromSdl(key(SDLK_AUDIONEXT))));
  // The key "a" maps to no event, so delivering it reports that nothing handled it.
  EXPECT_FALSE(deliverPlatformEvent(platformEventFromSdl(key(SDLK_a))));
  EXPECT_EQ(screen->events, std::vector<int>{kRemoteControlNextTrack});

  audio::AudioSession& session = audio::AudioSession::shared();
  // The session is a shared singleton, so it is reset here and again at the end of the test to
  // keep state from leaking between tests.
  session.resetForTesting();
  g_reasons.clear();
  // Before the session is initialised nobody listens.
  EXPECT_FALSE(deliverPlatformEvent(platformEventFromSdl(audioDevice(SDL_AUDIODEVICEREMOVED, false))));
  // Initialisation and listener registration each return 0 on success; route changes reach the
  // listener only after both.
  ASSERT_EQ(session.initialize(nullptr, nullptr), 0);
  ASSERT_EQ(session.addPropertyListener(audio::kAudioSessionProperty_AudioRouteChange, &onRouteChange, nullptr), 0);
  EXPECT_TRUE(deliverPlatformEvent(platformEventFromSdl(audioDevice(SDL_AUDIODEVICEADDED, false))));
  EXPECT_TRUE(deliverPlatformEvent(platformEventFromSdl(audioDevice(SDL_AUDIODEVICEREMOVED, false))));
  // The reasons arrive in the order the events were delivered.
  EXPECT_EQ(g_reasons, (std::vector<int64_t>{audio::kAudioSessionRouteChangeReason_NewDeviceAvailable,
                                             audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable}));
  session.resetForTesting();
}

}  // namespace
}  // namespace velk::platform::ui
