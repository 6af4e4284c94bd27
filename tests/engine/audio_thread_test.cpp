// The audio thread with its output: a real fixture played through the clock-paced null output,
// the paused creation, the stop's clean-up and the speed changer's reset at a start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "audio_test_support.h"
#include "engine/packet_queue.h"
#include "engine/thread_audio.h"
#include "platform/audio/output_queue.h"
#include "platform/audio/system_volume.h"
#include "support/paths.h"

namespace velk::test {
namespace {

namespace audio = platform::audio;

bool waitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Makes every output of the test a clock-paced null output that keeps what it played.
class AudioThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = audio::defaultOutputConfig();
    audio::OutputConfig config;
    config.backend = audio::Backend::Null;
    config.period_ms = 10;
    config.capture_pcm = true;
    audio::setDefaultOutputConfig(config);
  }
  void TearDown() override {
    audio::setDefaultOutputConfig(saved_);
    audio::SystemVolume::shared().setValue(1.0f);
  }

  audio::OutputConfig saved_;
};

bool silent(const std::vector<uint8_t>& pcm, size_t from, size_t to) {
  for (size_t i = from; i < to && i < pcm.size(); ++i) {
    if (pcm[i] != 0) return false;
  }
  return true;
}

TEST_F(AudioThreadTest, PlaysAFixturesAudioFromTheFirstStartAndAnchorsTheClock) {
  AudioRecord r(fixturePath("audio.m4a"));  // 2 s of 440 Hz, mono AAC
  ASSERT_EQ(r.media->result, 0);
  ASSERT_EQ(r.sh->iVideoProperties.iSampleRate, 44'100u);
  auto t = std::make_shared<ThreadAudio>();
  t->Thread_Audio_Init(&r.lib);
  ASSERT_NE(t->playQueue, nullptr);
  EXPECT_EQ(t->audioFormat.channelsPerFrame, 1u);
  EXPECT_EQ(r.sh->real_channel, 1);
  EXPECT_EQ(r.sh->pcm_num_unit, 8'192);
  EXPECT_EQ(r.sh->bitsPerChannel, 16);

  // Created paused: nothing is decoded or played before the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(t->status, 2);
  EXPECT_FALSE(t->playQueue->isRunning());
  EXPECT_EQ(r.sh->iAudioPkt, nullptr);
  EXPECT_EQ(Queue_Packet_GetNum(&r.sh->iAudioPktQueue), 0);
  EXPECT_EQ(Queue_Pcm_GetNum(&r.sh->iPcmQueue), 0);
  EXPECT_EQ(t->playQueue->queuedBytes(), 3u * 16'384);  // three buffers of silence, waiting

  r.sh->VideoStartPlay = 1;  // as if a picture had anchored the clock: only audio re-anchors now
  t->Thread_Audio_Start();
  EXPECT_EQ(t->status, 1);
  EXPECT_TRUE(t->playQueue->isRunning());
  ASSERT_TRUE(waitFor([&] { return r.sh->AudioPktDecodedNum > 0; }, 2'000));
  EXPECT_EQ(r.sh->AudioStartPlay, 1);
  EXPECT_LT(r.sh->AvSyncPts, 200);  // anchored on the first chunk
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lk(t->mutex);  // the decode state belongs to the audio thread's passes
    return r.sh->iEof && !r.sh->iAudioPkt && Queue_Pcm_GetNum(&r.sh->iPcmQueue) == 0 && !r.sh->iCurPcmBuf;
  }, 10'000));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the last buffers play out
  EXPECT_EQ(r.sh->AudioStartPlay, 0);  // the queue ran empty: the next chunk anchors again
  EXPECT_GT(r.sh->iAudioRefPts, 1'900);

  const std::vector<uint8_t> played = t->playQueue->capturedPcm();
  t->Thread_Audio_Stop();
  EXPECT_EQ(t->status, 3);
  EXPECT_EQ(t->playQueue, nullptr);

  ASSERT_GT(played.size(), 49'152u);
  EXPECT_TRUE(silent(played, 0, 49'152));  // the three buffers of the set-up
  size_t first = 49'152, last = played.size();
  while (first < played.size() && played[first] == 0) ++first;
  while (last > first && played[last - 1] == 0) --last;
  const double tone_s = double(last - first) / 2 / 44'100;
  EXPECT_NEAR(tone_s, 2.0, 0.04);
  std::vector<int16_t> samples(played.size() / 2);
  std::memcpy(samples.data(), played.data(), samples.size() * 2);
  EXPECT_NEAR(dominantFrequency(samples, 1, 44'100, first / 2 + 22'050, 200, 1'000), 440, 0.02 * 440);
}

// What is heard is the system volume times the engine's gain (which acts above 1.0 only):
// the peak of the fixture's tone against the first playback's, with the system volume below 1.0
// lowering even an amplified sound.
TEST_F(AudioThreadTest, PlaysAtTheSystemVolumeTimesTheEngineGain) {
  const struct {
    float gain, system;
    double ratio;
  } cases[] = {{0.0f, 1.0f, 1.0}, {1.0f, 0.5f, 0.5}, {2.0f, 0.25f, 0.5}, {2.0f, 1.0f, 2.0}, {0.0f, 0.0f, 0.0}};
  double reference = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("gain " + std::to_string(c.gain) + ", system volume " + std::to_string(c.system));
    AudioRecord r(fixturePath("audio.m4a"));
    ASSERT_EQ(r.media->result, 0);
    r.lib.setVolume(c.gain);
    audio::SystemVolume::shared().setValue(c.system);
    auto t = std::make_shared<ThreadAudio>();
    t->Thread_Audio_Init(&r.lib);
    ASSERT_NE(t->playQueue, nullptr);
    r.sh->VideoStartPlay = 1;
    t->Thread_Audio_Start();
    // The set-up's silence, then 0.3 s of the tone.
    ASSERT_TRUE(waitFor([&] { return t->playQueue->position().played_bytes > 49'152 + 26'460; }, 5'000));
    const std::vector<uint8_t> played = t->playQueue->capturedPcm();
    t->Thread_Audio_Stop();
    int peak = 0;
    for (size_t i = 49'152; i + 1 < played.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, played.data() + i, 2);
      peak = std::max(peak, std::abs(int(v)));
    }
    if (reference == 0) reference = peak;
    ASSERT_GT(reference, 1000);
    ASSERT_LT(reference, 12000);  // room for the doubled tone
    EXPECT_NEAR(peak / reference, c.ratio, 0.02);
  }
}

TEST_F(AudioThreadTest, StopFreesThePendingPacketAndTheChunkInPlay) {
  AudioRecord r(fixturePath("audio.m4a"));
  auto t = std::make_shared<ThreadAudio>();
  t->Thread_Audio_Init(&r.lib);
  t->Thread_Audio_Start();
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lk(t->mutex);
    return r.sh->iAudioPkt != nullptr;
  }, 2'000));
  t->Thread_Audio_Pause();
  if (!r.sh->iCurPcmBuf) {
    // A chunk half played when the output paused.
    auto* chunk = new TPcmEntry{};
    chunk->size = 12'000;
    chunk->used = 8'192;
    chunk->data = r.sh->iPcmBufBase;
    r.sh->iCurPcmBuf = chunk;
  }
  ASSERT_NE(r.sh->iAudioPkt, nullptr);
  t->Thread_Audio_Stop();
  EXPECT_EQ(r.sh->iAudioPkt, nullptr);
  EXPECT_EQ(r.sh->pktdatasave, nullptr);
  EXPECT_EQ(r.sh->iCurPcmBuf.load(), nullptr);
}

TEST_F(AudioThreadTest, StartDropsWhatTheSpeedChangerHeldFromBefore) {
  TempDir dir;
  ASSERT_TRUE(writeToneWav(dir / "tone.wav", 44'100, 2, 1.0, 440, 0.5));
  AudioRecord r(dir / "tone.wav");
  auto t = std::make_shared<ThreadAudio>();
  t->Thread_Audio_Init(&r.lib);
  auto changerOpen = [&] {
    std::lock_guard lk(t->mutex);
    return t->speedChanger().isOpen();
  };
  ASSERT_TRUE(waitFor(changerOpen, 2'000));

  std::vector<int16_t> tone(44'100 * 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(10'000 * std::sin(double(i / 2) * 0.0627));
  {
    // Audio from before a seek, played at speed 2: sonic keeps some of it back.
    std::lock_guard lk(t->mutex);
    t->speedChanger().change(2.0f, reinterpret_cast<uint8_t*>(tone.data()), int(tone.size() * 2),
                             AudioSpeedChanger::kStagingBytes);
  }
  t->Thread_Audio_Start();
  t->Thread_Audio_Pause();
  {
    std::lock_guard lk(t->mutex);
    AudioSpeedChanger& c = t->speedChanger();
    EXPECT_EQ(c.framesReady(), 0);
    const std::vector<int16_t> silence(44'100 * 2, 0);
    const int n = c.change(2.0f, reinterpret_cast<const uint8_t*>(silence.data()), int(silence.size() * 2),
                           AudioSpeedChanger::kStagingBytes);
    ASSERT_GT(n, 0);
    const uint8_t* out = c.staging();
    EXPECT_TRUE(std::all_of(out, out + n, [](uint8_t b) { return b == 0; }));
  }
  t->Thread_Audio_Stop();
}

TEST_F(AudioThreadTest, FlushDiscardsUnplayedOutputAndStartPlaysOn) {
  AudioRecord r(fixturePath("audio.m4a"));
  auto t = std::make_shared<ThreadAudio>();
  t->Thread_Audio_Init(&r.lib);
  t->Thread_Audio_Start();
  ASSERT_TRUE(waitFor([&] { return r.sh->AudioPktDecodedNum >= 3; }, 3'000));
  t->Thread_Audio_Flush();
  EXPECT_EQ(t->status, 2);
  EXPECT_FALSE(t->playQueue->isRunning());
  EXPECT_EQ(t->playQueue->queuedBytes(), 0u);
  EXPECT_EQ(r.sh->AudioStartPlay, 0);
  // A seek would now reset the audio state; a start plays on from wherever the decode stands.
  t->Thread_Audio_Start();
  EXPECT_TRUE(waitFor([&] { return r.sh->AudioPktDecodedNum > 0 && r.sh->AudioStartPlay == 1; }, 3'000));
  t->Thread_Audio_Stop();
}

}  // namespace
}  // namespace velk::test
