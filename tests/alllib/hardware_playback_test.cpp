// Playback through the engine with the hardware decoder registered: an H.264 file goes through
// it (one ring slot) and shows the software decoder's pictures; when no session can be made, or
// the screen does not report H.264, the same playback decodes in software.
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
#include <libavutil/md5.h>
}

namespace velk::test {
namespace {

constexpr int64_t kEndTimeout_ms = 60'000;

std::string md5Of(const uint8_t* data, size_t size) {
  uint8_t digest[16];
  av_md5_sum(digest, data, size);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (uint8_t b : digest) s += {hex[b >> 4], hex[b & 15]};
  return s;
}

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
      std::string h = md5Of(ring[slot].y, luma) + md5Of(ring[slot].u, luma / 4) +
                      md5Of(ring[slot].v, luma / 4);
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
  OpenedMedia m(path, 1, -1, -1, -1, 1);
  std::map<int64_t, std::string> out;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb pic;
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = pkt->deblockenabled = 1;
    FFmpeg_Decode_Video(m.handle(), pkt, &pic);
    if (!pic.got_yuvframe) continue;
    const int w = int(pic.width) & ~7, h = int(pic.height) & ~1;
    std::vector<uint8_t> y(size_t(w) * h), u(y.size() / 4), v(y.size() / 4);
    for (int r = 0; r < h; ++r) std::copy_n(pic.ybuf + r * pic.ylinesize, w, &y[size_t(r) * w]);
    for (int r = 0; r < h / 2; ++r) {
      std::copy_n(pic.ubuf + r * (pic.ylinesize / 2), w / 2, &u[size_t(r) * w / 2]);
      std::copy_n(pic.vbuf + r * (pic.ylinesize / 2), w / 2, &v[size_t(r) * w / 2]);
    }
    out[getpts_q2d(m.handle(), pkt->av->pts, nullptr, 1)] =
        md5Of(y.data(), y.size()) + md5Of(u.data(), u.size()) + md5Of(v.data(), v.size());
  }
  FFmpeg_Free_Packet(pkt);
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
  // The list keeps its last frames when the input ends; late frames may be dropped.
  EXPECT_GE(drawn.size(), reference.size() * 8 / 10);
  for (size_t i = 0; i < drawn.size(); ++i) {
    auto it = reference.find(drawn[i].first);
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

}  // namespace
}  // namespace velk::test
