/*
 * Tests the process-wide audio session, which is reset before and after each test so no
 * initialization, category or listener carries over. The tests check four things: calls made
 * before initialize are refused and deliver nothing, a second initialize keeps the first
 * interruption handler, the category property enforces its size and known property IDs, and
 * route-change listeners are told apart by their user pointer. Every listener writes into a Heard
 * passed as user data, so each test compares the strings collected there against the sequence it
 * expects.
 */
#include "platform/audio/audio_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::platform::audio {
namespace {

// Collects one string per delivered event, in call order, so a test can compare the whole sequence
// at once.
struct Heard {
  std::vector<std::string> events;
};

// Records "A:" plus the state, so a begin interruption followed by an end interruption reads
// "A:1", "A:0" as the tests below expect.
void interruptionA(void* user, uint32_t state) {
  static_cast<Heard*>(user)->events.push_back("A:" + std::to_string(state));
}
void interruptionB(void* user, uint32_t state) {
  static_cast<Heard*>(user)->events.push_back("B:" + std::to_string(state));
}

// The ASSERTs return from this void function on a mismatch, so data is only cast to a route-change
// dictionary when the property and payload size match it; the reason is recorded as "route:N".
void routeListener(void* user, uint32_t property, uint32_t size, const void* data) {
  ASSERT_EQ(property, kAudioSessionProperty_AudioRouteChange);
  ASSERT_EQ(size, sizeof(RouteChangeDictionary));
  const auto& dict = *static_cast<const RouteChangeDictionary*>(data);
  static_cast<Heard*>(user)->events.push_back("route:" +
                                             std::to_string(dict.at(kAudioSession_AudioRouteChangeKey_Reason)));
}

class AudioSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { session.resetForTesting(); }
  void TearDown() override { session.resetForTesting(); }
  // A reference to the one shared instance, which is why SetUp and TearDown reset it instead of
  // each test building its own.
  AudioSession& session = AudioSession::shared();
};

TEST_F(AudioSessionTest, NothingWorksBeforeInitialize) {
  Heard heard;
  const uint32_t category = kAudioSessionCategory_MediaPlayback;
  // The size 4 is passed literally here; the refusal comes from the missing initialize, not from
  // the arguments.
  EXPECT_EQ(session.setProperty(kAudioSessionProperty_AudioCategory, 4, &category), kAudioSessionNotInitialized);
  EXPECT_EQ(session.addPropertyListener(kAudioSessionProperty_AudioRouteChange, routeListener, &heard),
            kAudioSessionNotInitialized);
  EXPECT_EQ(session.setActive(true), kAudioSessionNotInitialized);
  // The injections still run: the check below shows nothing reaches a listener when registration
  // was refused.
  session.injectInterruption(kAudioSessionBeginInterruption);
  session.injectRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
  EXPECT_TRUE(heard.events.empty());
  EXPECT_FALSE(session.isInitialized());
}

TEST_F(AudioSessionTest, FirstInitializeKeepsTheInterruptionListener) {
  Heard first, second;
  ASSERT_EQ(session.initialize(interruptionA, &first), 0);
  // The refused second call must not replace the handler, so the begin/end pair reaches only the
  // first one.
  EXPECT_EQ(session.initialize(interruptionB, &second), kAudioSessionAlreadyInitialized);
  session.injectInterruption(kAudioSessionBeginInterruption);
  session.injectInterruption(kAudioSessionEndInterruption);
  EXPECT_EQ(first.events, (std::vector<std::string>{"A:1", "A:0"}));
  EXPECT_TRUE(second.events.empty());
}

TEST_F(AudioSessionTest, CategoryPropertyAndActivation) {
  // A null interruption handler and user pointer are accepted.
  ASSERT_EQ(session.initialize(nullptr, nullptr), 0);
  uint32_t value = 0, size = sizeof value;
  ASSERT_EQ(session.getProperty(kAudioSessionProperty_AudioCategory, &size, &value), 0);
  // Before any set, the category reads back as solo ambient.
  EXPECT_EQ(value, kAudioSessionCategory_SoloAmbientSound);
  const uint32_t media = kAudioSessionCategory_MediaPlayback;
  ASSERT_EQ(session.setProperty(kAudioSessionProperty_AudioCategory, sizeof media, &media), 0);
  ASSERT_EQ(session.getProperty(kAudioSessionProperty_AudioCategory, &size, &value), 0);
  // The category constant and the four-character code "medi" are the same value.
  EXPECT_EQ(value, fourCC("medi"));
  EXPECT_EQ(size, 4u);
  // Wrong sizes and unknown properties are refused and change nothing.
  const uint16_t short_value = 1;
  EXPECT_EQ(session.setProperty(kAudioSessionProperty_AudioCategory, sizeof short_value, &short_value),
            kAudioSessionBadPropertySizeError);
  EXPECT_EQ(session.setProperty(fourCC("xxxx"), sizeof media, &media), kAudioSessionUnsupportedPropertyError);
  // A 2-byte output slot is too small for the 4-byte category and is refused; size is then put
  // back to 4 so the next read succeeds and shows the value unchanged.
  size = 2;
  EXPECT_EQ(session.getProperty(kAudioSessionProperty_AudioCategory, &size, &value),
            kAudioSessionBadPropertySizeError);
  size = 4;
  ASSERT_EQ(session.getProperty(kAudioSessionProperty_AudioCategory, &size, &value), 0);
  EXPECT_EQ(value, kAudioSessionCategory_MediaPlayback);
  // Setting the category does not activate the session; only setActive does.
  EXPECT_FALSE(session.isActive());
  ASSERT_EQ(session.setActive(true), 0);
  EXPECT_TRUE(session.isActive());
}

TEST_F(AudioSessionTest, RouteChangesReachEachRegisteredListenerUntilRemoved) {
  ASSERT_EQ(session.initialize(nullptr, nullptr), 0);
  Heard screen1, screen2;
  // The same function is registered twice with different user data; each pair is a separate
  // listener.
  ASSERT_EQ(session.addPropertyListener(kAudioSessionProperty_AudioRouteChange, routeListener, &screen1), 0);
  ASSERT_EQ(session.addPropertyListener(kAudioSessionProperty_AudioRouteChange, routeListener, &screen2), 0);
  session.injectRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
  session.injectRouteChange(kAudioSessionRouteChangeReason_NewDeviceAvailable);
  // Removing one screen's listener leaves the other's.
  ASSERT_EQ(session.removePropertyListenerWithUserData(kAudioSessionProperty_AudioRouteChange, routeListener,
                                                       &screen1),
            0);
  session.injectRouteChange(kAudioSessionRouteChangeReason_CategoryChange);
  // The expected strings follow from the reasons: old device unavailable is 2, new device
  // available 1, category change 3; screen1 misses the last.
  EXPECT_EQ(screen1.events, (std::vector<std::string>{"route:2", "route:1"}));
  EXPECT_EQ(screen2.events, (std::vector<std::string>{"route:2", "route:1", "route:3"}));
}

// A listener that removes another one while a route change is delivered: the removed one is not
// called afterwards.
Heard* g_victim = nullptr;
// Records its own event, then removes the listener registered with g_victim; the victim is passed
// through a global because the user pointer here belongs to the remover.
void removingListener(void* user, uint32_t property, uint32_t size, const void* data) {
  routeListener(user, property, size, data);
  AudioSession::shared().removePropertyListenerWithUserData(kAudioSessionProperty_AudioRouteChange, routeListener,
                                                            g_victim);
}

TEST_F(AudioSessionTest, ListenerRemovedDuringDeliveryIsNotCalled) {
  ASSERT_EQ(session.initialize(nullptr, nullptr), 0);
  Heard remover, victim;
  g_victim = &victim;
  // The remover is registered first, and the test relies on delivery in registration order so that
  // the removal happens before the victim's turn.
  ASSERT_EQ(session.addPropertyListener(kAudioSessionProperty_AudioRouteChange, removingListener, &remover), 0);
  ASSERT_EQ(session.addPropertyListener(kAudioSessionProperty_AudioRouteChange, routeListener, &victim), 0);
  session.injectRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
  EXPECT_EQ(remover.events.size(), 1u);
  EXPECT_TRUE(victim.events.empty());
}

}  // namespace
}  // namespace velk::platform::audio
