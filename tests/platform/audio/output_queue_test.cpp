/*
 * Tests the output queue, in which buffers allocated from a queue are filled, enqueued, consumed
 * by the backend's playing thread and handed back through the client callback, which may refill
 * and enqueue them again. The tests cover order and one callback per buffer, what was consumed as
 * shown by captured PCM and the play record, scaling by system volume, and how pause, flush, stop
 * and dispose treat queued buffers and callbacks. They also cover the refusal of bad buffers,
 * formats and threads, latency reporting, SDL falling back to the null backend, and the backend
 * names and default config. The test Client records each returned buffer and the thread it came
 * on, under its mutex, for the tests to inspect.
 */
#include "platform/audio/output_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output_test_util.h"
#include "platform/audio/system_volume.h"
#include "support/paths.h"

namespace velk::platform::audio {
namespace {

using test::Client;
using test::fill;
using test::enqueueFilled;
using test::waitUntil;

constexpr int kRate = 48000;
// 48000 frames of 4 bytes gives 192000 bytes a second, so kBytesPerSecond / 20 is 9600 bytes, or
// 50 ms.
constexpr int kBytesPerSecond = kRate * 4;  // stereo, 16-bit

// Turns on PCM capture and the play record, so capturedPcm and playRecord hold what was consumed
// for the tests to compare.
OutputConfig nullConfig(int period_ms = 5, int latency_ms = 0) {
  OutputConfig c;
  c.backend = Backend::Null;
  c.period_ms = period_ms;
  c.latency_ms = latency_ms;
  c.capture_pcm = true;
  c.record = true;
  return c;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Saves any previous value so the destructor can restore it, or unset the variable if there was
  // none. Only the name pointer is kept, so the name must outlive the object; string literals do
  // here.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) previous_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, previous_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string previous_;
  bool had_ = false;
};

// True when device holds stream in order, with nothing but zero bytes before, between or after.
bool isStreamWithSilenceBetween(const std::string& device, const std::string& stream) {
  // k counts how much of stream has been matched so far. A device byte that continues the stream
  // advances k, a zero byte is skipped as silence, and any other byte fails. For example, stream
  // "ab" is found in the device bytes 0,'a',0,0,'b',0.
  size_t k = 0;
  for (char c : device) {
    if (k < stream.size() && c == stream[k]) {
      ++k;
    } else if (c != 0) {
      return false;
    }
  }
  // Every byte of the stream must have been found; a device that stopped early fails.
  return k == stream.size();
}

// A byte that depends on its position in the stream, so dropped, repeated or reordered bytes
// change the comparison: position 0 gives 7, 1 gives 38, and 9 gives 286, which wraps to 30.
uint8_t patternByte(size_t k) { return uint8_t(k * 31 + 7); }

// The engine's way of driving the output: three buffers, each refilled from a source of chunks of
// varying size as it comes back, until the source runs dry.
struct RefillCase {
  // Shown in gtest output through PrintTo and used as the test name by the instantiation below.
  const char* name;
  Backend backend;
  // Null for the cases that do not use SDL, which then set no environment variables.
  const char* sdl_driver;  // SDL_AUDIODRIVER for the Sdl case
};

void PrintTo(const RefillCase& c, std::ostream* os) { *os << c.name; }

class RefillTest : public ::testing::TestWithParam<RefillCase> {};

// Checks that every byte enqueued is played once and in order, and that each buffer comes back
// exactly once on a single thread other than the test's.
TEST_P(RefillTest, PlaysBuffersOfVaryingSizeInOrderWithOneCallbackEach) {
  const RefillCase& param = GetParam();
  velk::test::TempDir dir;
  // Where SDL's disk driver writes the device output, through SDL_DISKAUDIOFILE.
  const std::string disk_file = dir / "out.raw";
  std::unique_ptr<ScopedEnv> driver, file;
  // The variables are set only for the SDL case and are restored when the unique_ptrs go out of
  // scope at the end of the test.
  if (param.sdl_driver) {
    driver = std::make_unique<ScopedEnv>("SDL_AUDIODRIVER", param.sdl_driver);
    file = std::make_unique<ScopedEnv>("SDL_DISKAUDIOFILE", disk_file);
  }
  // Eleven chunks, including a 0-byte chunk, 2-to-10-byte ones and two that fill the whole
  // 16384-byte buffer, for 58078 bytes in all.
  const std::vector<uint32_t> sizes = {4, 16384, 6, 8192, 1000, 0, 2, 12000, 16384, 4096, 10};
  std::string expected;
  size_t next = 0;

  Client client;
  std::vector<AudioBuffer*> enqueued;  // every enqueue, in order
  // Fills the next chunk with pattern bytes numbered from the total so far, appends it to expected
  // and enqueues the buffer. Once the sizes run out it returns without enqueueing, so the queue
  // drains. It runs both on the test thread during priming and on the callback thread.
  auto feed = [&](OutputQueue* q, AudioBuffer* b) {
    if (next == sizes.size()) return;
    uint8_t* data = static_cast<uint8_t*>(b->audioData);
    for (uint32_t i = 0; i < sizes[next]; ++i) data[i] = patternByte(expected.size() + i);
    expected.append(reinterpret_cast<char*>(data), sizes[next]);
    b->audioDataByteSize = sizes[next++];
    enqueued.push_back(b);
    ASSERT_EQ(q->enqueueBuffer(b), 0);
  };
  client.on_return = feed;

  OutputConfig config = nullConfig();
  config.backend = param.backend;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, config);
  ASSERT_TRUE(q);
  ASSERT_EQ(q->backend(), param.backend);
  // Primes three buffers before start; from then on each returned buffer is refilled, so at most
  // three are ever queued.
  for (int i = 0; i < 3; ++i) {
    AudioBuffer* b = nullptr;
    ASSERT_EQ(q->allocateBuffer(16384, &b), 0);
    feed(q.get(), b);
  }
  ASSERT_EQ(q->start(), 0);
  // One callback per chunk, the empty one included.
  ASSERT_TRUE(client.waitFor(sizes.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no stray callbacks after the last

  {
    // Not held across dispose: the callback takes it.
    std::lock_guard lk(client.m);
    // Equal vectors mean each buffer came back once per enqueue, in enqueue order.
    EXPECT_EQ(client.returned, enqueued);
    for (auto id : client.threads) {
      // Every callback ran on one thread, and that thread is not the test's.
      EXPECT_NE(id, std::this_thread::get_id());
      EXPECT_EQ(id, client.threads.front());
    }
  }
  const std::vector<uint8_t> captured = q->capturedPcm();
  EXPECT_EQ(std::string(captured.begin(), captured.end()), expected);
  // played_bytes counts exactly the bytes enqueued, 58078 here, with no silence added.
  EXPECT_EQ(q->position().played_bytes, expected.size());
  uint64_t recorded = 0;
  for (const PlayedSpan& s : q->playRecord()) recorded += s.bytes;
  EXPECT_EQ(recorded, expected.size());
  EXPECT_EQ(q->dispose(), 0);
  if (param.sdl_driver) {
    // The device itself received the stream in order, with only silence between (it underruns
    // when the queued buffers hold less than one device period). The 50 ms above let it write the
    // callback's last fill, which it does after the callback returns.
    EXPECT_TRUE(isStreamWithSilenceBetween(velk::test::readFile(disk_file), expected));
  }
}

// Runs the test on the null, untimed and SDL disk-device backends, each named by its name field.
INSTANTIATE_TEST_SUITE_P(Backends, RefillTest,
                         ::testing::Values(RefillCase{"null", Backend::Null, nullptr},
                                           RefillCase{"untimed", Backend::Untimed, nullptr},
                                           RefillCase{"sdl_disk_device", Backend::Sdl, "disk"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What goes out is scaled by the system volume as it is consumed: a change is heard from the
// next bytes on, and 1.0 leaves the bytes as they are.
TEST(OutputQueueTest, PlaysAtTheSystemVolume) {
  // Shared process-wide; the value is set back to 1.0 at the end so other tests play unscaled.
  SystemVolume& volume = SystemVolume::shared();
  Client client;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, nullConfig());
  ASSERT_NE(q, nullptr);
  // Includes both extremes and small odd values, to show how scaling rounds.
  const int16_t samples[] = {1000, -1000, 32767, -32768, 3, -3, 0, 1};
  // At 0.5, halves round upward: 32767 gives 16383.5, which becomes 16384; 3 gives 2; -3 gives -1;
  // and 1 stays 1.
  const struct {
    float volume;
    int16_t expected[8];
  } steps[] = {
      {0.5f, {500, -500, 16384, -16384, 2, -1, 0, 1}},
      {0.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1.0f, {1000, -1000, 32767, -32768, 3, -3, 0, 1}},
  };
  ASSERT_EQ(q->start(), 0);
  size_t played = 0;
  for (const auto& step : steps) {
    volume.setValue(step.volume);
    AudioBuffer* b = nullptr;
    ASSERT_EQ(q->allocateBuffer(sizeof samples, &b), 0);
    std::memcpy(b->audioData, samples, sizeof samples);
    b->audioDataByteSize = sizeof samples;
    ASSERT_EQ(q->enqueueBuffer(b), 0);
    // Waits for this buffer to come back before the next volume change, so each step's volume
    // applies to its own buffer only.
    ASSERT_TRUE(client.waitFor(++played));
    const std::vector<uint8_t> pcm = q->capturedPcm();
    ASSERT_EQ(pcm.size(), played * sizeof samples);
    int16_t got[8];
    // Takes the last 16 bytes captured, the buffer just played.
    std::memcpy(got, pcm.data() + pcm.size() - sizeof samples, sizeof samples);
    EXPECT_EQ(std::vector<int16_t>(got, got + 8), std::vector<int16_t>(step.expected, step.expected + 8))
        << "volume " << step.volume;
  }
  volume.setValue(1.0f);
}

// Checks that pausing stops both consumption and callbacks, and that start resumes from where the
// pause left off.
TEST(OutputQueueTest, PauseHoldsPlaybackAndCallbacksUntilStart) {
  Client client;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, nullConfig());
  ASSERT_TRUE(q);
  AudioBuffer* a = enqueueFilled(q.get(), kBytesPerSecond / 20, 0x11);  // 50 ms
  // Buffer a is 9600 bytes (50 ms) and b is 96000 bytes (500 ms), so the pause after a returns
  // lands inside b.
  AudioBuffer* b = enqueueFilled(q.get(), kBytesPerSecond / 2, 0x22);   // 500 ms
  ASSERT_TRUE(a && b);
  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(client.waitFor(1));
  ASSERT_EQ(q->pause(), 0);
  EXPECT_FALSE(q->isRunning());
  const uint64_t held = q->position().played_bytes;
  EXPECT_LT(held, uint64_t(a->audioDataByteSize + b->audioDataByteSize));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // played_bytes stays the same for the 100 ms the queue is paused, and no further callback
  // arrives.
  EXPECT_EQ(q->position().played_bytes, held);
  EXPECT_EQ(client.count(), 1u);

  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(client.waitFor(2));
  EXPECT_EQ(client.returned[1], b);
  // Nothing lost or repeated across the pause.
  std::vector<uint8_t> want(a->audioDataByteSize, 0x11);
  want.insert(want.end(), b->audioDataByteSize, 0x22);
  EXPECT_EQ(q->capturedPcm(), want);
}

// Flush with the queue paused (as before a seek) and while it runs: every byte queued before the
// flush and not yet played is gone, and the flushed buffers come back before new bytes play.
class FlushTest : public ::testing::TestWithParam<bool> {};

// Runs once with the queue paused before the flush and once while it runs.
TEST_P(FlushTest, NothingStaleAfterFlush) {
  const bool paused = GetParam();
  Client client;
  constexpr uint32_t kNewSize = 4800;
  std::vector<AudioBuffer*> old_buffers;
  std::atomic<bool> flushed{false};
  bool refill_before_flush = false;
  // Each old buffer that comes back is refilled with 4800 bytes of 0x22 and enqueued again; when
  // it returns at that size it is left alone. That makes six callbacks in all: three flushed and
  // three new.
  client.on_return = [&](OutputQueue* q, AudioBuffer* b) {
    if (!flushed) refill_before_flush = true;
    if (std::find(old_buffers.begin(), old_buffers.end(), b) == old_buffers.end()) return;
    if (b->audioDataByteSize == kNewSize) return;  // a new buffer played out: done with it
    fill(b, kNewSize, 0x22);
    q->enqueueBuffer(b);
  };
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, nullConfig());
  ASSERT_TRUE(q);
  for (int i = 0; i < 3; ++i) {
    // Three buffers of 96000 bytes (500 ms each), so nothing should come back within the 50 ms
    // before the flush.
    old_buffers.push_back(enqueueFilled(q.get(), kBytesPerSecond / 2, 0x11));
    ASSERT_TRUE(old_buffers.back());
  }
  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(waitUntil([&] { return q->position().played_bytes >= uint64_t(kBytesPerSecond / 20); }));
  uint64_t played_at_flush = 0;
  if (paused) {
    ASSERT_EQ(q->pause(), 0);
    played_at_flush = q->position().played_bytes;
    flushed = true;
    ASSERT_EQ(q->flush(), 0);
    // While paused, the flush empties the queue at once, but the callbacks for the flushed buffers
    // wait until the queue runs again.
    EXPECT_EQ(q->queuedBytes(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(client.count(), 0u) << "flushed buffers come back only once the queue runs";
    ASSERT_EQ(q->start(), 0);
  } else {
    flushed = true;
    ASSERT_EQ(q->flush(), 0);
  }
  ASSERT_TRUE(client.waitFor(6));
  EXPECT_FALSE(refill_before_flush);
  {
    std::lock_guard lk(client.m);
    // The first three returns are the flushed buffers in enqueue order, before any refilled one
    // comes back.
    EXPECT_EQ(std::vector<AudioBuffer*>(client.returned.begin(), client.returned.begin() + 3), old_buffers);
  }
  const std::vector<uint8_t> pcm = q->capturedPcm();
  // The index of the first 0x22 byte counts the old bytes played before the flush; fewer than
  // 96000 means the rest of the first buffer was dropped.
  const size_t old_bytes = std::find(pcm.begin(), pcm.end(), 0x22) - pcm.begin();
  EXPECT_LT(old_bytes, size_t(kBytesPerSecond / 2)) << "the unplayed rest of the first buffer was dropped";
  if (paused) {
    EXPECT_EQ(old_bytes, played_at_flush);
  }
  // After the old bytes come exactly the three new 4800-byte chunks.
  ASSERT_EQ(pcm.size(), old_bytes + 3 * kNewSize);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + old_bytes, [](uint8_t v) { return v == 0x11; }));
  EXPECT_TRUE(std::all_of(pcm.begin() + old_bytes, pcm.end(), [](uint8_t v) { return v == 0x22; }));
}

INSTANTIATE_TEST_SUITE_P(States, FlushTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Paused" : "Running"; });

// Checks that stop drops the queued buffers without a callback for either, and that they can then
// be reused.
TEST(OutputQueueTest, StopDropsQueuedBuffersWithoutCallbacks) {
  Client client;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, nullConfig());
  ASSERT_TRUE(q);
  // Buffer a holds a full second (192000 bytes), so the stop arrives while it is still playing.
  AudioBuffer* a = enqueueFilled(q.get(), kBytesPerSecond, 0x11);
  AudioBuffer* b = enqueueFilled(q.get(), 4000, 0x22);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(waitUntil([&] { return q->position().played_bytes > 0; }));
  ASSERT_EQ(q->stop(), 0);
  EXPECT_FALSE(q->isRunning());
  EXPECT_EQ(q->queuedBytes(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(client.count(), 0u);
  // The buffers are the caller's again and play after a new start.
  fill(a, 4000, 0x33);
  ASSERT_EQ(q->enqueueBuffer(a), 0);
  ASSERT_EQ(q->enqueueBuffer(b), 0);
  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(client.waitFor(2));
  EXPECT_EQ(client.returned, (std::vector<AudioBuffer*>{a, b}));
}

TEST(OutputQueueTest, DisposedQueueRefusesEveryCall) {
  Client client;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 1), &Client::callback, &client, nullConfig());
  ASSERT_TRUE(q);
  ASSERT_TRUE(enqueueFilled(q.get(), 1024, 1));
  ASSERT_EQ(q->start(), 0);
  // Disposed while running with a buffer queued; every later call, a second dispose included,
  // returns the invalid-queue error.
  ASSERT_EQ(q->dispose(), 0);
  AudioBuffer* other = nullptr;
  EXPECT_EQ(q->allocateBuffer(1024, &other), kAudioQueueErrInvalidQueue);
  EXPECT_EQ(q->start(), kAudioQueueErrInvalidQueue);
  EXPECT_EQ(q->pause(), kAudioQueueErrInvalidQueue);
  EXPECT_EQ(q->flush(), kAudioQueueErrInvalidQueue);
  EXPECT_EQ(q->stop(), kAudioQueueErrInvalidQueue);
  EXPECT_EQ(q->dispose(), kAudioQueueErrInvalidQueue);
}

TEST(OutputQueueTest, CallbackMayPauseButNotDispose) {
  Client client;
  // Both results start at 1, so a 0 proves the call ran and succeeded.
  std::atomic<int> dispose_result{1}, pause_result{1};
  client.on_return = [&](OutputQueue* q, AudioBuffer*) {
    // Dispose from the callback is refused with the invalid-thread error, while pause from the
    // callback succeeds and stops the queue; dispose then works from the test thread.
    dispose_result = q->dispose();
    pause_result = q->pause();  // from the callback: must not wait for itself
  };
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, nullConfig());
  ASSERT_TRUE(q);
  ASSERT_TRUE(enqueueFilled(q.get(), 400, 1));
  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(client.waitFor(1));
  EXPECT_EQ(dispose_result, kAudioQueueErrInvalidThread);
  EXPECT_EQ(pause_result, 0);
  EXPECT_FALSE(q->isRunning());
  EXPECT_EQ(q->dispose(), 0);
}

// Checks each reason enqueue can refuse a buffer, and that a refused buffer adds nothing to
// queuedBytes.
TEST(OutputQueueTest, EnqueueRefusesForeignRepeatedAndOversizedBuffers) {
  Client client;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, nullConfig());
  auto other = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, nullConfig());
  ASSERT_TRUE(q && other);
  AudioBuffer *mine = nullptr, *foreign = nullptr, *big = nullptr;
  // A zero-byte allocation is refused.
  EXPECT_EQ(q->allocateBuffer(0, &mine), kAudioQueueErrInvalidParameter);
  ASSERT_EQ(q->allocateBuffer(64, &mine), 0);
  ASSERT_EQ(q->allocateBuffer(64, &big), 0);
  ASSERT_EQ(other->allocateBuffer(64, &foreign), 0);
  fill(mine, 64, 0);
  fill(foreign, 64, 0);
  // One byte more than the 64-byte capacity, so enqueue refuses it as an invalid parameter, not an
  // invalid buffer.
  big->audioDataByteSize = 65;
  EXPECT_EQ(q->enqueueBuffer(nullptr), kAudioQueueErrInvalidBuffer);
  EXPECT_EQ(q->enqueueBuffer(foreign), kAudioQueueErrInvalidBuffer);
  EXPECT_EQ(q->enqueueBuffer(big), kAudioQueueErrInvalidParameter);
  EXPECT_EQ(q->enqueueBuffer(mine), 0);
  // A buffer already queued cannot be enqueued again until it comes back; only the first 64 bytes
  // count as queued.
  EXPECT_EQ(q->enqueueBuffer(mine), kAudioQueueErrBufferInQueue);
  EXPECT_EQ(q->queuedBytes(), 64u);
}

TEST(OutputQueueTest, RefusesFormatsItCannotPlay) {
  // Starts from stereo 44.1 kHz 16-bit PCM and changes a single field, so each refused case
  // differs from a playable format in one way only.
  auto with = [](auto change) {
    AudioFormat f = AudioFormat::pcm16(44100, 2);
    change(f);
    return f;
  };
  struct Case {
    const char* what;
    AudioFormat format;
    bool playable;
  } cases[] = {
      {"stereo 44.1 kHz", AudioFormat::pcm16(44100, 2), true},
      {"mono 8 kHz", AudioFormat::pcm16(8000, 1), true},
      {"no channels", AudioFormat::pcm16(44100, 0), false},
      {"three channels", AudioFormat::pcm16(44100, 3), false},
      {"rate 0", AudioFormat::pcm16(0, 2), false},
      {"8-bit", with([](AudioFormat& f) { f.bitsPerChannel = 8; }), false},
      {"float", with([](AudioFormat& f) { f.formatFlags |= kLinearPCMFormatFlagIsFloat; }), false},
      {"big-endian", with([](AudioFormat& f) { f.formatFlags |= kLinearPCMFormatFlagIsBigEndian; }), false},
      {"planar", with([](AudioFormat& f) { f.formatFlags |= kLinearPCMFormatFlagIsNonInterleaved; }), false},
      {"unsigned", with([](AudioFormat& f) { f.formatFlags = kLinearPCMFormatFlagIsPacked; }), false},
      {"not PCM", with([](AudioFormat& f) { f.formatID = fourCC("aac "); }), false},
      {"frame size", with([](AudioFormat& f) { f.bytesPerFrame = f.bytesPerPacket = 2; }), false},
  };
  Client client;
  for (const Case& c : cases) {
    auto q = OutputQueue::newOutput(c.format, &Client::callback, &client, nullConfig());
    EXPECT_EQ(bool(q), c.playable) << c.what;
  }
  // A missing callback is refused even for a playable format.
  EXPECT_FALSE(OutputQueue::newOutput(AudioFormat::pcm16(44100, 2), nullptr, nullptr, nullConfig()));
}

// The null output's latency: what it consumed in the last latency_ms is not audible yet.
TEST(OutputQueueTest, ReportsLatencyAheadOfTheAudiblePosition) {
  // With a 100 ms latency and 48 kHz stereo, 192 bytes per ms gives median bounds of (100 - 15) *
  // 192 = 16320 and (100 + 30) * 192 = 24960 bytes.
  constexpr int kLatencyMs = 100, kPeriodMs = 5;
  Client client;
  // Re-enqueues each returned buffer, so the three 25 ms buffers keep the output playing without a
  // break.
  client.on_return = [](OutputQueue* q, AudioBuffer* b) { q->enqueueBuffer(b); };
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client,
                                  nullConfig(kPeriodMs, kLatencyMs));
  ASSERT_TRUE(q);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(enqueueFilled(q.get(), 4800, 0));
  // Nothing has been consumed before start, so there is no latency to report.
  EXPECT_EQ(q->latencyBytes(), 0u);
  ASSERT_EQ(q->start(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The median of a few positions 10 ms apart: a pacing thread held up on a busy machine makes up
  // the periods it missed at once, which shows as a moment of extra latency.
  std::vector<uint64_t> latencies;
  for (int i = 0; i < 11; ++i) {
    const OutputPosition pos = q->position();
    // The audible position is the played position minus the latency.
    EXPECT_EQ(pos.audibleBytes(), pos.played_bytes - pos.latency_bytes);
    latencies.push_back(pos.latency_bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Eleven samples, so the sixth-smallest value (index 5) is the median.
  std::nth_element(latencies.begin(), latencies.begin() + 5, latencies.end());
  const uint64_t median = latencies[5];
  const uint64_t per_ms = kBytesPerSecond / 1000;
  EXPECT_GE(median, (kLatencyMs - 3 * kPeriodMs) * per_ms);
  EXPECT_LE(median, (kLatencyMs + 6 * kPeriodMs) * per_ms);
  // Paused, what was consumed becomes audible.
  ASSERT_EQ(q->pause(), 0);
  // After a pause of more than the latency, everything consumed has become audible.
  std::this_thread::sleep_for(std::chrono::milliseconds(kLatencyMs + 20));
  EXPECT_EQ(q->latencyBytes(), 0u);
  EXPECT_EQ(q->position().audibleBytes(), q->position().played_bytes);

  // The untimed backend consumes as fast as it can and reports no latency, even with latency_ms
  // set to 100.
  OutputConfig untimed = nullConfig(kPeriodMs, kLatencyMs);
  untimed.backend = Backend::Untimed;
  Client fast;
  auto u = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &fast, untimed);
  ASSERT_TRUE(enqueueFilled(u.get(), 4800, 0));
  ASSERT_EQ(u->start(), 0);
  ASSERT_TRUE(fast.waitFor(1));
  EXPECT_EQ(u->position().played_bytes, 4800u);
  EXPECT_EQ(u->latencyBytes(), 0u);
}

TEST(OutputQueueTest, SdlFallsBackToNullWhenNoDeviceOpens) {
  // A driver name that does not exist makes the SDL open fail, so the queue must fall back to the
  // null backend and still play and capture.
  ScopedEnv driver("SDL_AUDIODRIVER", "velk-no-such-driver");
  Client client;
  OutputConfig config = nullConfig();
  config.backend = Backend::Sdl;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, config);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->backend(), Backend::Null);
  ASSERT_TRUE(enqueueFilled(q.get(), 960, 5));
  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(client.waitFor(1));
  EXPECT_EQ(q->capturedPcm(), std::vector<uint8_t>(960, 5));
}

TEST(OutputQueueTest, BackendNamesAndDefaultConfig) {
  for (Backend b : {Backend::Sdl, Backend::Null, Backend::Untimed}) {
    Backend parsed{};
    // Each backend's name parses back to the same backend, while an unknown name is refused.
    ASSERT_TRUE(backendFromName(backendName(b), &parsed));
    EXPECT_EQ(parsed, b);
  }
  Backend unused{};
  EXPECT_FALSE(backendFromName("alsa", &unused));

  const OutputConfig saved = defaultOutputConfig();
  EXPECT_EQ(saved.backend, Backend::Null);
  OutputConfig untimed = saved;
  untimed.backend = Backend::Untimed;
  // newOutput without a config uses the default. The saved default is restored right after
  // creation, before any assert can leave the test early.
  setDefaultOutputConfig(untimed);
  Client client;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client);
  setDefaultOutputConfig(saved);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->backend(), Backend::Untimed);
}

// An output made without asking for the record keeps none, however long it plays: the record
// grows with every turn of the output (megabytes an hour).
TEST(OutputQueueTest, KeepsNoRecordUnlessAsked) {
  // Off by default, so an output does not keep a record unless asked to.
  EXPECT_FALSE(defaultOutputConfig().record);
  Client client;
  OutputConfig config;
  config.backend = Backend::Null;
  // 19200 bytes at 192000 bytes a second is 100 ms, played in 2 ms periods, yet the play record
  // stays empty.
  config.period_ms = 2;
  auto q = OutputQueue::newOutput(AudioFormat::pcm16(kRate, 2), &Client::callback, &client, config);
  ASSERT_TRUE(q);
  ASSERT_TRUE(enqueueFilled(q.get(), 19'200, 1));
  ASSERT_EQ(q->start(), 0);
  ASSERT_TRUE(client.waitFor(1));
  EXPECT_EQ(q->position().played_bytes, 19'200u);
  EXPECT_TRUE(q->playRecord().empty());
}

}  // namespace
}  // namespace velk::platform::audio
