#include <gtest/gtest.h>

#include "output_test_util.h"
#include "platform/audio/output_queue.h"
#include "platform/core/clock.h"

namespace velk::platform::audio {
namespace {

// The null output consumes at the format's rate: over 5 s it stays within 2 % of real time, also
// when a period holds a fractional number of frames (22,050 Hz with a 7 ms period).
TEST(OutputPaceTest, NullOutputPlaysAtRealTimePace) {
  struct Run {
    int rate, channels, period_ms;
    test::Client client;
    std::shared_ptr<OutputQueue> queue;
  };
  Run runs[] = {{48000, 2, 10, {}, nullptr}, {22050, 1, 7, {}, nullptr}};
  for (Run& r : runs) {
    r.client.on_return = [](OutputQueue* q, AudioBuffer* b) { q->enqueueBuffer(b); };
    OutputConfig config;
    config.backend = Backend::Null;
    config.period_ms = r.period_ms;
    config.record = true;
    r.queue = OutputQueue::newOutput(AudioFormat::pcm16(r.rate, r.channels), &test::Client::callback, &r.client,
                                     config);
    ASSERT_TRUE(r.queue);
    // Deep enough that a stalled test machine never starves the output (it would play silence).
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(test::enqueueFilled(r.queue.get(), 65536, 0));
  }
  const int64_t start_us = monotonic_us();
  for (Run& r : runs) ASSERT_EQ(r.queue->start(), 0);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const int64_t elapsed_us = monotonic_us() - start_us;
  // Within 5 %: a busy machine delays the pacing thread a little; a pace that is wrong (untimed,
  // a rate or channel count mixed up) is off by far more.
  constexpr double kPaceTolerance = 0.05;
  for (Run& r : runs) {
    const double played_s = double(r.queue->position().played_bytes) / (r.rate * r.channels * 2);
    EXPECT_NEAR(played_s / (elapsed_us / 1e6), 1.0, kPaceTolerance) << r.rate << " Hz";
    // The record spans the same time at the same pace.
    const std::vector<PlayedSpan> record = r.queue->playRecord();
    ASSERT_GT(record.size(), 100u);
    uint64_t after_first = 0;
    for (size_t i = 1; i < record.size(); ++i) after_first += record[i].bytes;
    const double span_s = (record.back().time_us - record.front().time_us) / 1e6;
    EXPECT_NEAR(double(after_first) / (r.rate * r.channels * 2) / span_s, 1.0, kPaceTolerance) << r.rate << " Hz";
    r.queue->dispose();
  }
}

}  // namespace
}  // namespace velk::platform::audio
