// The audio session: the app's one registration with the system's audio policy.
//
// It is initialised once (the first registration keeps the interruption listener), holds the audio
// category, and calls property listeners. Interruptions and route changes come from outside: tests
// inject them, and so does the app when SDL reports an audio device added or removed. All calls are
// made on the main thread, and listeners are called on the thread that injects.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_format.h"

namespace velk::platform::audio {

// Interruption states.
constexpr uint32_t kAudioSessionEndInterruption = 0;
constexpr uint32_t kAudioSessionBeginInterruption = 1;

// Properties.
constexpr uint32_t kAudioSessionProperty_AudioCategory = fourCC("acat");
constexpr uint32_t kAudioSessionProperty_AudioRouteChange = fourCC("roch");

// Categories (4-byte values of the category property).
constexpr uint32_t kAudioSessionCategory_AmbientSound = fourCC("ambi");
constexpr uint32_t kAudioSessionCategory_SoloAmbientSound = fourCC("solo");
constexpr uint32_t kAudioSessionCategory_MediaPlayback = fourCC("medi");

// A route change's value: a dictionary whose reason key holds one of the reasons below.
using RouteChangeDictionary = std::map<std::string, int64_t>;
constexpr const char* kAudioSession_AudioRouteChangeKey_Reason = "OutputDeviceDidChange_Reason";
constexpr int32_t kAudioSessionRouteChangeReason_Unknown = 0;
constexpr int32_t kAudioSessionRouteChangeReason_NewDeviceAvailable = 1;
constexpr int32_t kAudioSessionRouteChangeReason_OldDeviceUnavailable = 2;
constexpr int32_t kAudioSessionRouteChangeReason_CategoryChange = 3;

// Results (0 is success).
constexpr int32_t kAudioSessionNotInitialized = int32_t(fourCC("!ini"));
constexpr int32_t kAudioSessionAlreadyInitialized = int32_t(fourCC("init"));
constexpr int32_t kAudioSessionUnsupportedPropertyError = int32_t(fourCC("pty?"));
constexpr int32_t kAudioSessionBadPropertySizeError = int32_t(fourCC("!siz"));

using AudioSessionInterruptionListener = void (*)(void* userData, uint32_t interruptionState);
// For a route change, data points to a RouteChangeDictionary.
using AudioSessionPropertyListener = void (*)(void* userData, uint32_t propertyID, uint32_t dataSize,
                                              const void* data);

class AudioSession {
 public:
  static AudioSession& shared();

  int32_t initialize(AudioSessionInterruptionListener listener, void* userData);
  int32_t addPropertyListener(uint32_t propertyID, AudioSessionPropertyListener listener, void* userData);
  int32_t removePropertyListenerWithUserData(uint32_t propertyID, AudioSessionPropertyListener listener,
                                             void* userData);
  int32_t setProperty(uint32_t propertyID, uint32_t dataSize, const void* data);
  int32_t getProperty(uint32_t propertyID, uint32_t* dataSize, void* data);
  int32_t setActive(bool active);

  // The category as the app's session object sets it: also before initialize (a pad app sets
  // its playback category at launch, before any player registers).
  void setCategory(uint32_t category);
  uint32_t category() const;

  bool isInitialized() const;
  bool isActive() const;

  // Events from outside. An interruption reaches the registered listener; a route change reaches
  // every listener of kAudioSessionProperty_AudioRouteChange. Nothing happens before initialize.
  void injectInterruption(uint32_t interruptionState);
  void injectRouteChange(int32_t reason);

  // Back to the state before initialize (tests).
  void resetForTesting();

 private:
  struct Listener {
    uint32_t propertyID;
    AudioSessionPropertyListener proc;
    void* userData;
  };

  mutable std::mutex mutex_;  // guards every field below; never held while a listener runs
  bool initialized_ = false;
  AudioSessionInterruptionListener interruption_listener_ = nullptr;
  void* interruption_user_data_ = nullptr;
  std::vector<Listener> listeners_;
  uint32_t category_ = kAudioSessionCategory_SoloAmbientSound;
  bool active_ = false;
};

}  // namespace velk::platform::audio
