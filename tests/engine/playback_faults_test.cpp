// Playback faults seen from outside: streams whose first key frame comes after their start,
// control calls while a network source stalls, a stop or a start during the open, a playback
// given up on while opening, audio without a sample rate, pictures narrower than a ring block,
// speeds out of range and paths that are not regular files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "avdecoder/alllib.h"
#include "engine/av_decoder_shared.h"
#include "engine/thread_video.h"
#include "platform/core/clock.h"
#include "platform/ui/application.h"
#include "playback_support.h"
#include "support/loopback_servers.h"
#include "support/paths.h"

namespace velk::test {
namespace {

constexpr int64_t kEndTimeout_ms = 30'000;

// Transport and program streams start later than their first key frame's decode time: the
// start shows that key frame first, and the whole first group of pictures is played.
TEST(PlaybackFaults, StreamsShowTheirFirstGroupOfPictures) {
  struct Case {
    const char* file;
    int pictures;
    int64_t first_ms;  // the first key frame's time (the muxers' fixed delays)
  } cases[] = {{"h264_at10.ts", 150, 11'400}, {"mpeg2_mp2.ts", 100, 1'440}, {"mpeg2_mp2.vob", 100, 540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PlaybackHost host;
    host.prepareFile(fixturePath(c.file));
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
    const auto draws = host.screen.draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front().pts_ms, c.first_ms);
    EXPECT_GE(double(draws.size()), 0.95 * c.pictures);
  }
}

}  // namespace
}  // namespace velk::test
