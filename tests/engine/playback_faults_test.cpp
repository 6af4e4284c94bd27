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

// Runs `call` on this (the main) thread and returns how long it took. A call that blocks on a
// stalled read would hang the test: after 5 s a watchdog raises the abort flag, which makes the
// read give up, so the call returns late and the test reports it.
int64_t timedControlCall(const std::function<void()>& call) {
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::thread watchdog([&] {
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) set_abort_request(1);
  });
  const int64_t t0 = monotonic_ms();
  call();
  const int64_t took = monotonic_ms() - t0;
  returned.set_value();
  watchdog.join();
  return took;
}

// A network stream whose server sends the first part of the stream and then stalls: pause,
// seek and continue each return within 1 s while the engine's readers wait for data.
TEST(PlaybackFaults, ControlCallsReturnWhileTheServerStalls) {
  const std::string ts = readFile(fixturePath("stream_10s.ts"));
  StallingServer server(ts.substr(0, ts.size() / 3));
  PlaybackHost host;
  host.prepareStream(server.url("live.ts"));
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 5; }, 10'000));
  // Let the engine play what came and block in its reads of the stalled connection.
  const size_t drawn_before_stall = host.screen.drawCount();
  host.runFor(4'000);
  ASSERT_EQ(host.screen.end_reports.load(), 0);
  EXPECT_GT(host.screen.drawCount(), drawn_before_stall);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_LT(timedControlCall([&] { host.lib.codec_pause(); }), 1'000);
    host.runFor(300);
    EXPECT_LT(timedControlCall([&] {
                host.lib.codec_seek_prepare();
                host.lib.codec_start(2'000);
              }),
              1'000);
    host.runFor(300);
    EXPECT_LT(timedControlCall([&] { host.lib.codec_continue(); }), 1'000);
    host.runFor(600);
  }
  EXPECT_EQ(host.screen.end_reports.load(), 0);  // a stalled stream is not at its end
  EXPECT_LT(timedControlCall([&] { host.lib.codec_stop(); }), 1'000);
  set_abort_request(0);
}

bool idleTimerDisabled() { return platform::ui::Application::shared().isIdleTimerDisabled(); }

// A stop while the medium is still opening lets the screen sleep again.
TEST(PlaybackFaults, StopDuringTheOpenLetsTheScreenSleep) {
  StallingServer silent;
  PlaybackHost host;
  host.prepareStream(silent.url("live.ts"));
  host.screen.item->setVideoValid(1);
  host.lib.codec_init(&host.screen);
  EXPECT_TRUE(idleTimerDisabled());
  host.runFor(200);
  ASSERT_TRUE(host.lib.videoThread()->isOpening());
  host.lib.codec_stop();
  EXPECT_FALSE(idleTimerDisabled());
  host.lib.waitForRetiredPlayback();
  EXPECT_EQ(host.screen.end_reports.load(), 0);
}

// A start asked for while the medium opens (before the first picture) is made once the open is
// done, not lost: the pictures begin at the key frame before the position asked for.
TEST(PlaybackFaults, StartAskedDuringTheOpenIsMade) {
  PlaybackHost host;
  host.prepareFile(fixturePath("play_10s.mp4"));
  host.lib.codec_init(&host.screen);
  // The open cannot finish before the main loop has set up the frame ring.
  ASSERT_TRUE(host.lib.videoThread()->isOpening());
  host.lib.codec_seek_prepare();
  host.lib.codec_start(6'500);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 5; }, 10'000));
  const auto draws = host.screen.draws();
  EXPECT_EQ(draws.front().pts_ms, 6'000);
  for (const DrawRecord& d : draws) EXPECT_GE(d.pts_ms, 6'000);
  host.lib.codec_stop();
}

// Audio whose sample rate reads 0 cannot be played: the pictures play without sound and the
// playback ends once, in about the medium's duration.
TEST(PlaybackFaults, AudioWithoutASampleRatePlaysSilentlyAndEnds) {
  PlaybackHost host;
  host.prepareFile(fixturePath("rate0.mkv"));
  const int64_t t0 = monotonic_ms();
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, 15'000));
  EXPECT_LT(monotonic_ms() - t0, 3'000 + 3'000);
  EXPECT_GE(host.screen.drawCount(), size_t(75 * 95 / 100));
  host.runFor(200);
  EXPECT_EQ(host.screen.end_reports.load(), 1);
}

// Pictures narrower than a ring block (8 pixels) fill the left of a slot one block wide (a
// ring 0 pixels wide showed nothing at all).
TEST(PlaybackFaults, PicturesNarrowerThanABlockAreShown) {
  struct Case {
    const char* file;
    int ring_width, ring_height;
  } cases[] = {{"tiny_2x2.mkv", 8, 2}, {"tiny_6x6.mkv", 8, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PlaybackHost host;
    host.prepareFile(fixturePath(c.file), true, false);
    EXPECT_EQ(host.screen.item->videoValid(), 1);
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
    EXPECT_EQ(host.shared().widthmod8.load(), c.ring_width);
    EXPECT_EQ(host.shared().heightmod2.load(), c.ring_height);
    const auto draws = host.screen.draws();
    ASSERT_GE(draws.size(), 20u);
    // The pictures' own luma (testsrc2's corner is bright), not an empty or black slot.
    for (const DrawRecord& d : draws) EXPECT_GT(d.y0, 40);
  }
}

// A speed that is not a number or out of range is not applied: the playback keeps its pace and
// ends in about its duration.
TEST(PlaybackFaults, SpeedOutOfRangeIsNotApplied) {
  for (float speed : {std::numeric_limits<float>::infinity(), std::nanf(""), 0.0f, 50.0f}) {
    SCOPED_TRACE(speed);
    PlaybackHost host;
    host.prepareFile(fixturePath("sample.mp4"));
    host.screen.speed = speed;
    const int64_t t0 = monotonic_ms();
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, 15'000));
    EXPECT_EQ(host.shared().fspeed.load(), 1.0f);
    EXPECT_GT(monotonic_ms() - t0, 2'000);
  }
  EXPECT_TRUE(isPlayableSpeed(0.3f));
  EXPECT_TRUE(isPlayableSpeed(4.0f));
  EXPECT_FALSE(isPlayableSpeed(0.29f));
  EXPECT_FALSE(isPlayableSpeed(4.01f));
}

// Lets an open that waits on a FIFO go on after 5 s by opening it for writing (and closing it at
// once) whenever a reader waits: a test of a FIFO then fails on its timing instead of hanging.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      const int64_t from = monotonic_ms() + 5'000;
      while (!quit_) {
        if (monotonic_ms() >= from) {
          const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~FifoWatchdog() {
    quit_ = true;
    thread_.join();
  }

 private:
  const std::string path_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

// A FIFO given to the probe or the player is refused at once: nothing writes to it, so an open
// would wait for ever.
TEST(PlaybackFaults, FifoIsRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir / "clip.mp4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoWatchdog watchdog(fifo);
  PlaybackHost host;
  const int64_t t0 = monotonic_ms();
  host.prepareFile(fifo);
  EXPECT_LT(monotonic_ms() - t0, 1'000);
  EXPECT_EQ(host.screen.item->width(), 0);
  EXPECT_EQ(host.screen.item->videoValid(), 0);
  host.shared().need_sw_video = 1;
  host.screen.item->setVideoValid(1);
  const int64_t t1 = monotonic_ms();
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, 10'000));
  EXPECT_LT(monotonic_ms() - t1, 1'000);
  EXPECT_EQ(host.screen.ring_inits.load(), 0);
  host.lib.codec_stop();
}

// A playback stopped during its open and given up on (its open outlived the wait) never touches
// the record the next playback uses, even when its open succeeds later.
TEST(PlaybackFaults, PlaybackGivenUpOnLeavesTheNextOneAlone) {
  PlaybackHost host;
  host.lib.setRetireWait_ms(300);
  // The first open hangs before opening its medium (as a name lookup can), until released.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> opens{0};
  host.lib.setBeforeOpenHook([&] {
    if (opens.fetch_add(1) != 0) return;
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return release; });
  });
  host.prepareFile(fixturePath("audio.m4a"));  // the first medium: audio only
  host.lib.codec_init(&host.screen);
  std::shared_ptr<ThreadVideo> first = host.lib.videoThread();
  host.runFor(100);
  ASSERT_TRUE(first->isOpening());
  host.lib.codec_stop();

  host.prepareFile(fixturePath("play_10s.mp4"));  // the second: video and audio
  host.lib.codec_init(&host.screen);              // gives up on the first after 300 ms
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 10; }, 10'000));
  DecoderHandle* const handle = host.shared().iVideoProperties.AVDecoderHnd;
  ASSERT_NE(handle, nullptr);
  {
    std::lock_guard<std::mutex> lk(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(host.runUntil([&] { return first->finished(); }, 10'000));
  // The first open went through (its medium opens) and left the record as it found it.
  EXPECT_EQ(host.shared().iVideoProperties.AVDecoderHnd, handle);
  EXPECT_EQ(host.shared().iVideoProperties.iHasVideo, 1);
  EXPECT_EQ(host.shared().filename, fixturePath("play_10s.mp4"));
  const size_t drawn = host.screen.drawCount();
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > drawn + 10; }, 5'000));
  host.lib.codec_stop();
  EXPECT_EQ(host.screen.end_reports.load(), 0);
}

}  // namespace
}  // namespace velk::test
