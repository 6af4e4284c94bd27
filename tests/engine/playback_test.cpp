// Playback through the engine on generated media, a recording frame sink and the null audio
// output: the end of input, pause and continue, seek, stop, speed, streams and bad input.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/av_decoder_shared.h"
#include "engine/thread_audio.h"
#include "engine/thread_video.h"
#include "platform/audio/output_queue.h"
#include "platform/core/clock.h"
#include "platform/ui/application.h"
#include "playback_support.h"
#include "support/loopback_servers.h"
#include "support/paths.h"

namespace velk::test {
namespace {

constexpr int64_t kEndTimeout_ms = 30'000;

// Draw times must increase from one draw to the next (within one run without seeks).
void expectIncreasing(const std::vector<DrawRecord>& draws) {
  for (size_t i = 1; i < draws.size(); ++i) {
    ASSERT_GT(draws[i].pts_ms, draws[i - 1].pts_ms) << "draw " << i;
  }
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

TEST(Playback, PlaysToTheEndWithOneReport) {
  PlaybackHost host;
  host.prepareFile(fixturePath("play_10s.mp4"));
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  host.runFor(300);
  EXPECT_EQ(host.screen.end_reports.load(), 1);
  EXPECT_TRUE(host.screen.on_main_at_report.load());
  EXPECT_TRUE(host.screen.ring_null_at_report.load());
  EXPECT_TRUE(host.screen.handle_null_at_report.load());
  EXPECT_TRUE(host.screen.eof_at_report.load());
  EXPECT_EQ(host.screen.ring_releases.load(), 1);
  EXPECT_EQ(host.shared().iPlaying.load(), 3);
  EXPECT_EQ(host.lib.videoThread(), nullptr);
  const auto draws = host.screen.draws();
  expectIncreasing(draws);
  EXPECT_GE(draws.size(), size_t(250 * 95 / 100));
  // A picture at the start and one near the end: the whole clip was shown.
  ASSERT_FALSE(draws.empty());
  EXPECT_LE(draws.front().pts_ms, 40);
  EXPECT_GE(draws.back().pts_ms, 9'800);
}

TEST(Playback, PauseFreezesPicturesAndContinueResumes) {
  PlaybackHost host;
  host.prepareFile(fixturePath("play_10s.mp4"));
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 20; }, 10'000));
  host.lib.codec_pause();
  const size_t drawn = host.screen.drawCount();
  const int64_t pts = host.shared().display_pts.load();
  host.runFor(600);
  EXPECT_EQ(host.screen.drawCount(), drawn);
  EXPECT_EQ(host.shared().display_pts.load(), pts);
  EXPECT_EQ(host.shared().iPlaying.load(), 2);
  EXPECT_FALSE(platform::ui::Application::shared().isIdleTimerDisabled());  // screen may sleep
  host.lib.codec_continue();
  EXPECT_TRUE(platform::ui::Application::shared().isIdleTimerDisabled());
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > drawn + 10; }, 5'000));
  const auto draws = host.screen.draws();
  expectIncreasing(draws);
  // Playback resumes where it stopped rather than jumping over the pause.
  EXPECT_LT(draws[drawn].pts_ms - pts, 200);
  EXPECT_EQ(host.screen.end_reports.load(), 0);
}

// A seek shows no picture from before it, starting at the key frame at or before the target
// (key frames every second here); with and without a seek-prepare before the start.
TEST(Playback, SeekStartsAtTheKeyFrameBeforeTheTarget) {
  for (bool prepare : {true, false}) {
    SCOPED_TRACE(prepare ? "prepared" : "start alone");
    PlaybackHost host;
    host.prepareFile(fixturePath("play_10s.mp4"));
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 10; }, 10'000));
    if (prepare) host.lib.codec_seek_prepare();
    const size_t before = host.screen.drawCount();
    host.lib.codec_start(6'500);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > before + 15; }, 10'000));
    const auto draws = host.screen.draws();
    // Draws that were already under way when the start came belong to before it.
    size_t first = before;
    while (first < draws.size() && draws[first].pts_ms < 1'000) ++first;
    ASSERT_LT(first, draws.size());
    EXPECT_LE(first - before, 1u);
    EXPECT_EQ(draws[first].pts_ms, 6'000);
    for (size_t i = first; i < draws.size(); ++i) EXPECT_GE(draws[i].pts_ms, 6'000);
    std::vector<DrawRecord> after(draws.begin() + long(first), draws.end());
    expectIncreasing(after);
  }
}

// The playback starts at the record's position; a start past the end goes to 100 ms before it.
TEST(Playback, StartsAtTheRecordsPositionAndNotPastTheEnd) {
  PlaybackHost host;
  host.prepareFile(fixturePath("play_10s.mp4"));
  host.screen.item->setCurrentTime(2);
  host.lib.codec_init(&host.screen);
  EXPECT_EQ(host.shared().seektime, 2'000);
  EXPECT_TRUE(platform::ui::Application::shared().isIdleTimerDisabled());
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 0; }, 10'000));
  EXPECT_EQ(host.screen.draws().front().pts_ms, 2'000);
  const int64_t duration = host.shared().iVideoProperties.iDuration;
  host.lib.codec_seek_prepare();
  host.lib.codec_start(int(duration) + 50'000);
  EXPECT_EQ(host.shared().seektime, duration - 100);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  EXPECT_GE(host.screen.draws().back().pts_ms, 9'000);
  EXPECT_FALSE(platform::ui::Application::shared().isIdleTimerDisabled());
}

TEST(Playback, StopDuringAnOpenEndsSilentlyAndTheNextPlaybackWorks) {
  StallingServer silent;
  PlaybackHost host;
  host.prepareStream(silent.url("live.ts"));
  host.lib.codec_init(&host.screen);
  host.runFor(300);  // the open is now waiting for the server
  std::shared_ptr<ThreadVideo> opening = host.lib.videoThread();
  ASSERT_NE(opening, nullptr);
  host.lib.codec_stop();
  EXPECT_EQ(host.lib.videoThread(), nullptr);
  // The next probe waits for the stopped open to give everything back, then works.
  host.prepareFile(fixturePath("sample.mp4"));
  EXPECT_TRUE(opening->finished());
  EXPECT_EQ(host.screen.item->videoValid(), 1);
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  host.runFor(200);
  EXPECT_EQ(host.screen.end_reports.load(), 1);  // the stopped stream reported nothing
  EXPECT_GT(host.screen.drawCount(), 0u);
}

// A user stop racing the engine's own end: never more than one end report per playback.
TEST(Playback, StopRacingTheEndOfInputReportsAtMostOnce) {
  PlaybackHost host;
  host.prepareFile(fixturePath("one_frame.mp4"));
  int engine_first_count = 0;
  // Stop at varying moments around the end of this one-picture file: the last ones come after
  // the engine has ended the playback itself.
  for (int wait_ms : {0, 1, 2, 3, 5, 8, 13, 20, 40, 80, 200, 500}) {
    SCOPED_TRACE(wait_ms);
    const int reports = host.screen.end_reports.load();
    host.lib.codec_init(&host.screen);
    host.runUntil([&] { return host.shared().iEof.load() != 0 || host.screen.end_reports.load() > reports; },
                  2'000);
    host.runFor(wait_ms);
    // The engine's own stop and its report run as one call on this thread: when it has run,
    // the playback is gone and its report must have come; otherwise this stop comes first and
    // no report may follow.
    const bool engine_ended_first = host.lib.videoThread() == nullptr;
    host.lib.codec_stop();
    host.runFor(100);
    EXPECT_EQ(host.screen.end_reports.load() - reports, engine_ended_first ? 1 : 0);
    EXPECT_EQ(host.lib.videoThread(), nullptr);
    engine_first_count += engine_ended_first ? 1 : 0;
  }
  EXPECT_GT(engine_first_count, 0);  // the report's side of the race was met
}

// Speed changes reach the pacing: media time runs at the chosen speed while audio leads.
TEST(Playback, SpeedChangesThePaceOfThePictures) {
  struct Case {
    float speed;
    double low, high;
  };
  for (const Case c : {Case{2.0f, 1.5, 2.6}, Case{0.5f, 0.3, 0.7}}) {
    SCOPED_TRACE(c.speed);
    PlaybackHost host;
    host.prepareFile(fixturePath("play_10s.mp4"));
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 10; }, 10'000));
    host.screen.speed = c.speed;
    // The speed reaches the audio decode at once; what was decoded ahead (up to the PCM ring's
    // 2.3 s of chunks, and the queue starts well filled) still plays at the old speed.
    host.runFor(4'600);
    const int64_t pts0 = host.shared().display_pts.load();
    const int64_t t0 = monotonic_ms();
    host.runFor(1'500);
    const double rate = double(host.shared().display_pts.load() - pts0) / double(monotonic_ms() - t0);
    EXPECT_GT(rate, c.low);
    EXPECT_LT(rate, c.high);
    expectIncreasing(host.screen.draws());
  }
}

TEST(Playback, AudioOnlyFilePlaysWithoutRingOrBusyLoop) {
  PlaybackHost host;
  host.prepareFile(fixturePath("audio.m4a"));
  const double cpu0 = cpuSeconds();
  const int64_t t0 = monotonic_ms();
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  const double wall_s = double(monotonic_ms() - t0) / 1000.0;
  const double cpu_share = (cpuSeconds() - cpu0) / wall_s;
  // A thread spinning without pictures costs a whole core; the margin below that leaves room for
  // the sanitizers' own work on a machine busy with other tests.
  EXPECT_LT(cpu_share, 0.5);
  EXPECT_GT(wall_s, 1.5);  // it played in real time
  EXPECT_EQ(host.screen.ring_inits.load(), 0);
  EXPECT_EQ(host.screen.drawCount(), 0u);
  host.runFor(200);
  EXPECT_EQ(host.screen.end_reports.load(), 1);
}

// A network stream (kind 3) over HTTP: no start seek, the network limits, loading notices only
// when the loading state changes, and the end of the stream ends the playback.
TEST(Playback, NetworkStreamOverHttp) {
  StreamingServer server(readFile(fixturePath("sample.ts")));
  PlaybackHost host;
  host.screen.item->setMediaPath(server.url("sample.ts"));
  host.screen.item->setSpItem(MediaItem::kStream);
  host.screen.item->setCurrentTime(3);  // a stream ignores the stored position
  host.screen.loading_shown = true;      // the screen shows its loading view at the start
  host.shared().need_sw_video = 1;
  host.shared().need_sw_audio = 1;
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  EXPECT_EQ(host.shared().iMaxVideoPacketNum.load(), ThreadVideo::kNetworkVideoPackets);
  EXPECT_EQ(host.shared().iMaxAudioPacketNum.load(), ThreadVideo::kNetworkAudioPackets);
  EXPECT_EQ(host.shared().endKind(), EngineEnd::Finished);
  EXPECT_EQ(host.shared().livestream.load(), 1);
  const auto draws = host.screen.draws();
  ASSERT_FALSE(draws.empty());
  // The stream's times start at 1.4 s, key frames every second: a start seek to 3 s would
  // have begun at 2.4 s.
  EXPECT_LT(draws.front().pts_ms, 2'000);
  EXPECT_GE(host.screen.loading_succeeds.load(), 1);
  // Notices alternate: never two of a kind in a row.
  EXPECT_LE(host.screen.loading_starts.load(), host.screen.loading_succeeds.load());
  EXPECT_LE(host.screen.loading_succeeds.load(), host.screen.loading_starts.load() + 1);
  EXPECT_EQ(host.screen.item->width(), 320);
  EXPECT_EQ(host.screen.item->height(), 240);
}

TEST(Playback, UnopenableMediumReportsOnceWithoutRing) {
  PlaybackHost host;
  host.prepareFile(fixturePath("random.bin"));
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  host.runFor(200);
  EXPECT_EQ(host.screen.end_reports.load(), 1);
  EXPECT_EQ(host.screen.ring_inits.load(), 0);
  EXPECT_EQ(host.shared().iPlaying.load(), 3);
  EXPECT_EQ(host.shared().iEof.load(), 0);
  host.lib.codec_stop();
  EXPECT_EQ(host.lib.videoThread(), nullptr);
}

// A frame ring the screen could not allocate ends the playback as an unopenable medium.
TEST(Playback, MissingFrameRingEndsAsUnopenable) {
  PlaybackHost host;
  host.prepareFile(fixturePath("play_10s.mp4"));
  host.screen.fail_ring = true;
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  host.runFor(200);
  EXPECT_EQ(host.screen.end_reports.load(), 1);
  EXPECT_EQ(host.screen.ring_inits.load(), 1);
  EXPECT_FALSE(host.screen.eof_at_report.load());  // ended at the open, not at the end of input
  EXPECT_EQ(host.screen.drawCount(), 0u);
  EXPECT_EQ(host.shared().iPlaying.load(), 3);
  host.lib.codec_stop();
  EXPECT_EQ(host.lib.videoThread(), nullptr);
  EXPECT_EQ(host.shared().iVideoProperties.AVDecoderHnd, nullptr);
}

// Pictures without times still play, each a frame after the one before.
TEST(Playback, PicturesWithoutTimesDoNotStallTheDisplay) {
  PlaybackHost host;
  host.prepareFile(fixturePath("no_ts.mkv"));
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.end_reports.load() > 0; }, kEndTimeout_ms));
  // Each picture takes the time of the one before plus a frame (25 per second).
  const auto draws = host.screen.draws();
  ASSERT_GE(draws.size(), 20u);
  EXPECT_EQ(draws.front().pts_ms, 0);
  for (size_t i = 1; i < draws.size(); ++i) EXPECT_EQ(draws[i].pts_ms - draws[i - 1].pts_ms, 40) << i;
}

TEST(Playback, ControlsWithoutPlaybackDoNothing) {
  PlaybackHost host;
  host.lib.codec_pause();
  host.lib.codec_continue();
  host.lib.codec_seek_prepare();
  host.lib.codec_start(1'000);
  host.lib.codec_stop();
  EXPECT_EQ(host.lib.videoThread(), nullptr);
  EXPECT_EQ(host.shared().iPlaying.load(), 0);
}

// Channel selection and gain act on the running output.
TEST(Playback, ChannelAndVolumeChangesReachTheOutput) {
  platform::audio::OutputConfig config = platform::audio::defaultOutputConfig();
  platform::audio::OutputConfig capture = config;
  capture.capture_pcm = true;
  platform::audio::setDefaultOutputConfig(capture);
  PlaybackHost host;
  host.prepareFile(fixturePath("play_10s.mp4"));
  host.lib.codec_init(&host.screen);
  ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 10; }, 10'000));
  auto athread = host.lib.videoThread()->athread;
  ASSERT_NE(athread, nullptr);
  auto played = [&] { return athread->playQueue ? athread->playQueue->capturedPcm() : std::vector<uint8_t>{}; };
  auto peak = [](const std::vector<uint8_t>& pcm, size_t from) {
    int m = 0;
    for (size_t i = from & ~size_t(1); i + 1 < pcm.size(); i += 2) {
      m = std::max(m, std::abs(int(int16_t(pcm[i] | (pcm[i + 1] << 8)))));
    }
    return m;
  };
  host.lib.setChannel(3);
  host.runFor(400);  // what was queued before the change plays out
  size_t from = played().size();
  host.runFor(400);
  EXPECT_EQ(peak(played(), from), 0);
  host.lib.setChannel(0);
  host.runFor(400);
  from = played().size();
  host.runFor(400);
  const int normal = peak(played(), from);
  EXPECT_GT(normal, 1'000);
  host.lib.setVolume(2.0f);
  host.runFor(400);
  from = played().size();
  host.runFor(400);
  const int amplified = peak(played(), from);
  EXPECT_NEAR(double(amplified) / normal, 2.0, 0.2);
  host.lib.codec_stop();
  platform::audio::setDefaultOutputConfig(config);
}

}  // namespace
}  // namespace velk::test
