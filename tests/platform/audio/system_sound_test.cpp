// System sounds: the vibrate buzz played through the default output and recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/audio/output_queue.h"
#include "platform/audio/system_sound.h"

namespace velk::platform::audio {
namespace {

class SystemSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = defaultOutputConfig();
    clearPlayedSystemSounds();
  }
  void TearDown() override {
    EXPECT_TRUE(waitForSystemSounds(10000));
    clearPlayedSystemSounds();
    setDefaultOutputConfig(saved_);
  }
  OutputConfig saved_;
};

TEST_F(SystemSoundTest, VibrateIsAShortFadedBuzz) {
  const auto samples = systemSoundSamples(kSystemSoundIDVibrate);
  // A quarter of a second, starting and ending in silence (no click), loud in the middle.
  EXPECT_EQ(samples.size(), static_cast<size_t>(kSystemSoundRate / 4));
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front(), 0);
  EXPECT_EQ(samples.back(), 0);
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  EXPECT_GT(*hi, 5000);
  EXPECT_LT(*lo, -5000);
  EXPECT_TRUE(systemSoundSamples(1).empty());
}

TEST_F(SystemSoundTest, PlaysThroughThePacedOutputAndIsRecorded) {
  OutputConfig paced;
  paced.backend = Backend::Null;
  setDefaultOutputConfig(paced);
  playSystemSound(kSystemSoundIDVibrate);
  playSystemSound(7);  // no such sound: recorded, nothing played
  ASSERT_TRUE(waitForSystemSounds(10000));
  const auto played = playedSystemSounds();
  ASSERT_EQ(played.size(), 2u);
  const uint64_t bytes = systemSoundSamples(kSystemSoundIDVibrate).size() * 2;
  EXPECT_EQ(played[0].sound_id, kSystemSoundIDVibrate);
  EXPECT_EQ(played[0].bytes_queued, bytes);
  EXPECT_EQ(played[0].bytes_played, bytes);
  EXPECT_TRUE(played[0].finished);
  EXPECT_EQ(played[1].sound_id, 7u);
  EXPECT_EQ(played[1].bytes_queued, 0u);
  EXPECT_TRUE(played[1].finished);
}

TEST_F(SystemSoundTest, ManySoundsInARowAllPlayAndTheirOutputsAreReleased) {
  OutputConfig untimed;
  untimed.backend = Backend::Untimed;
  setDefaultOutputConfig(untimed);
  for (int i = 0; i < 20; ++i) playSystemSound(kSystemSoundIDVibrate);
  ASSERT_TRUE(waitForSystemSounds(10000));
  const auto played = playedSystemSounds();
  ASSERT_EQ(played.size(), 20u);
  for (const auto& p : played) EXPECT_EQ(p.bytes_played, p.bytes_queued);
  // Clearing while one still plays leaves nothing waiting and no stale entry behind.
  OutputConfig paced;
  setDefaultOutputConfig(paced);
  playSystemSound(kSystemSoundIDVibrate);
  clearPlayedSystemSounds();
  EXPECT_TRUE(playedSystemSounds().empty());
  EXPECT_TRUE(waitForSystemSounds(0));
  playSystemSound(kSystemSoundIDVibrate);
  ASSERT_TRUE(waitForSystemSounds(10000));
  EXPECT_EQ(playedSystemSounds().size(), 1u);
}

// SDL's dummy driver opens one device at a time, as an exclusive ALSA device does: a sound that
// kept its output open would leave the next playback without sound.
TEST_F(SystemSoundTest, ASoundGivesItsOutputDeviceBackOnceItHasPlayed) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  OutputConfig device;
  device.backend = Backend::Sdl;
  setDefaultOutputConfig(device);
  playSystemSound(kSystemSoundIDVibrate);
  ASSERT_TRUE(waitForSystemSounds(10000));
  const auto played = playedSystemSounds();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].bytes_played, played[0].bytes_queued);
  EXPECT_TRUE(played[0].released);

  // With no further sound, the engine's output opens the device.
  auto output = OutputQueue::newOutput(AudioFormat::pcm16(44100, 2), [](void*, OutputQueue*, AudioBuffer*) {},
                                       nullptr, device);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->backend(), Backend::Sdl);
  output->dispose();
}

}  // namespace
}  // namespace velk::platform::audio
