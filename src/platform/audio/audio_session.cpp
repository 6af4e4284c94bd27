/*
 * Keeps one process-wide session record behind a mutex: initialize opens it once, after which
 * listeners can be registered, the category property read and written and activity toggled.
 * Injected interruptions and route changes copy what they need under the lock and call listeners
 * after releasing it, so a listener may call back into the session without blocking on the
 * non-recursive mutex. resetForTesting returns every field to its initial value.
 */
#include "platform/audio/audio_session.h"

#include <algorithm>
#include <cstring>

namespace velk::platform::audio {

AudioSession& AudioSession::shared() {
  // A function-local static, built on first use; the language makes that initialisation happen
  // once even with concurrent callers.
  static AudioSession session;
  return session;
}

int32_t AudioSession::initialize(AudioSessionInterruptionListener listener, void* userData) {
  std::lock_guard lk(mutex_);
  // A second call fails and keeps the first listener and user data.
  if (initialized_) return kAudioSessionAlreadyInitialized;
  initialized_ = true;
  interruption_listener_ = listener;
  interruption_user_data_ = userData;
  return 0;
}

int32_t AudioSession::addPropertyListener(uint32_t propertyID, AudioSessionPropertyListener listener,
                                          void* userData) {
  std::lock_guard lk(mutex_);
  if (!initialized_) return kAudioSessionNotInitialized;
  if (!listener) return kAudioQueueErrInvalidParameter;
  // The same triple may be added more than once; each copy is a separate entry.
  listeners_.push_back({propertyID, listener, userData});
  return 0;
}

int32_t AudioSession::removePropertyListenerWithUserData(uint32_t propertyID, AudioSessionPropertyListener listener,
                                                         void* userData) {
  std::lock_guard lk(mutex_);
  if (!initialized_) return kAudioSessionNotInitialized;
  // Removes every entry matching all three of ID, function and user data, so one call undoes
  // repeated adds; no match is not an error.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.propertyID == propertyID && l.proc == listener && l.userData == userData;
  });
  return 0;
}

int32_t AudioSession::setProperty(uint32_t propertyID, uint32_t dataSize, const void* data) {
  std::lock_guard lk(mutex_);
  if (!initialized_) return kAudioSessionNotInitialized;
  if (propertyID != kAudioSessionProperty_AudioCategory) return kAudioSessionUnsupportedPropertyError;
  // Only an exact 4-byte value is taken, while getProperty accepts any buffer of at least 4 bytes
  // and reports 4 back through dataSize.
  if (dataSize != sizeof(uint32_t) || !data) return kAudioSessionBadPropertySizeError;
  std::memcpy(&category_, data, sizeof category_);
  return 0;
}

// Unlike setProperty, this needs no initialize.
void AudioSession::setCategory(uint32_t category) {
  std::lock_guard lk(mutex_);
  category_ = category;
}

uint32_t AudioSession::category() const {
  std::lock_guard lk(mutex_);
  return category_;
}

int32_t AudioSession::getProperty(uint32_t propertyID, uint32_t* dataSize, void* data) {
  std::lock_guard lk(mutex_);
  if (!initialized_) return kAudioSessionNotInitialized;
  if (propertyID != kAudioSessionProperty_AudioCategory) return kAudioSessionUnsupportedPropertyError;
  if (!dataSize || *dataSize < sizeof(uint32_t) || !data) return kAudioSessionBadPropertySizeError;
  std::memcpy(data, &category_, sizeof category_);
  *dataSize = sizeof category_;
  return 0;
}

int32_t AudioSession::setActive(bool active) {
  std::lock_guard lk(mutex_);
  if (!initialized_) return kAudioSessionNotInitialized;
  active_ = active;
  return 0;
}

bool AudioSession::isInitialized() const {
  std::lock_guard lk(mutex_);
  return initialized_;
}

bool AudioSession::isActive() const {
  std::lock_guard lk(mutex_);
  return active_;
}

void AudioSession::injectInterruption(uint32_t interruptionState) {
  AudioSessionInterruptionListener listener;
  void* userData;
  {
    std::lock_guard lk(mutex_);
    if (!initialized_) return;
    listener = interruption_listener_;
    userData = interruption_user_data_;
  }
  if (listener) listener(userData, interruptionState);
}

void AudioSession::injectRouteChange(int32_t reason) {
  std::vector<Listener> targets;
  {
    std::lock_guard lk(mutex_);
    if (!initialized_) return;
    for (const Listener& l : listeners_) {
      if (l.propertyID == kAudioSessionProperty_AudioRouteChange) targets.push_back(l);
    }
  }
  // The dictionary is passed by address; dataSize is the size of the map object, not of its
  // contents.
  const RouteChangeDictionary value{{kAudioSession_AudioRouteChangeKey_Reason, reason}};
  // A listener may remove itself or another: each one still registered is called once.
  for (const Listener& l : targets) {
    bool registered;
    {
      std::lock_guard lk(mutex_);
      // A fresh lookup per target, since listeners_ may have changed while the previous listener
      // ran without the lock.
      registered = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& x) {
                     return x.propertyID == l.propertyID && x.proc == l.proc && x.userData == l.userData;
                   }) != listeners_.end();
    }
    if (registered) l.proc(l.userData, kAudioSessionProperty_AudioRouteChange, sizeof value, &value);
  }
}

void AudioSession::resetForTesting() {
  std::lock_guard lk(mutex_);
  initialized_ = false;
  interruption_listener_ = nullptr;
  interruption_user_data_ = nullptr;
  listeners_.clear();
  // Matches the member initialisers, so a reset session looks freshly constructed.
  category_ = kAudioSessionCategory_SoloAmbientSound;
  active_ = false;
}

}  // namespace velk::platform::audio
