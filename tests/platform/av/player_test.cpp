// The system player on a 2 s H.264/AAC clip, driven on the main loop (real clock) with the fake
// audio sink: ready once then playing, rate 2.0, pause/seek/resume, one end per play-through, bad
// addresses, the picture switched off, the still image and the system volume.
#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <vector>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "platform/av/player.h"
#include "platform/av/system_volume.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "support/loopback_servers.h"
#include "support/paths.h"
#include "support/process_usage.h"

// glib allocates in a library constructor at load time and keeps it for the life of the process;
// the leak checker of sanitizer builds is told not to report it (a hook it looks up by name).
// Weak: where the UI library's text layout is linked too, its hooks (which cover glib) serve.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libglib\n"; }
extern "C" __attribute__((weak)) const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace velk::platform::av {
namespace {

constexpr int64_t kLoadTimeout_ms = 15000;
constexpr int64_t kPlayTimeout_ms = 20000;

class RecordingSink : public FrameSink {
 public:
  void drawFrame(const VideoFrame& f) override {
    ++frames;
    width = f.width;
    height = f.height;
    complete = complete && f.planes[0] && f.planes[1] && f.planes[2] && f.strides[0] >= f.width &&
               f.strides[1] >= (f.width + 1) / 2;
    // Within one play-through pictures come in time order, inside the clip.
    in_order = in_order && f.pts_s >= last_pts_s && f.pts_s >= 0 && f.pts_s < 2.1;
    last_pts_s = f.pts_s;
  }
  int frames = 0;
  int width = 0, height = 0;
  bool complete = true;
  bool in_order = true;
  double last_pts_s = 0;
};

// One player on its own loop, with everything it reports recorded.
struct PlayerRun {
  explicit PlayerRun(const std::string& uri) {
    player = Player::create(uri, AudioOutput::Fake);
    player->setStatusHandler([this](PlayerStatus s) { statuses.push_back(s); });
    player->setEndHandler([this] { ++ends; });
    player->setFrameSink(&sink);
  }
  ~PlayerRun() { player.reset(); }  // before the loop

  bool until(const std::function<bool()>& pred, int64_t timeout_ms) { return loop->runUntil(pred, timeout_ms); }
  bool waitReady() {
    return until([&] { return player->status() != PlayerStatus::Unknown; }, kLoadTimeout_ms) &&
           player->status() == PlayerStatus::ReadyToPlay;
  }
  bool waitEnd() { return until([&] { return ends > 0; }, kPlayTimeout_ms); }

  ScopedMainLoop loop;
  RecordingSink sink;
  std::shared_ptr<Player> player;
  std::vector<PlayerStatus> statuses;
  int ends = 0;
};

std::string clip() { return fileUri(test::fixturePath("sysplayer_2s.mp4")); }

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(SystemPlayer, ReadyOnceThenPlaysToExactlyOneEnd) {
  PlayerRun r(clip());
  EXPECT_EQ(r.player->status(), PlayerStatus::Unknown);
  EXPECT_EQ(r.player->currentTime_s(), 0.0);
  ASSERT_TRUE(r.waitReady());
  EXPECT_NEAR(r.player->duration_s(), 2.0, 0.1);
  EXPECT_EQ(r.player->rate(), 0.0f);  // loaded, not playing

  r.player->play();
  EXPECT_EQ(r.player->rate(), 1.0f);
  ASSERT_TRUE(r.until([&] { return r.player->currentTime_s() > 0.5; }, kPlayTimeout_ms));
  ASSERT_TRUE(r.waitEnd());
  EXPECT_EQ(r.player->rate(), 0.0f);  // the end pauses
  EXPECT_NEAR(r.player->currentTime_s(), 2.0, 0.15);

  // Nothing more arrives, also when play is pressed or the rate changed at the end.
  r.player->play();
  r.loop->runFor(400);
  r.player->setRate(2.0f);
  r.loop->runFor(400);
  EXPECT_EQ(r.player->rate(), 0.0f);
  EXPECT_EQ(r.ends, 1);
  EXPECT_EQ(r.statuses, (std::vector<PlayerStatus>{PlayerStatus::ReadyToPlay}));
  EXPECT_GT(r.sink.frames, 10);
  EXPECT_EQ(r.sink.width, 320);
  EXPECT_EQ(r.sink.height, 240);
  EXPECT_TRUE(r.sink.complete);
  EXPECT_TRUE(r.sink.in_order);
  EXPECT_GT(r.sink.last_pts_s, 1.5);

  // A seek back starts a new play-through with its own end.
  r.player->seekTo(1.5);
  r.player->play();
  ASSERT_TRUE(r.until([&] { return r.ends == 2; }, kPlayTimeout_ms));
}

TEST(SystemPlayer, RateTwoEndsInAboutHalfTheTime) {
  PlayerRun r(clip());
  ASSERT_TRUE(r.waitReady());
  const auto t0 = std::chrono::steady_clock::now();
  r.player->setRate(2.0f);
  EXPECT_EQ(r.player->rate(), 2.0f);
  ASSERT_TRUE(r.waitEnd());
  const double wall_s = secondsSince(t0);
  // Both sinks keep time, so 2 s of media can only end before 2 s of wall time at a higher rate.
  EXPECT_LT(wall_s, 1.9) << "2 s at rate 2.0 took " << wall_s << " s";
  EXPECT_GT(wall_s, 0.8) << "2 s at rate 2.0 took " << wall_s << " s";
  EXPECT_EQ(r.ends, 1);
}

TEST(SystemPlayer, PauseSeekResume) {
  PlayerRun r(clip());
  ASSERT_TRUE(r.waitReady());
  r.player->play();
  ASSERT_TRUE(r.until([&] { return r.player->currentTime_s() > 0.3; }, kPlayTimeout_ms));

  r.player->pause();
  EXPECT_EQ(r.player->rate(), 0.0f);
  r.loop->runFor(200);
  const double paused_at = r.player->currentTime_s();
  r.loop->runFor(500);
  EXPECT_NEAR(r.player->currentTime_s(), paused_at, 0.05);

  r.player->seekTo(1.5);
  EXPECT_NEAR(r.player->currentTime_s(), 1.5, 1e-9);  // the target until the seek completes
  r.loop->runFor(500);
  EXPECT_NEAR(r.player->currentTime_s(), 1.5, 0.05);  // still paused there
  EXPECT_EQ(r.ends, 0);

  const auto t0 = std::chrono::steady_clock::now();
  r.player->play();
  ASSERT_TRUE(r.waitEnd());
  EXPECT_LT(secondsSince(t0), 1.5) << "resumed from 1.5 s, not from the start";
  EXPECT_EQ(r.ends, 1);

  // Bad times are refused and change nothing.
  r.player->seekTo(0.5);
  r.player->seekTo(NAN);
  r.player->setRate(-1.0f);
  r.player->setRate(NAN);
  EXPECT_NEAR(r.player->currentTime_s(), 0.5, 1e-9);
  EXPECT_EQ(r.player->rate(), 0.0f);
}

TEST(SystemPlayer, SeekAndRateBeforeReadyApplyOnceReady) {
  PlayerRun r(clip());
  r.player->seekTo(1.0);
  r.player->setRate(1.0f);
  EXPECT_NEAR(r.player->currentTime_s(), 1.0, 1e-9);
  ASSERT_TRUE(r.waitReady());
  ASSERT_TRUE(r.until([&] { return r.player->currentTime_s() > 1.1; }, kPlayTimeout_ms));
  ASSERT_TRUE(r.waitEnd());
  EXPECT_EQ(r.ends, 1);
}

TEST(SystemPlayer, BadAddressIsNeverReadyAndNeverEnds) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeFile(dir / "text.mp4", "this is not a film\n"));
  const std::string uris[] = {
      fileUri(dir / "missing.mp4"),
      fileUri(dir / "text.mp4"),
      "nosuchscheme://host/clip.mp4",
      "",
  };
  setLogEnabled(false);
  for (const std::string& uri : uris) {
    SCOPED_TRACE(uri);
    PlayerRun r(uri);
    ASSERT_TRUE(r.until([&] { return r.player->status() == PlayerStatus::Failed; }, kLoadTimeout_ms));
    r.player->seekTo(0.5);
    r.player->play();
    r.loop->runFor(500);
    EXPECT_EQ(r.player->status(), PlayerStatus::Failed);
    EXPECT_EQ(r.statuses, (std::vector<PlayerStatus>{PlayerStatus::Failed}));
    EXPECT_EQ(r.ends, 0);
    EXPECT_EQ(r.sink.frames, 0);
    EXPECT_EQ(r.player->rate(), 0.0f);
    EXPECT_EQ(r.player->copyStillImage(0, 0), nullptr);
  }
  setLogEnabled(true);
}

// A source that stops delivering, while loading or part-way through, fails the player as Stalled
// once the stall limit has passed without data, instead of leaving it waiting with its rate set.
TEST(SystemPlayer, SourceThatStopsDeliveringFailsAsStalled) {
  const std::string film = test::readFile(test::fixturePath("sysplayer_stream_6s.mp4"));
  ASSERT_GT(film.size(), 100000u);
  struct Case {
    const char* name;
    size_t sent_bytes;  // then silence on an open connection (0: not even a reply head)
    bool ready;         // it loads and plays before the silence
  };
  Player::setDefaultStallLimit_ms(1500);
  setLogEnabled(false);
  for (const Case& c : {Case{"silent server", 0, false}, Case{"silent part-way", film.size() / 2, true}}) {
    SCOPED_TRACE(c.name);
    test::StallingServer server(film.substr(0, c.sent_bytes));
    PlayerRun r(server.url("film.mp4"));
    if (c.ready) {
      ASSERT_TRUE(r.waitReady());
      r.player->play();
      ASSERT_TRUE(r.until([&] { return r.player->currentTime_s() > 0.5; }, kPlayTimeout_ms));
    }
    ASSERT_TRUE(r.until([&] { return r.player->status() == PlayerStatus::Failed; }, kPlayTimeout_ms));
    EXPECT_EQ(r.player->failure(), PlayerFailure::Stalled);
    EXPECT_EQ(r.player->rate(), 0.0f);
    EXPECT_EQ(r.ends, 0);
    EXPECT_EQ(r.statuses.back(), PlayerStatus::Failed);
    EXPECT_EQ(r.statuses.size(), c.ready ? 2u : 1u);
    // A failed player stays stopped.
    r.player->play();
    r.loop->runFor(300);
    EXPECT_EQ(r.player->rate(), 0.0f);
  }
  setLogEnabled(true);
  Player::setDefaultStallLimit_ms(0);
}

// A paused player, and one at its end, wait as long as they like: no data is expected of them.
TEST(SystemPlayer, PausedOrEndedPlayerIsNeverStalled) {
  Player::setDefaultStallLimit_ms(1000);
  PlayerRun r(clip());
  ASSERT_TRUE(r.waitReady());
  r.loop->runFor(2500);  // loaded, never played
  r.player->play();
  ASSERT_TRUE(r.until([&] { return r.player->currentTime_s() > 0.3; }, kPlayTimeout_ms));
  r.player->pause();
  r.loop->runFor(2500);
  r.player->play();
  ASSERT_TRUE(r.waitEnd());
  r.player->play();  // at the end, play alone plays nothing and expects nothing
  r.loop->runFor(2500);
  EXPECT_EQ(r.player->status(), PlayerStatus::ReadyToPlay);
  EXPECT_EQ(r.player->failure(), PlayerFailure::None);
  EXPECT_TRUE(r.player->atEnd());
  Player::setDefaultStallLimit_ms(0);
}

// An error on the bus after the player became ready fails it with the kind of the error: here a
// server that breaks off and goes away (the source). Damaged pictures are decoded as they come
// and end as usual: only a source or a demuxer that gives up is an error.
TEST(SystemPlayer, ErrorAfterReadyFailsThePlayer) {
  const std::string film = test::readFile(test::fixturePath("sysplayer_stream_6s.mp4"));
  ASSERT_GT(film.size(), 100000u);
  setLogEnabled(false);
  {
    SCOPED_TRACE("server gone part-way");
    test::BreakingServer server(film, film.size() / 3);
    PlayerRun r(server.url("film.mp4"));
    ASSERT_TRUE(r.waitReady());
    r.player->play();
    ASSERT_TRUE(r.until([&] { return r.player->currentTime_s() > 0.5; }, kPlayTimeout_ms));
    server.breakOff();
    ASSERT_TRUE(r.until([&] { return r.player->status() == PlayerStatus::Failed; }, kPlayTimeout_ms));
    EXPECT_EQ(r.player->failure(), PlayerFailure::Source);
    EXPECT_EQ(r.ends, 0);
    EXPECT_GT(r.sink.frames, 0);
  }
  setLogEnabled(true);
}

TEST(SystemPlayer, PictureOffDropsFramesAndTheEndStillArrives) {
  PlayerRun r(clip());
  ASSERT_TRUE(r.waitReady());
  r.player->play();
  ASSERT_TRUE(r.until([&] { return r.sink.frames >= 5; }, kPlayTimeout_ms));

  r.player->setVideoEnabled(false);
  EXPECT_FALSE(r.player->isVideoEnabled());
  const int frames_before_off = r.sink.frames;
  ASSERT_TRUE(r.waitEnd());
  EXPECT_EQ(r.sink.frames, frames_before_off);
  EXPECT_EQ(r.ends, 1);

  // Back on, pictures flow again.
  r.player->setVideoEnabled(true);
  r.player->seekTo(0);
  r.player->play();
  ASSERT_TRUE(r.until([&] { return r.sink.frames >= frames_before_off + 5; }, kPlayTimeout_ms));
}

TEST(SystemPlayer, DestroyedWhilePlayingLeavesNothingBehind) {
  PlayerRun r(clip());
  ASSERT_TRUE(r.waitReady());
  r.player->setRate(2.0f);
  ASSERT_TRUE(r.until([&] { return r.sink.frames >= 3; }, kPlayTimeout_ms));
  r.player.reset();  // pictures and bus messages may still be on their way to the loop
  const int frames = r.sink.frames;
  r.loop->runFor(300);
  EXPECT_EQ(r.sink.frames, frames);
  EXPECT_EQ(r.ends, 0);
}

// A libav video decoder starts with its thread count automatic (one per core) and is given a small
// bound.
TEST(SystemPlayer, LibavVideoDecodersGetABoundedThreadCount) {
  ASSERT_FALSE(clip().empty());  // starts GStreamer
  GstElement* video = gst_element_factory_make("avdec_h264", nullptr);
  if (!video) GTEST_SKIP() << "no libav H.264 decoder";
  gst_object_ref_sink(video);
  int threads = -1;
  g_object_get(video, "max-threads", &threads, nullptr);
  EXPECT_EQ(threads, 0);
  boundDecoderThreads(video);
  g_object_get(video, "max-threads", &threads, nullptr);
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 4);
  gst_object_unref(video);
}

// At the process's end the streaming threads a playback left in GLib's pools are ended and gone,
// so that none is still ending while the process exits.
TEST(SystemPlayer, StreamingThreadsEndWithTheProcess) {
  {
    PlayerRun r(clip());
    ASSERT_TRUE(r.waitReady());
    r.player->setRate(4.0f);
    ASSERT_TRUE(r.until([&] { return r.sink.frames >= 3; }, kPlayTimeout_ms));
  }
  EXPECT_GT(test::threadCount(), 1) << "the pools keep the threads of a playback that has gone";
  EXPECT_TRUE(endStreamingThreads(5000));
  EXPECT_EQ(test::threadCount(), 1);
}

// Every playback gives its pipeline back, whether closed while playing, after its end or before
// it was ready: descriptors and memory stay where they were after the first (which loads the
// plugins).
TEST(SystemPlayer, RepeatedPlaybacksGiveTheirPipelinesBack) {
  ScopedMainLoop loop;
  auto playOnce = [&](int i) {
    RecordingSink sink;
    int ends = 0;
    auto player = Player::create(clip(), AudioOutput::Fake);
    player->setEndHandler([&] { ++ends; });
    player->setFrameSink(&sink);
    if (i % 3 == 2) return;  // closed while loading
    ASSERT_TRUE(loop->runUntil([&] { return player->status() == PlayerStatus::ReadyToPlay; }, kLoadTimeout_ms));
    player->setRate(4.0f);
    if (i % 3 == 0) {
      ASSERT_TRUE(loop->runUntil([&] { return ends > 0; }, kPlayTimeout_ms));
    } else {
      ASSERT_TRUE(loop->runUntil([&] { return sink.frames >= 3; }, kPlayTimeout_ms));
    }
  };
  playOnce(0);
  loop->runFor(200);
  const int descriptors = test::openDescriptors();
  const int64_t memory = test::memoryInUseBytes();
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    playOnce(i);
    loop->runFor(50);  // what GStreamer's threads posted meanwhile
  }
  loop->runFor(200);
  std::printf("15 playbacks: descriptors %d -> %d, heap %.1f -> %.1f MB, resident %.1f MB\n", descriptors,
              test::openDescriptors(), memory / 1048576.0, test::memoryInUseBytes() / 1048576.0,
              test::residentBytes() / 1048576.0);
  EXPECT_LE(test::openDescriptors(), descriptors + 3);
  EXPECT_LE(test::memoryInUseBytes(), memory + 30 * 1024 * 1024);
}

TEST(SystemPlayer, StillImageOfTheCurrentPicture) {
  PlayerRun r(clip());
  EXPECT_EQ(r.player->copyStillImage(0, 0), nullptr);  // nothing loaded yet
  ASSERT_TRUE(r.waitReady());
  r.player->seekTo(1.0);
  r.loop->runFor(300);

  const struct {
    int max_w, max_h, w, h;
  } cases[] = {{0, 0, 320, 240}, {160, 160, 160, 120}, {1000, 1000, 320, 240}, {320, 100, 133, 100}};
  for (const auto& c : cases) {
    auto still = r.player->copyStillImage(c.max_w, c.max_h);
    ASSERT_NE(still, nullptr) << c.max_w << "x" << c.max_h;
    EXPECT_EQ(still->width, c.w);
    EXPECT_EQ(still->height, c.h);
    EXPECT_EQ(still->stride, c.w * 4);
    ASSERT_EQ(still->rgbx.size(), static_cast<size_t>(still->stride) * still->height);
    // The test pattern is colourful: the picture is not one flat value.
    int distinct = 0;
    for (size_t i = 4; i < still->rgbx.size(); i += 4) distinct += still->rgbx[i] != still->rgbx[0];
    EXPECT_GT(distinct, 0);
  }
}

TEST(SystemPlayer, SystemVolumeIsAppliedToPlaybin) {
  SystemVolume& volume = SystemVolume::shared();
  volume.setValue(0.25f);
  {
    PlayerRun r(clip());
    EXPECT_NEAR(r.player->appliedVolume(), 0.25, 1e-6);
    volume.setValue(0.6f);
    EXPECT_NEAR(r.player->appliedVolume(), 0.6, 1e-6);
    ASSERT_TRUE(r.waitReady());
    volume.setValue(0.0f);
    EXPECT_NEAR(r.player->appliedVolume(), 0.0, 1e-6);
  }
  volume.setValue(0.8f);  // a change after the player is gone reaches nobody
  volume.setValue(1.0f);
}

}  // namespace
}  // namespace velk::platform::av
