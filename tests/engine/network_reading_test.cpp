// Network inputs as real links deliver them, served by a paced HTTP server: shapes of delivery per
// container (the playback plays on through starvation and ends only at the real end), a link
// that starves it again and again (it waits for both tracks, and as long as packets come it never
// stalls), sound that outlasts its pictures, a server that goes silent (a stall), a connection
// broken off (a failed read), control calls while a read waits on a silent server, and seeks over
// a slow link.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/av_clock.h"
#include "engine/av_decoder_shared.h"
#include "engine/packet_queue.h"
#include "engine/queue_helpers.h"
#include "engine/thread_audio.h"
#include "engine/thread_video.h"
#include "play_stats.h"
#include "platform/core/clock.h"
#include "platform/device/device.h"
#include "playback_support.h"
#include "support/loopback_servers.h"
#include "support/paced_http_server.h"
#include "support/paths.h"

namespace velk::test {
namespace {

constexpr int64_t kEndTimeout_ms = 60'000;
constexpr int kTestStallLimit_ms = 1'500;

// Every test decodes on one thread: FFmpeg's decoding threads hand pictures to each other through
// atomics in its own (uninstrumented) code, which ThreadSanitizer takes for races. The engine's
// own threads are all there.
class NetworkReading : public ::testing::Test {
 protected:
  void SetUp() override { platform::device::setSysctlValue("hw.ncpu", 1); }
  void TearDown() override { platform::device::resetSysctlValues(); }
};

// The test stall limit for the life of a test.
struct StallLimit {
  explicit StallLimit(int limit_ms) { ThreadVideo::setStallLimit_ms(limit_ms); }
  ~StallLimit() { ThreadVideo::setStallLimit_ms(0); }
};

struct Clip {
  const char* file;
  double seconds;
};
void PrintTo(const Clip& c, std::ostream* os) { *os << c.file; }

// The clip's own byte rate.
size_t byteRate(const std::string& body, double seconds) { return size_t(double(body.size()) / seconds); }

// Runs until the end report, noting the pictures drawn when the loading indicator was first seen
// on after the first picture (-1: never).
struct Watched {
  bool ended = false;
  long starved_at_draws = -1;
};
Watched watchUntilEnd(PlaybackHost& host, int64_t timeout_ms = kEndTimeout_ms) {
  Watched w;
  w.ended = host.runUntil(
      [&] {
        const size_t draws = host.screen.drawCount();
        if (draws > 0 && host.screen.loading_shown.load() && w.starved_at_draws < 0) {
          w.starved_at_draws = long(draws);
        }
        return host.screen.end_reports.load() > 0;
      },
      timeout_ms);
  return w;
}

// Opens url on the engine as a network stream.
void playStream(PlaybackHost& host, const std::string& url) {
  host.prepareStream(url);
  host.lib.codec_init(&host.screen);
}

// Delivery shapes per container: fast, in bursts at 3x the clip's rate, and at half its rate.
// Each plays every picture the fast run plays and ends as finished; the slow one starves after it
// began (the loading indicator comes on) and plays on after. (The clips are long enough that the
// open, which reads a few seconds ahead, leaves the slow link something to starve on.)
class DeliveryShapes : public NetworkReading, public ::testing::WithParamInterface<Clip> {};

TEST_P(DeliveryShapes, PlayToTheEnd) {
  const Clip& clip = GetParam();
  struct Shape {
    const char* name;
    double rate_factor;  // of the clip's byte rate; 0 unpaced
    size_t piece_bytes;
    bool starves;
  };
  const Shape shapes[] = {{"fast", 0, 16 * 1024, false},
                          {"bursts at 3x", 3.0, 64 * 1024, false},
                          {"half the rate", 0.5, 16 * 1024, true}};
  const std::string body = readFile(fixturePath(clip.file));
  ASSERT_FALSE(body.empty());
  size_t fast_draws = 0;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    PacedShape paced;
    paced.bytes_per_s = size_t(shape.rate_factor * double(byteRate(body, clip.seconds)));
    paced.piece_bytes = shape.piece_bytes;
    PacedHttpServer server(body, paced);
    PlaybackHost host;
    playStream(host, server.url(clip.file));
    const Watched w = watchUntilEnd(host);
    ASSERT_TRUE(w.ended);
    host.runFor(100);
    EXPECT_EQ(host.screen.end_reports.load(), 1);
    EXPECT_EQ(host.shared().endKind(), EngineEnd::Finished);
    EXPECT_TRUE(host.screen.eof_at_report.load());
    const auto draws = host.screen.draws();
    ASSERT_FALSE(draws.empty());
    // The pictures come in order up to the end of the clip (a demuxer that lost its place would
    // end early or jump).
    for (size_t i = 1; i < draws.size(); ++i) ASSERT_LE(draws[i - 1].pts_ms, draws[i].pts_ms) << i;
    if (shape.rate_factor == 0) {
      fast_draws = draws.size();
      ASSERT_GE(double(fast_draws), 0.9 * clip.seconds * 25);
    } else {
      EXPECT_GE(double(draws.size()), 0.95 * double(fast_draws));
    }
    if (shape.starves) {
      ASSERT_GE(w.starved_at_draws, 0) << "the loading indicator never came on after the first picture";
      EXPECT_GT(long(draws.size()), w.starved_at_draws + 25) << "no second of pictures after the starvation";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, DeliveryShapes,
                         ::testing::Values(Clip{"stream_6s.mkv", 6.0}, Clip{"play_10s.mp4", 10.0},
                                           Clip{"stream_10s.ts", 10.0}));

// The engine's clock and the loading notice as the test's main loop sees them, and the loading
// notice's waits after the first picture.
struct PlaybackWatch {
  std::vector<play::ClockSample> clock;
  std::vector<int64_t> waits_ms;  // each wait under the loading notice after the first picture
  int64_t wait_began_ms = -1;

  void sample(PlaybackHost& host) {
    TAVDecoderShared& r = host.shared();
    const bool loading = host.screen.loading_shown.load();
    const int64_t now_us = monotonic_us();
    if (host.screen.drawCount() > 0) {
      if (loading && wait_began_ms < 0) wait_began_ms = now_us / 1000;
      if (!loading && wait_began_ms >= 0) {
        waits_ms.push_back(now_us / 1000 - wait_began_ms);
        wait_began_ms = -1;
      }
    }
    if (r.iPlaying.load() != 1) return;
    const bool anchored = r.VideoStartPlay.load() != 0 || r.AudioStartPlay.load() != 0;
    clock.push_back({now_us, AvClock_Now(&r, now_us / 1000), anchored && !loading});
  }
  // The longest media time the clock ran on while no new picture was shown.
  double heldPictureMax_ms(const std::vector<DrawRecord>& draws) const {
    std::vector<play::Draw> run;
    for (const DrawRecord& d : draws) run.push_back({d.pts_ms, d.at_ms * 1000, d.repeated});
    std::vector<double> held;
    play::heldPictureTimes(run, clock, &held);
    return held.empty() ? 0 : *std::max_element(held.begin(), held.end());
  }
};

// A link slower than the stream (the transport stream at half its rate, in 8 KiB pieces) starves
// it again and again. Whenever either track runs dry the playback waits under the loading notice
// and goes on only once a second of both is queued (or the input has ended), so the picture never
// stands while the clock runs on. Its waits last longer than the stall limit, one by one and
// together, while packets keep coming: the stall time counts from the last packet, and the
// playback plays to the end.
TEST_F(NetworkReading, AStarvingLinkWaitsForASecondOfBothTracks) {
  StallLimit limit(kTestStallLimit_ms);
  const std::string ts = readFile(fixturePath("stream_10s.ts"));
  PacedShape shape;
  shape.bytes_per_s = byteRate(ts, 10.0) / 2;
  shape.piece_bytes = 8 * 1024;
  PacedHttpServer server(ts, shape);
  PlaybackHost host;
  std::vector<int64_t> queued_at_resume_ms;
  host.screen.on_loading_succeed = [&] {
    TAVDecoderShared& r = host.shared();
    if (r.iEof.load() || r.iPlaying.load() != 1) return;
    DecoderHandle* h = r.iVideoProperties.AVDecoderHnd;
    // The sound queued: its packets and the chunks already decoded.
    int64_t sound_ms = Queue_Packet_Span_ms(&r.iAudioPktQueue, h, 0);
    std::shared_ptr<ThreadVideo> video = host.lib.videoThread();
    if (video && video->athread) {
      const platform::audio::AudioFormat& f = video->athread->audioFormat;
      sound_ms += int64_t(Queue_Pcm_GetSize(&r.iPcmQueue) / (f.sampleRate * f.bytesPerFrame / 1000.0));
    }
    queued_at_resume_ms.push_back(std::min(Queue_Packet_Span_ms(&r.iVideoPktQueue, h, 1), sound_ms));
  };
  playStream(host, server.url("stream.ts"));
  PlaybackWatch watch;
  ASSERT_TRUE(host.runUntil(
      [&] {
        watch.sample(host);
        return host.screen.end_reports.load() > 0;
      },
      kEndTimeout_ms));
  EXPECT_EQ(host.shared().endKind(), EngineEnd::Finished);
  const auto draws = host.screen.draws();
  EXPECT_GE(draws.size(), 240u);
  ASSERT_GE(watch.waits_ms.size(), 2u) << "the link never starved the playback twice";
  int64_t waited_ms = 0;
  for (int64_t w : watch.waits_ms) waited_ms += w;
  EXPECT_GT(waited_ms, kTestStallLimit_ms);
  EXPECT_GT(*std::max_element(watch.waits_ms.begin(), watch.waits_ms.end()), kTestStallLimit_ms);
  ASSERT_FALSE(queued_at_resume_ms.empty());
  for (int64_t queued_ms : queued_at_resume_ms) EXPECT_GE(queued_ms, 800);
  EXPECT_LT(watch.heldPictureMax_ms(draws), 500);
}

// In this transport stream the sound runs ahead of the pictures: served at 0.7x its rate in 8 KiB
// pieces, the pictures run dry while sound is still queued. The playback then waits under the
// loading notice for both, rather than play the sound under a still picture and jump after.
TEST_F(NetworkReading, TheSoundWaitsForPicturesThatRunDry) {
  const std::string ts = readFile(fixturePath("stream_640x360_8s.ts"));
  ASSERT_FALSE(ts.empty());
  PacedShape shape;
  shape.bytes_per_s = byteRate(ts, 8.0) * 7 / 10;
  shape.piece_bytes = 8 * 1024;
  PacedHttpServer server(ts, shape);
  PlaybackHost host;
  playStream(host, server.url("stream.ts"));
  PlaybackWatch watch;
  ASSERT_TRUE(host.runUntil(
      [&] {
        watch.sample(host);
        return host.screen.end_reports.load() > 0;
      },
      kEndTimeout_ms));
  EXPECT_EQ(host.shared().endKind(), EngineEnd::Finished);
  const auto draws = host.screen.draws();
  EXPECT_GE(draws.size(), 190u);
  EXPECT_FALSE(watch.waits_ms.empty());
  EXPECT_LT(watch.heldPictureMax_ms(draws), 500);
}

// Sound that outlasts its pictures plays on: a video track that has ended, or that is a single
// cover picture, is not waited for. Served a little faster than its rate, the sound is heard past
// the pictures' end, with the loading notice down, before the whole input has come.
TEST_F(NetworkReading, SoundOutlastingItsPicturesPlaysOn) {
  for (const Clip& clip : {Clip{"video_2s_sound_12s.mkv", 12.0}, Clip{"cover_8s.mp3", 8.0}}) {
    const char* file = clip.file;
    SCOPED_TRACE(file);
    const std::string body = readFile(fixturePath(file));
    ASSERT_FALSE(body.empty());
    PacedShape shape;
    shape.bytes_per_s = byteRate(body, clip.seconds) * 13 / 10;
    shape.piece_bytes = 4 * 1024;
    PacedHttpServer server(body, shape);
    PlaybackHost host;
    playStream(host, server.url(file));
    bool heard_before_the_end = false;
    int64_t last_heard_ms = 0;
    ASSERT_TRUE(host.runUntil(
        [&] {
          TAVDecoderShared& r = host.shared();
          const int64_t heard_ms = r.iAudioRefPts.load();
          // The last new picture (the still picture shown again at the sound's time aside).
          int64_t pictures_end_ms = -1;
          for (const DrawRecord& d : host.screen.draws()) {
            if (!d.repeated) pictures_end_ms = d.pts_ms;
          }
          if (pictures_end_ms >= 0 && heard_ms > last_heard_ms && heard_ms > pictures_end_ms + 1'000 &&
              r.iEof.load() == 0 && !host.screen.loading_shown.load()) {
            heard_before_the_end = true;
          }
          last_heard_ms = std::max(last_heard_ms, heard_ms);
          return host.screen.end_reports.load() > 0;
        },
        kEndTimeout_ms));
    EXPECT_EQ(host.shared().endKind(), EngineEnd::Finished);
    const auto draws = host.screen.draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_TRUE(heard_before_the_end);
    EXPECT_GE(last_heard_ms, draws.front().pts_ms + int64_t(clip.seconds * 1000) - 1'000);  // played to its end
  }
}

// A server that goes silent part-way (its connection kept open) ends the playback as stalled
// once nothing has come for the stall limit; a paused playback never stalls; a server that
// closes the connection part-way is a failed read, and so is one that goes on sending noise; one
// that never answers stalls in the open.
TEST_F(NetworkReading, EndKindsOfServersThatStop) {
  StallLimit limit(kTestStallLimit_ms);
  const std::string ts = readFile(fixturePath("stream_10s.ts"));
  // A live stream at twice its rate whose server goes silent two thirds in (the open reads a few
  // seconds of it before the playback starts).
  PacedShape live;
  live.bytes_per_s = byteRate(ts, 10.0) * 2;
  live.stop_after_bytes = ts.size() * 2 / 3;
  live.seekable = false;
  for (const bool paused_while_starved : {false, true}) {
    SCOPED_TRACE(paused_while_starved ? "paused while starved" : "silent part-way");
    PacedHttpServer server(ts, live);
    PlaybackHost host;
    playStream(host, server.url("live.ts"));
    // Played what came, then waiting for more.
    ASSERT_TRUE(host.runUntil([&] { return server.silent() && host.screen.drawCount() > 0 && host.screen.loading_shown.load(); },
                              kEndTimeout_ms))
        << server.bytesSent() << " sent, " << host.screen.drawCount() << " drawn";
    int64_t waiting_since = monotonic_ms();
    if (paused_while_starved) {
      host.lib.codec_pause();
      host.runFor(2 * kTestStallLimit_ms);
      EXPECT_EQ(host.screen.end_reports.load(), 0);
      host.lib.codec_continue();
      waiting_since = monotonic_ms();
    }
    ASSERT_TRUE(watchUntilEnd(host).ended);
    EXPECT_GE(monotonic_ms() - waiting_since, kTestStallLimit_ms);
    EXPECT_EQ(host.shared().endKind(), EngineEnd::Stalled);
    EXPECT_NE(host.shared().end_detail.find("no data"), std::string::npos);
    EXPECT_TRUE(host.screen.eof_at_report.load());  // it had played: the owner may go on
    EXPECT_TRUE(host.screen.loading_shown.load());
  }
  {
    SCOPED_TRACE("gone part-way");
    const std::string mp4 = readFile(fixturePath("play_10s.mp4"));
    PacedShape shape;
    shape.bytes_per_s = byteRate(mp4, 10.0) * 2;
    shape.stop_after_bytes = mp4.size() / 2;
    shape.closes_at_stop = true;
    PacedHttpServer server(mp4, shape);
    PlaybackHost host;
    host.prepareFile(server.url("film.mp4"), false);
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(watchUntilEnd(host).ended);
    EXPECT_TRUE(server.silent());
    EXPECT_GT(host.screen.drawCount(), 25u);
    EXPECT_EQ(host.shared().endKind(), EngineEnd::Failed);
    EXPECT_FALSE(host.shared().end_detail.empty());
  }
  {
    // What a live source sends after its valid start is noise, and it goes on sending: the end is
    // a failure (the medium cannot be played), not a silence.
    SCOPED_TRACE("noise part-way");
    std::string noisy = ts.substr(0, ts.size() / 3);
    std::mt19937 noise(7);
    for (int i = 0; i < 4 * 1024 * 1024; ++i) noisy.push_back(char(noise() & 0xff));
    PacedShape shape;
    shape.bytes_per_s = 512 * 1024;
    shape.seekable = false;
    PacedHttpServer server(noisy, shape);
    PlaybackHost host;
    playStream(host, server.url("live.ts"));
    ASSERT_TRUE(watchUntilEnd(host).ended);
    EXPECT_LT(server.bytesSent(), noisy.size());  // still sending when the playback ended
    EXPECT_GT(host.screen.drawCount(), 0u);
    EXPECT_EQ(host.shared().endKind(), EngineEnd::Failed) << host.shared().end_detail;
    EXPECT_NE(host.shared().end_detail.find("nothing playable"), std::string::npos);
    EXPECT_TRUE(host.screen.eof_at_report.load());
  }
  {
    SCOPED_TRACE("never answers");
    PacedShape shape;
    shape.answers = false;
    PacedHttpServer server(ts, shape);
    PlaybackHost host;
    const int64_t began = monotonic_ms();
    playStream(host, server.url("live.ts"));
    ASSERT_TRUE(watchUntilEnd(host).ended);
    EXPECT_GE(monotonic_ms() - began, kTestStallLimit_ms);
    EXPECT_EQ(host.shared().endKind(), EngineEnd::Stalled);
    EXPECT_EQ(host.screen.drawCount(), 0u);
    EXPECT_FALSE(host.screen.eof_at_report.load());  // nothing played
  }
}

// Runs call and returns how long it took on this (the main) thread.
int64_t timed(const std::function<void()>& call) {
  const int64_t t0 = monotonic_ms();
  call();
  return monotonic_ms() - t0;
}

// A master playlist whose one variant is the playlist `name`.
std::string variantOf(const char* name) {
  return std::string("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000\n") + name + "\n";
}

// Opens that never finish, each watched as a whole: a server that goes silent after its first
// bytes (its connection kept), a playlist whose segment goes silent and a transport stream whose
// read of its end goes silent end as stalled once nothing has come on any connection for the
// stall limit; playlists that name each other end as failed after a bounded number of requests.
TEST_F(NetworkReading, OpensThatNeverFinish) {
  StallLimit limit(kTestStallLimit_ms);
  const std::string ts = readFile(fixturePath("stream_10s.ts"));
  const std::string segment_list =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nseg.ts\n#EXT-X-ENDLIST\n";
  PacedShape fast;
  PacedShape first_bytes;
  first_bytes.stop_after_bytes = 2'000;
  first_bytes.seekable = false;
  // The tail's request is served and then waits: the open's scan of the end goes silent.
  PacedShape silent_tail;
  silent_tail.bytes_per_s = 200 * 1024;
  silent_tail.stop_after_bytes = ts.size() - 20'000;
  struct Case {
    const char* name;
    std::map<std::string, PacedFile> files;
    const char* opened;
    EngineEnd end;
  };
  const Case cases[] = {
      {"first bytes, then silence", {{"live.ts", {ts, first_bytes}}}, "live.ts", EngineEnd::Stalled},
      {"a playlist whose segment goes silent",
       {{"live.m3u8", {segment_list, fast}}, {"seg.ts", {ts, first_bytes}}},
       "live.m3u8",
       EngineEnd::Stalled},
      {"a silent read of the end", {{"film.ts", {ts, silent_tail}}}, "film.ts", EngineEnd::Stalled},
      {"playlists that name each other",
       {{"a.m3u8", {variantOf("b.m3u8"), fast}}, {"b.m3u8", {variantOf("a.m3u8"), fast}}},
       "a.m3u8",
       EngineEnd::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacedHttpServer server(c.files);
    PlaybackHost host;
    playStream(host, server.url(c.opened));
    int64_t silent_at = -1;
    ASSERT_TRUE(host.runUntil(
        [&] {
          if (silent_at < 0 && server.silent()) silent_at = monotonic_ms();
          return host.screen.end_reports.load() > 0;
        },
        kEndTimeout_ms));
    const int64_t ended_at = monotonic_ms();
    host.runFor(100);
    EXPECT_EQ(host.screen.end_reports.load(), 1);
    EXPECT_EQ(host.shared().endKind(), c.end);
    EXPECT_EQ(host.screen.drawCount(), 0u);
    if (c.end == EngineEnd::Stalled) {
      ASSERT_GE(silent_at, 0);
      // Counted from the last byte that came, on whichever connection.
      EXPECT_GE(ended_at - silent_at, kTestStallLimit_ms - 100);
      EXPECT_NE(host.shared().end_detail.find("no data"), std::string::npos);
    } else {
      EXPECT_LE(server.requests(), 250);
    }
  }
}

// The probe's open of playlists that name each other ends too, after a bounded number of requests.
TEST_F(NetworkReading, ProbeOfPlaylistsThatNameEachOther) {
  PacedHttpServer server({{"a.m3u8", {variantOf("b.m3u8"), PacedShape{}}}, {"b.m3u8", {variantOf("a.m3u8"), PacedShape{}}}});
  PlaybackHost host;
  host.prepareFile(server.url("a.m3u8"), true);
  EXPECT_GT(server.requests(), 2);
  EXPECT_LE(server.requests(), 250);
  EXPECT_EQ(host.screen.item->width(), 0);
}

// A transport stream whose start is valid and whose rest is noise, served at a modest rate: the
// open's scan of the end for the duration gives up and the valid start plays from the same first
// picture as the whole stream does.
TEST_F(NetworkReading, ADamagedTailStillPlaysTheStart) {
  StallLimit limit(kTestStallLimit_ms);
  const std::string clean = readFile(fixturePath("stream_10s.ts"));
  ASSERT_FALSE(clean.empty());
  std::string damaged = clean;
  std::mt19937 noise(40);
  for (int i = 0; i < 6 * 1024 * 1024; ++i) damaged.push_back(char(noise() & 0xff));
  PacedShape shape;
  shape.bytes_per_s = 1024 * 1024;
  int64_t first_pts_ms = -1;
  const std::string* bodies[] = {&clean, &damaged};
  for (const std::string* body : bodies) {
    SCOPED_TRACE(body == &clean ? "clean" : "damaged");
    PacedHttpServer server(*body, shape);
    PlaybackHost host;
    host.prepareFile(server.url("film.ts"), false);
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() >= 50; }, kEndTimeout_ms))
        << host.screen.drawCount() << " drawn, end " << int(host.shared().endKind());
    if (first_pts_ms < 0) first_pts_ms = host.screen.draws().front().pts_ms;
    EXPECT_EQ(host.screen.draws().front().pts_ms, first_pts_ms);
  }
}

// A playback stopped while its open waits on a server that never answers, then the front object
// destroyed at once: the destruction waits for the open to give up (which the stop makes prompt),
// so that no thread of the playback touches the freed object.
TEST_F(NetworkReading, FrontObjectDestroyedAfterAStopDuringTheOpen) {
  PacedShape silent;
  silent.answers = false;
  PacedHttpServer server("", silent);
  platform::ScopedMainLoop loop;
  auto lib = std::make_unique<AvDecoderLib>();
  RecordingScreen screen(lib.get());
  screen.item->setMediaPath(server.url("live.ts"));
  screen.item->setSpItem(MediaItem::kStream);
  lib->setInitMediaInfo();
  lib->get_shareinfo()->need_sw_video = 1;
  lib->get_shareinfo()->need_sw_audio = 1;
  lib->codec_init(&screen);
  loop->runFor(300);
  const std::weak_ptr<ThreadVideo> opening = lib->videoThread();
  ASSERT_TRUE(opening.lock() && opening.lock()->isOpening());
  lib->codec_stop();
  EXPECT_LT(timed([&] { lib.reset(); }), 300);
  const std::shared_ptr<ThreadVideo> left = opening.lock();
  EXPECT_TRUE(!left || left->finished());
  loop->runFor(200);  // a thread still running would write into the freed object now
}

// A seekable network file (a media-server item) whose server has gone silent: with a read
// waiting on it, pause, seek, continue and stop each return promptly, and the stop is recorded.
TEST_F(NetworkReading, ControlCallsReturnWhileAReadWaitsOnASilentServer) {
  const std::string mp4 = readFile(fixturePath("play_10s.mp4"));
  PacedShape shape;
  shape.bytes_per_s = byteRate(mp4, 10.0) * 2;
  shape.stop_after_bytes = mp4.size() / 2;
  PacedHttpServer server(mp4, shape);
  PlaybackHost host;
  host.prepareFile(server.url("film.mp4"), false);
  host.lib.codec_init(&host.screen);
  // Played up to where the data ends, then waiting for more.
  ASSERT_TRUE(host.runUntil([&] { return server.silent() && host.screen.loading_shown.load(); }, kEndTimeout_ms))
      << server.bytesSent() << " sent, " << host.screen.drawCount() << " drawn, " << host.screen.end_reports.load();
  EXPECT_EQ(host.shared().livestream.load(), 0);
  constexpr int64_t kPrompt_ms = 300;
  EXPECT_LT(timed([&] { host.lib.codec_pause(); }), kPrompt_ms);
  EXPECT_LT(timed([&] {
              host.lib.codec_seek_prepare();
              host.lib.codec_start(1'000);
            }),
            kPrompt_ms);
  host.runFor(300);  // the seek's own request now waits on the silent server
  EXPECT_LT(timed([&] { host.lib.codec_continue(); }), kPrompt_ms);
  EXPECT_LT(timed([&] {
              host.lib.codec_seek_prepare();
              host.lib.codec_start(3'000);
            }),
            kPrompt_ms);
  host.runFor(300);
  EXPECT_LT(timed([&] { host.lib.codec_stop(); }), kPrompt_ms);
  EXPECT_EQ(host.shared().endKind(), EngineEnd::Stopped);
  EXPECT_EQ(host.screen.end_reports.load(), 0);
}

// A seek over a slow link, in each container, asks the server for a range, lands at the key frame
// at or before the target and plays to the end.
TEST_F(NetworkReading, SeekOverASlowLink) {
  struct Case {
    const char* file;
    int64_t length_ms;
    int seek_ms;
  };
  for (const Case& c : {Case{"play_10s.mp4", 10'000, 8'000}, Case{"stream_6s.mkv", 6'000, 4'000},
                        Case{"stream_10s.ts", 10'000, 8'000}}) {
    SCOPED_TRACE(c.file);
    const std::string body = readFile(fixturePath(c.file));
    PacedShape shape;
    shape.bytes_per_s = byteRate(body, double(c.length_ms) / 1000.0) / 2;
    PacedHttpServer server(body, shape);
    PlaybackHost host;
    host.prepareFile(server.url(c.file), false);
    host.lib.codec_init(&host.screen);
    ASSERT_TRUE(host.runUntil([&] { return host.screen.drawCount() > 3; }, kEndTimeout_ms));
    const int ranges_before = server.rangeRequests();
    host.lib.codec_seek_prepare();
    host.lib.codec_start(c.seek_ms);
    const size_t drawn_before = host.screen.drawCount();
    ASSERT_TRUE(watchUntilEnd(host).ended);
    EXPECT_GT(server.rangeRequests(), ranges_before);
    EXPECT_EQ(host.shared().endKind(), EngineEnd::Finished);
    const auto draws = host.screen.draws();
    ASSERT_GT(draws.size(), drawn_before + 20);
    // From the key frame at or before the target on (key frames are at most a second apart; a
    // picture drawn before the seek took effect aside).
    EXPECT_GE(draws[drawn_before + 1].pts_ms, c.seek_ms - 1'100);
    EXPECT_LE(draws[drawn_before + 1].pts_ms, c.seek_ms + 100);
    EXPECT_GE(draws.back().pts_ms, c.length_ms - 200);
  }
}

}  // namespace
}  // namespace velk::test
