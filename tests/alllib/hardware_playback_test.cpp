// Playback through the engine with the hardware decoder registered: an H.264 file goes through
// it (one ring slot) and shows the software decoder's pictures; when no session can be made, or
// the screen does not report H.264, the same playback decodes in software.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/media_helpers.h"  // tests/avdecoder
#include "engine/av_decoder_shared.h"
#include "engine/hw_video_decoder_vt.h"
#include "engine/playback_support.h"  // tests/engine
#include "platform/vt/vt.h"
#include "support/paths.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk::test {
namespace {

constexpr int64_t kEndTimeout_ms = 60'000;

// A recording screen that reports H.264 as asked and hashes every slot it draws.
class HashingScreen : public RecordingScreen {
 public:
  HashingScreen(AvDecoderLib* lib, int is264) : RecordingScreen(lib), lib_(lib), is264_(is264) {}
  int getIs264() override { return is264_; }
  void drawToScreen(int slot) override {
    TAVDecoderShared* r = lib_->get_shareinfo();
    YUV_frame_info* ring = r->sharedyuv.load();
    if (ring) {
      const size_t luma = size_t(r->widthmod8.load()) * size_t(r->heightmod2.load());
      std::string h = planesMd5(ring[slot].y, ring[slot].u, ring[slot].v, luma);
      std::lock_guard lock(mutex_);
      drawn_.emplace_back(int64_t(ring[slot].pts_ms), h);
      hardware_seen_ |= r->hasvtb.load() == 1 && r->yuvnum.load() == 1;
    }
    RecordingScreen::drawToScreen(slot);
  }
  std::vector<std::pair<int64_t, std::string>> drawn() const {
    std::lock_guard lock(mutex_);
    return drawn_;
  }
  bool hardwareSeen() const {
    std::lock_guard lock(mutex_);
    return hardware_seen_;
  }

 private:
  AvDecoderLib* lib_;
  const int is264_;
  mutable std::mutex mutex_;  // guards drawn_ and hardware_seen_
  std::vector<std::pair<int64_t, std::string>> drawn_;
  bool hardware_seen_ = false;
};

struct Host {
  explicit Host(int is264) : screen(&lib, is264) { lib.setInitMediaInfo(); }
  ~Host() {
    lib.codec_stop();
    lib.waitForRetiredPlayback();
    loop->runFor(30);
  }
  // Plays the file to its end; false when it did not end in time.
  bool play(const std::string& path) {
    screen.item->setMediaPath(path);
    screen.item->setSpItem(MediaItem::kFile);
    screen.item->setVideoIndex(-2);
    screen.item->setAudioIndex(-2);
    screen.item->setSubtitleIndex(-1);
    lib.setVideoParent(&screen);
    lib.codec_get_preview(screen.item.get());
    TAVDecoderShared& r = *lib.get_shareinfo();
    r.need_sw_video = 1;
    r.need_sw_audio = 1;
    r.need_sw_subtitle = 0;
    lib.codec_init(&screen);
    return loop->runUntil([&] { return screen.end_reports.load() > 0; }, kEndTimeout_ms);
  }

  platform::ScopedMainLoop loop;
  AvDecoderLib lib;
  HashingScreen screen;
};

// The software decoder's picture at each time, packed as the ring holds it.
std::map<int64_t, std::string> referencePictures(const std::string& path) {
  std::map<int64_t, std::string> out;
  for (PackedPicture& p : softwarePackedPictures(path)) out[p.pts_ms] = std::move(p.planes);
  return out;
}

TEST(HardwarePlaybackTest, H264FileShowsTheSoftwarePicturesThroughOneSlot) {
  registerVideoToolboxDecoder();
  const std::string path = fixturePath("h264_720p.mp4");
  const auto reference = referencePictures(path);
  ASSERT_GE(reference.size(), 95u);
  Host host(1);
  ASSERT_TRUE(host.play(path));
  EXPECT_TRUE(host.screen.hardwareSeen());
  const auto drawn = host.screen.drawn();
  // Late frames may be dropped.
  EXPECT_GE(drawn.size(), reference.size() * 8 / 10);
  for (size_t i = 0; i < drawn.size(); ++i) {
    auto it = reference.find(drawn[i].first);
    // The reference decode does not drain its decoder: its last pictures have no reference.
    if (it == reference.end() && drawn[i].first > reference.rbegin()->first) continue;
    ASSERT_NE(it, reference.end()) << "draw " << i << " at " << drawn[i].first;
    EXPECT_EQ(drawn[i].second, it->second) << "draw " << i << " at " << drawn[i].first;
    if (i > 0) {
      EXPECT_GT(drawn[i].first, drawn[i - 1].first) << i;
    }
  }
  EXPECT_EQ(host.screen.end_reports.load(), 1);
}

TEST(HardwarePlaybackTest, SoftwareWhenNoSessionOrNotH264) {
  registerVideoToolboxDecoder();
  const std::string path = fixturePath("h264_720p.mp4");
  struct Case {
    const char* why;
    int is264;
    bool decoder_available;
  };
  for (const Case& c : {Case{"no session can be made", 1, false},
                        Case{"the screen does not report H.264", 0, true}}) {
    SCOPED_TRACE(c.why);
    platform::vt::setVideoDecoderAvailable(c.decoder_available);
    Host host(c.is264);
    ASSERT_TRUE(host.play(path));
    EXPECT_FALSE(host.screen.hardwareSeen());
    EXPECT_GE(host.screen.drawn().size(), 80u);
    EXPECT_EQ(host.screen.end_reports.load(), 1);
  }
  platform::vt::setVideoDecoderAvailable(true);
}

// The times of every video packet of the file, in presentation order (one picture each).
std::vector<int64_t> pictureTimes(const std::string& path) {
  OpenedMedia m(path, 1, -1, -1, -1, 1);
  std::map<int64_t, int> count;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index == m.props.iVideoStreamNum) {
      ++count[getpts_q2d(m.handle(), pkt->av->pts, nullptr, 1)];
    }
  }
  FFmpeg_Free_Packet(pkt);
  std::vector<int64_t> out;
  for (const auto& [t, n] : count) out.insert(out.end(), size_t(n), t);
  return out;
}

// At the end of the input the frame list gives up the pictures it still holds (fewer than its
// depth): every picture is shown once, in order, before the one end report. With sound, without
// (B pictures), and a file of a single picture.
TEST(HardwarePlaybackTest, EveryPictureIsShownBeforeTheEnd) {
  registerVideoToolboxDecoder();
  for (const char* name : {"sample.mp4", "h264_bf2.mp4", "one_frame.mp4"}) {
    SCOPED_TRACE(name);
    const std::string path = fixturePath(name);
    const std::vector<int64_t> expected = pictureTimes(path);
    ASSERT_FALSE(expected.empty());
    Host host(1);
    ASSERT_TRUE(host.play(path));
    EXPECT_TRUE(host.screen.hardwareSeen());
    std::vector<int64_t> shown;
    for (const auto& [pts_ms, hash] : host.screen.drawn()) shown.push_back(pts_ms);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(host.screen.end_reports.load(), 1);
  }
}

// Forwards to the registered decoder, but its frame list never reports itself drained, as when
// the clock stops short of the last pictures (at a speed other than 1 it follows the audio, which
// may end first).
class NeverDrained : public HwVideoDecoder {
 public:
  explicit NeverDrained(HwVideoDecoder* inner) : inner_(inner) {}
  int DarwinHasVideoToolboxDecoder() override { return inner_->DarwinHasVideoToolboxDecoder(); }
  int videotoolbox_init(TAVDecoderShared* r) override { return inner_->videotoolbox_init(r); }
  int videotoolbox_Decode(TAVDecoderShared* r, VelkPacket* pkt) override {
    return inner_->videotoolbox_Decode(r, pkt);
  }
  int videotoolbox_Get_buf_space() override { return inner_->videotoolbox_Get_buf_space(); }
  int64_t videotoolbox_GetPts() override { return inner_->videotoolbox_GetPts(); }
  int videotoolbox_GetPicture(TAVDecoderShared* r, int64_t* pts_ms) override {
    return inner_->videotoolbox_GetPicture(r, pts_ms);
  }
  int videotoolbox_Drain() override { return inner_->videotoolbox_Drain() + 1; }
  void videotoolbox_Reset() override { inner_->videotoolbox_Reset(); }
  void videotoolbox_end() override { inner_->videotoolbox_end(); }

 private:
  HwVideoDecoder* inner_;
};

// A drain that makes no progress is given up: the playback still ends, once.
TEST(HardwarePlaybackTest, StalledDrainStillEndsThePlayback) {
  registerVideoToolboxDecoder();
  HwVideoDecoder* registered = hwVideoDecoder();
  NeverDrained stalled(registered);
  setHwVideoDecoder(&stalled);
  Host host(1);
  EXPECT_TRUE(host.play(fixturePath("h264_bf2.mp4")));
  EXPECT_TRUE(host.screen.hardwareSeen());
  EXPECT_EQ(host.screen.end_reports.load(), 1);
  setHwVideoDecoder(registered);
}

// As NeverDrained, and once the last packet has gone in, the frame list reports itself full and
// hands out nothing (a clock that never makes its pictures due): the end of input must still
// start the drain, before the wait for room in the list.
class FullAtTheEnd : public NeverDrained {
 public:
  FullAtTheEnd(HwVideoDecoder* inner, size_t packets) : NeverDrained(inner), packets_(packets) {}
  int videotoolbox_Decode(TAVDecoderShared* r, VelkPacket* pkt) override {
    ++decoded_;
    return NeverDrained::videotoolbox_Decode(r, pkt);
  }
  int videotoolbox_Get_buf_space() override { return atEnd() ? 0 : NeverDrained::videotoolbox_Get_buf_space(); }
  int videotoolbox_GetPicture(TAVDecoderShared* r, int64_t* pts_ms) override {
    return atEnd() ? 0 : NeverDrained::videotoolbox_GetPicture(r, pts_ms);
  }

 private:
  bool atEnd() const { return decoded_.load() >= packets_; }
  const size_t packets_;
  std::atomic<size_t> decoded_{0};
};

TEST(HardwarePlaybackTest, AFullFrameListAtTheEndOfInputStillEndsThePlayback) {
  registerVideoToolboxDecoder();
  HwVideoDecoder* registered = hwVideoDecoder();
  const std::string path = fixturePath("h264_bf2.mp4");
  FullAtTheEnd full(registered, pictureTimes(path).size());
  setHwVideoDecoder(&full);
  Host host(1);
  EXPECT_TRUE(host.play(path));
  EXPECT_TRUE(host.screen.hardwareSeen());
  EXPECT_EQ(host.screen.end_reports.load(), 1);
  setHwVideoDecoder(registered);
}

}  // namespace
}  // namespace velk::test
