// The display step's pacing against the A/V clock, the first picture shown while a playback
// waits for data, and the copy of decoded pictures into ring slots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/av_decoder_lib.h"
#include "engine/av_clock.h"
#include "engine/av_decoder_shared.h"
#include "engine/control_gate.h"
#include "engine/hw_video_decoder.h"
#include "engine/thread_display.h"
#include "engine/yuv_ring_copy.h"
#include "playback_support.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace velk::test {
namespace {

// Polls pred every millisecond until it holds or timeout_ms passed.
bool waitUntil(const std::function<bool()>& pred, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A display thread object driven step by step (its loop is never started).
struct DisplayBench {
  DisplayBench() {
    r = lib.get_shareinfo();
    d->avlib = &lib;
    d->ishared = r;
    d->status = ThreadDisplay::kRunning;
    r->yuvnum = 4;
    r->fspeed = 1.0f;
    slots.assign(4, YUV_frame_info{});
    r->sharedyuv = slots.data();
  }
  // Queues a picture at time t into the next slot.
  void put(uint32_t t) {
    const int i = r->decode_videobuf_index.load();
    slots[size_t(i % 4)].pts_ms = t;
    r->decode_videobuf_index = i + 1;
  }
  int shown() const { return r->render_videobuf_index.load(); }

  AvDecoderLib lib;
  TAVDecoderShared* r = nullptr;
  std::shared_ptr<ThreadDisplay> d = std::make_shared<ThreadDisplay>();
  std::vector<YUV_frame_info> slots;
  RecordingScreen screen{&lib};
};

TEST(DisplayStep, FirstPictureAnchorsTheClockAndShowsOnTheNextMillisecond) {
  DisplayBench b;
  EXPECT_EQ(b.d->displayStep(&b.screen, 5'000), 1'000);  // empty ring: 1 ms
  b.put(1'000);
  EXPECT_EQ(b.d->displayStep(&b.screen, 5'000), 1'000);  // anchored; equal to the clock: waits 1 ms
  EXPECT_EQ(b.r->VideoStartPlay.load(), 1);
  EXPECT_EQ(b.shown(), 0);
  b.d->displayStep(&b.screen, 5'001);
  EXPECT_EQ(b.shown(), 1);
  EXPECT_EQ(b.r->display_pts.load(), 1'000);
  ASSERT_EQ(b.screen.drawCount(), 1u);
  EXPECT_EQ(b.screen.draws()[0].slot, 0);
}

TEST(DisplayStep, DuePicturesAreShownAtLeastSixteenMillisecondsApart) {
  DisplayBench b;
  b.put(1'000);
  b.d->displayStep(&b.screen, 5'000);
  b.d->displayStep(&b.screen, 5'001);
  b.put(1'005);
  b.put(1'010);
  struct Step {
    int64_t now;
    int shown;
  };
  // 5'016 is 15 ms after the last draw: too soon; 5'017 is not.
  for (const Step s : {Step{5'016, 1}, Step{5'017, 2}, Step{5'030, 2}, Step{5'033, 3}}) {
    b.d->displayStep(&b.screen, s.now);
    EXPECT_EQ(b.shown(), s.shown) << "at " << s.now;
  }
}

// Anchors the clock as the audio output does: on a chunk heard from heard_at on.
void anchorAsTheOutput(TAVDecoderShared* r, int64_t heard_at, int64_t pts) {
  std::lock_guard<std::mutex> lk(r->Sync_Value_Lock);
  AvClock_AnchorLocked(r, heard_at, pts);
  r->AudioStartPlay = 1;
  r->iAudioRefPts = pts;
  r->iAudioRefEndPts = pts + 46;
}

TEST(AvClock, FollowsTheSoundOnlyForStreamsAndOtherSpeedsAndRunsOnAfterIt) {
  DisplayBench b;
  b.r->iVideoProperties.iHasAudio = 1;
  anchorAsTheOutput(b.r, 5'000, 2'000);
  EXPECT_EQ(AvClock_Now(b.r, 5'100), 2'100);  // speed 1: the monotonic clock
  b.r->fspeed = 2.0f;
  EXPECT_EQ(AvClock_Now(b.r, 5'010), 2'020);  // at the play speed from the chunk heard
  EXPECT_EQ(AvClock_Now(b.r, 5'400), 2'046 + 250);  // never far past the chunk handed out last
  b.r->iAudioEnded = 1;
  EXPECT_EQ(AvClock_Now(b.r, 5'400), 2'800);  // the sound ended: the clock runs on
  // Video without audio at speed 2 stays on the monotonic clock.
  DisplayBench v;
  v.r->fspeed = 2.0f;
  v.r->iAudioRefPts = 9'000;
  v.put(1'500);
  v.d->displayStep(&v.screen, 5'000);
  v.d->displayStep(&v.screen, 5'000);
  EXPECT_EQ(v.shown(), 0);
  EXPECT_EQ(AvClock_Now(v.r, 5'100), 1'600);
}

// With sound, the first picture after a start waits for the output's anchor on the moment the
// first chunk is heard, and then follows that clock: no second anchor that would set the
// pictures off ahead of the sound and then stop them until the sound caught up.
TEST(DisplayStep, WithSoundTheFirstPictureWaitsForTheSoundsAnchor) {
  DisplayBench b;
  b.r->iVideoProperties.iHasAudio = 1;
  b.put(1'000);
  b.put(1'040);
  b.d->displayStep(&b.screen, 5'000);
  b.d->displayStep(&b.screen, 5'200);
  EXPECT_EQ(b.r->VideoStartPlay.load(), 0);
  EXPECT_EQ(b.shown(), 0);
  anchorAsTheOutput(b.r, 5'500, 1'000);  // handed over at 5'200, heard from 5'500
  b.d->displayStep(&b.screen, 5'210);
  EXPECT_EQ(b.r->VideoStartPlay.load(), 1);
  EXPECT_EQ(b.r->AvSyncPts.load(), 1'000);
  EXPECT_EQ(b.r->AvSyncTime.load(), 5'500u);
  EXPECT_EQ(b.shown(), 0);
  b.d->displayStep(&b.screen, 5'501);
  EXPECT_EQ(b.shown(), 1);
  b.d->displayStep(&b.screen, 5'530);
  EXPECT_EQ(b.shown(), 1);
  b.d->displayStep(&b.screen, 5'541);
  EXPECT_EQ(b.shown(), 2);

  // Sound that never comes holds the pictures up for a second at most.
  DisplayBench late;
  late.r->iVideoProperties.iHasAudio = 1;
  late.put(1'000);
  late.d->displayStep(&late.screen, 5'000);
  late.d->displayStep(&late.screen, 5'000 + ThreadDisplay::kSoundWait_ms - 1);
  EXPECT_EQ(late.r->VideoStartPlay.load(), 0);
  late.d->displayStep(&late.screen, 5'000 + ThreadDisplay::kSoundWait_ms);
  EXPECT_EQ(late.r->VideoStartPlay.load(), 1);
  EXPECT_EQ(late.r->AvSyncPts.load(), 1'000);
}

// Times that jump by more than a few seconds re-anchor the clock instead of waiting for it; one
// damaged time (the next picture is near the clock again) is shown in its turn.
TEST(DisplayStep, JumpsInThePictureTimes) {
  struct Case {
    const char* name;
    bool sound;
    uint32_t jump_to, after;
    int64_t shown_at;  // when the jumped picture is shown
    int64_t anchored_on;  // the clock's anchor afterwards
  } cases[] = {
      {"ahead, without sound", false, 601'040, 601'080, 5'102, 601'040},
      {"back, without sound", false, 40, 80, 5'102, 40},
      {"one damaged time, without sound", false, 1'005'040, 5'080, 5'100, 5'000},
      {"one damaged time, with sound", true, 1'005'040, 5'080, 5'100, 5'000},
      {"ahead, with sound that does not follow", true, 601'040, 601'080, 5'100 + ThreadDisplay::kJumpWait_ms,
       601'040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayBench b;
    b.r->iVideoProperties.iHasAudio = c.sound ? 1 : 0;
    b.put(5'000);  // shown first, on a clock anchored at 5'000 ms of media at 5'000 ms
    if (c.sound) anchorAsTheOutput(b.r, 5'000, 5'000);
    b.d->displayStep(&b.screen, 5'000);
    b.d->displayStep(&b.screen, 5'001);
    ASSERT_EQ(b.shown(), 1);
    b.put(c.jump_to);
    b.put(c.after);
    for (int64_t now = 5'100; now < c.shown_at && b.shown() == 1; now += 10) b.d->displayStep(&b.screen, now);
    EXPECT_EQ(b.shown(), 1);
    b.d->displayStep(&b.screen, c.shown_at);
    b.d->displayStep(&b.screen, c.shown_at + 1);
    EXPECT_EQ(b.shown(), 2);
    EXPECT_EQ(b.r->display_pts.load(), c.jump_to);
    EXPECT_EQ(b.r->AvSyncPts.load(), c.anchored_on);
  }
}

// The display thread's own loop: while paused it shows nothing, though pictures are due, and
// leaves the clock unanchored; after the start it anchors again and shows them.
TEST(DisplayStep, PauseStopsDrawingAndClearsTheAnchor) {
  DisplayBench b;
  b.lib.setVideoParent(&b.screen);
  b.d->Thread_Display_Init(&b.lib);  // starts the loop, paused
  b.d->Thread_Display_Start();
  b.put(1'000);
  ASSERT_TRUE(waitUntil([&] { return b.shown() == 1; }, 5'000));
  EXPECT_EQ(b.r->VideoStartPlay.load(), 1);
  b.d->Thread_Display_Pause();
  EXPECT_EQ(b.r->VideoStartPlay.load(), 0);
  EXPECT_EQ(b.d->status.load(), ThreadDisplay::kPaused);
  // Due at once whenever a step would anchor on them.
  b.put(1'040);
  b.put(1'080);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(b.shown(), 1);
  EXPECT_EQ(b.screen.drawCount(), 1u);
  EXPECT_EQ(b.r->VideoStartPlay.load(), 0);
  EXPECT_EQ(b.r->display_pts.load(), 1'000);
  b.d->Thread_Display_Start();
  EXPECT_EQ(b.d->status.load(), ThreadDisplay::kRunning);
  ASSERT_TRUE(waitUntil([&] { return b.shown() == 3; }, 5'000));
  EXPECT_EQ(b.r->VideoStartPlay.load(), 1);
  EXPECT_EQ(b.r->display_pts.load(), 1'080);
  b.d->Thread_Display_Stop();
}

// A network playback that waits for data before its first picture: the paused display shows the
// first decoded picture once asked (waiting for the ring to hold it), leaves it in the ring and
// the clock unanchored, and shows nothing more while paused; after the start the pictures go on
// from that one when due. Once a picture has been shown, a request shows nothing.
TEST(DisplayStep, WaitingBeforeTheFirstPictureShowsItOnceWhilePaused) {
  DisplayBench b;
  b.lib.setVideoParent(&b.screen);
  b.d->Thread_Display_Init(&b.lib);  // starts the loop, paused
  b.d->Thread_Display_ShowFirstPicture();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(b.screen.drawCount(), 0u);  // nothing decoded yet
  b.put(1'000);
  ASSERT_TRUE(waitUntil([&] { return b.screen.drawCount() == 1; }, 5'000));
  EXPECT_TRUE(b.d->firstPictureShown());
  EXPECT_EQ(b.shown(), 0);
  EXPECT_EQ(b.r->VideoStartPlay.load(), 0);
  EXPECT_EQ(b.r->display_pts.load(), 1'000);
  b.put(1'040);
  b.d->Thread_Display_ShowFirstPicture();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(b.screen.drawCount(), 1u);
  b.d->Thread_Display_Start();
  ASSERT_TRUE(waitUntil([&] { return b.shown() == 2; }, 5'000));
  const auto draws = b.screen.draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].pts_ms, 1'000);
  EXPECT_EQ(draws[1].pts_ms, 1'000);
  EXPECT_EQ(draws[2].pts_ms, 1'040);
  b.d->Thread_Display_Stop();
}

// The video thread asks for the first picture just before it pauses the outputs (the sound's
// pause may take a while): a request made while the display runs is kept through the pause, and
// the paused display shows the picture once decoded, leaving it in the ring.
TEST(DisplayStep, FirstPictureAskedForWhileRunningIsShownAfterThePause) {
  DisplayBench b;
  b.lib.setVideoParent(&b.screen);
  b.d->Thread_Display_Init(&b.lib);  // starts the loop, paused
  b.d->Thread_Display_Start();
  b.d->Thread_Display_ShowFirstPicture();
  b.d->Thread_Display_Pause();
  b.put(1'000);
  ASSERT_TRUE(waitUntil([&] { return b.screen.drawCount() == 1; }, 5'000));
  EXPECT_EQ(b.shown(), 0);
  EXPECT_EQ(b.r->VideoStartPlay.load(), 0);
  EXPECT_EQ(b.r->display_pts.load(), 1'000);
  b.d->Thread_Display_Stop();
}

// A hardware frame list that is full, with its earliest frame at a fixed time.
class FullFrameList : public HwVideoDecoder {
 public:
  int DarwinHasVideoToolboxDecoder() override { return 1; }
  int videotoolbox_init(TAVDecoderShared*) override { return 1; }
  int videotoolbox_Decode(TAVDecoderShared*, VelkPacket*) override { return 0; }
  int videotoolbox_Get_buf_space() override { return 0; }
  int64_t videotoolbox_GetPts() override { return pts; }
  int videotoolbox_GetPicture(TAVDecoderShared*, int64_t* out) override {
    *out = pts;
    ++taken;
    return 1;
  }
  int videotoolbox_Drain() override { return 1; }
  void videotoolbox_Reset() override {}
  void videotoolbox_end() override {}
  int64_t pts = 0;
  int taken = 0;
};

// The hardware path waits for a frame that is not yet due instead of spinning on the list.
TEST(DisplayStep, HardwarePathSleepsWhileTheEarliestFrameIsNotDue) {
  FullFrameList list;
  setHwVideoDecoder(&list);
  DisplayBench b;
  b.r->hasvtb = 1;
  b.r->yuvnum = 1;
  list.pts = 1'000;
  EXPECT_EQ(b.d->displayStep(&b.screen, 5'000), 0);  // the first frame anchors and shows at once
  EXPECT_EQ(list.taken, 1);
  list.pts = 1'040;
  const int64_t sleep_us = b.d->displayStep(&b.screen, 5'010);
  EXPECT_GE(sleep_us, 100);
  EXPECT_EQ(list.taken, 1);
  b.d->displayStep(&b.screen, 5'041);
  EXPECT_EQ(list.taken, 2);
  EXPECT_EQ(b.r->display_pts.load(), 1'040);
  setHwVideoDecoder(nullptr);
}

// A loop that takes its mutex again at once lets a waiting control call in after the pass that
// was running when the call came, not after an unbounded number of passes.
TEST(ControlGateTest, WaitingControlCallGetsTheMutexAfterOnePass) {
  ControlGate gate;
  std::mutex mutex;
  std::atomic<bool> quit{false};
  std::atomic<int> passes{0};
  std::thread loop([&] {
    while (!quit) {
      {
        std::lock_guard<std::mutex> lk(mutex);
        ++passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a pass's work
      }
      gate.yieldToWaiters();
    }
  });
  for (int i = 0; i < 20; ++i) {
    while (passes.load() < 2 * (i + 1)) std::this_thread::yield();
    const int before = passes.load();
    {
      ControlGate::Hold hold(gate, mutex);
      EXPECT_LE(passes.load() - before, 2) << i;
    }
  }
  quit = true;
  loop.join();
}

// ---- ring copy ----

// A slot of w x h with its own exactly sized planes (so that a write past them is caught).
struct Slot {
  Slot(int w, int h) : y(size_t(w * h), 1), u(size_t(w * h / 4), 1), v(size_t(w * h / 4), 1) {
    info.y = y.data();
    info.u = u.data();
    info.v = v.data();
  }
  std::vector<uint8_t> y, u, v;
  YUV_frame_info info;
};

// A picture with exactly sized planes.
struct Picture {
  Picture(int fmt, int w, int h, std::vector<int> linesizes, std::vector<int> rows) {
    view.pix_fmt = fmt;
    view.width = w;
    view.height = h;
    for (size_t i = 0; i < linesizes.size(); ++i) {
      planes.emplace_back(size_t(linesizes[i] * rows[i]), uint8_t(0));
      view.planes[i] = planes.back().data();
      view.linesize[i] = linesizes[i];
    }
    for (size_t i = 0; i < planes.size(); ++i) view.planes[i] = planes[i].data();
  }
  std::vector<std::vector<uint8_t>> planes;
  PictureView view;
};

TEST(RingCopy, PlanarFormatsCopyIntoPackedRows) {
  YuvRingCopier copier;
  {
    // 4:2:0 with padded lines: only the picture's bytes arrive, rows packed.
    Picture p(AV_PIX_FMT_YUV420P, 16, 4, {32, 16, 16}, {4, 2, 2});
    for (int r = 0; r < 4; ++r) for (int x = 0; x < 32; ++x) p.planes[0][size_t(r * 32 + x)] = uint8_t(r * 16 + x);
    p.planes[1].assign(p.planes[1].size(), 90);
    p.planes[2].assign(p.planes[2].size(), 160);
    Slot s(16, 4);
    ASSERT_TRUE(copier.copy(p.view, &s.info, 16, 4));
    EXPECT_EQ(s.y[17], 16 + 1);
    EXPECT_EQ(s.y[63], 3 * 16 + 15);
    EXPECT_EQ(s.u[0], 90);
    EXPECT_EQ(s.v[15], 160);
  }
  {
    // 10-bit: each sample shifted right by 2.
    Picture p(AV_PIX_FMT_YUV420P10LE, 8, 2, {16, 8, 8}, {2, 1, 1});
    p.planes[0][0] = 0xFF;  // 0x03FF -> 0xFF
    p.planes[0][1] = 0x03;
    p.planes[0][2] = 0x00;  // 0x0200 -> 0x80
    p.planes[0][3] = 0x02;
    Slot s(8, 2);
    ASSERT_TRUE(copier.copy(p.view, &s.info, 8, 2));
    EXPECT_EQ(s.y[0], 0xFF);
    EXPECT_EQ(s.y[1], 0x80);
  }
  {
    // Full-range 4:4:4: every second chroma sample of every second row.
    Picture p(AV_PIX_FMT_YUVJ444P, 8, 4, {8, 8, 8}, {4, 4, 4});
    for (int i = 0; i < 32; ++i) p.planes[1][size_t(i)] = uint8_t(i);
    Slot s(8, 4);
    ASSERT_TRUE(copier.copy(p.view, &s.info, 8, 4));
    EXPECT_EQ(s.u[0], 0);
    EXPECT_EQ(s.u[1], 2);
    EXPECT_EQ(s.u[4], 16);  // second chroma row comes from source row 2
  }
}

// Formats with other plane layouts are converted, never read as 4:2:0 past their planes.
TEST(RingCopy, OtherFormatsAreConvertedWithinTheirPlanes) {
  YuvRingCopier copier;
  {
    Picture p(AV_PIX_FMT_YUV410P, 16, 16, {16, 4, 4}, {16, 4, 4});
    p.planes[0].assign(p.planes[0].size(), 100);
    p.planes[1].assign(p.planes[1].size(), 70);
    p.planes[2].assign(p.planes[2].size(), 200);
    Slot s(16, 16);
    ASSERT_TRUE(copier.copy(p.view, &s.info, 16, 16));
    EXPECT_EQ(s.y[255], 100);
    EXPECT_NEAR(s.u[63], 70, 2);
    EXPECT_NEAR(s.v[0], 200, 2);
  }
  {
    // Palette picture: the palette sits in plane 1 (256 entries of 4 bytes), no plane 2.
    Picture p(AV_PIX_FMT_PAL8, 16, 8, {16, 1024}, {8, 1});
    for (int i = 0; i < 256; ++i) {
      p.planes[1][size_t(4 * i)] = p.planes[1][size_t(4 * i + 1)] = p.planes[1][size_t(4 * i + 2)] = uint8_t(i);
      p.planes[1][size_t(4 * i + 3)] = 255;
    }
    p.planes[0].assign(p.planes[0].size(), 255);  // white
    Slot s(16, 8);
    ASSERT_TRUE(copier.copy(p.view, &s.info, 16, 8));
    EXPECT_GT(s.y[0], 200);
    EXPECT_NEAR(s.u[0], 128, 3);
  }
}

TEST(RingCopy, SmallerPictureFillsItsPartAndTheRestIsBlack) {
  YuvRingCopier copier;
  // A size change in mid-stream: a 16x8 picture into a 32x16 slot.
  Picture p(AV_PIX_FMT_YUV420P, 16, 8, {16, 8, 8}, {8, 4, 4});
  p.planes[0].assign(p.planes[0].size(), 200);
  p.planes[1].assign(p.planes[1].size(), 50);
  p.planes[2].assign(p.planes[2].size(), 60);
  Slot s(32, 16);
  ASSERT_TRUE(copier.copy(p.view, &s.info, 32, 16));
  EXPECT_EQ(s.y[0], 200);
  EXPECT_EQ(s.y[15], 200);
  EXPECT_EQ(s.y[16], 16);            // right of the picture
  EXPECT_EQ(s.y[32 * 8], 16);        // below it
  EXPECT_EQ(s.u[7], 50);
  EXPECT_EQ(s.u[8], 128);
  EXPECT_EQ(s.v[16 * 4], 128);
  // A picture without planes leaves a black slot and reports it.
  PictureView none;
  none.pix_fmt = AV_PIX_FMT_YUV420P;
  none.width = 32;
  none.height = 16;
  EXPECT_FALSE(copier.copy(none, &s.info, 32, 16));
  EXPECT_EQ(s.y[0], 16);
}

}  // namespace
}  // namespace velk::test
