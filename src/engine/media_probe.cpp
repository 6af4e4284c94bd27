// The media probe: open a medium on the main thread, read its facts and one picture, close it.
#include <string>

#include "avdecoder/alllib.h"
#include "engine/av_decoder_lib.h"
#include "engine/engine_screen.h"
#include "engine/probe_texts.h"
#include "library/media_item.h"
#include "platform/core/clock.h"

namespace velk {

namespace {

// Bounds FFmpeg's blocking I/O on this thread (the open and the reads of the probe) while it
// lives: a stalled network source then fails like one that cannot be opened.
class IoDeadline {
 public:
  explicit IoDeadline(int limit_ms) : limit_ms_(limit_ms) { restart(); }
  ~IoDeadline() { set_io_deadline(0); }
  IoDeadline(const IoDeadline&) = delete;
  IoDeadline& operator=(const IoDeadline&) = delete;
  void restart() {
    deadline_ms_ = monotonic_ms() + limit_ms_;
    set_io_deadline(deadline_ms_);
  }
  bool expired() const { return monotonic_ms() >= deadline_ms_; }

 private:
  const int limit_ms_;
  int64_t deadline_ms_ = 0;
};

}  // namespace

int AvDecoderLib::codec_get_preview(MediaItem* item) {
  if (!item) return 0;
  TAVDecoderShared& r = sharedinfo_;
  TVideoProperties& p = r.iVideoProperties;

  waitForRetiredPlayback();  // a playback stopped during its open may still be leaving it
  closeDecoder();  // none is open when no playback runs; never leak one through the reset
  r.reset();
  EngineScreen* screen = videoParent();
  r.filename = screen ? screen->mediaLocation(item->mediaPath()) : item->mediaPath();
  r.iPlaying = 3;

  if (StreamTitle* old = FileStreamInfo()) {
    FFmpeg_Free_MediaInfo(old, totalstreamnum());
    setFileStreamInfo(nullptr);
  }

  IoDeadline deadline(probe_deadline_ms_);
  StreamTitle* table = nullptr;
  // A failed open leaves the have-flags 0 and no table; the probe goes on with that.
  FFmpeg_Init_AVdecoder(r.filename.c_str(), &p, &table, 1, -1, -1, -1, 1);
  setFileStreamInfo(table);
  setTotalstreamnum(table ? p.total_stream : 0);

  if (screen) screen->fillMediaInfo();

  item->setWidth(p.iWidth);
  item->setHeight(p.iHeight);
  item->setTotalTime(static_cast<int>(p.iDuration / 1000));

  bool stalled = false;
  if (p.iHasVideo) {
    deadline.restart();
    FFmpeg_Decode_OneVideo(p.AVDecoderHnd, &r.yuv_2_rgb);
    stalled = !r.yuv_2_rgb.got_yuvframe && deadline.expired();
    item->setWidth(static_cast<int>(r.yuv_2_rgb.width));
    item->setHeight(static_cast<int>(r.yuv_2_rgb.height));
  }
  closeDecoder();
  // The planes lived in the decoder's frame; only the picture's size and format stay meaningful.
  r.yuv_2_rgb.ybuf = r.yuv_2_rgb.ubuf = r.yuv_2_rgb.vbuf = nullptr;
  r.yuv_2_rgb.future_ybuf = r.yuv_2_rgb.future_ubuf = r.yuv_2_rgb.future_vbuf = nullptr;

  if (!p.iHasVideo && !p.iHasAudio) return 0;
  if (stalled) {
    // The source stopped sending before the first picture: end as for a medium that cannot be
    // opened, so the record keeps no facts from a half-read medium.
    item->setWidth(0);
    item->setHeight(0);
    item->setTotalTime(0);
    return 0;
  }

  item->setAudioInfo(probeAudioInfo(p.iAudioCodecName, p.iSampleRate, p.iChannels));
  const std::string rate = probeDataRate(p.iTotalbitrate, p.iDuration, item->fileSize());
  item->setVideoInfo(probeVideoInfo(p.iVideoCodecName, p.iHasVideo, p.iFps, rate));

  if (p.iHasAudio) item->setAudioValid(1);
  item->setVideoValid(p.iHasVideo);

  if (!item->videoValid()) return 0;
  const int width = item->width();
  const int height = item->height();
  r.widthmod8 = ringPlaneWidth(width);
  r.heightmod2 = ringPlaneHeight(height);
  if (width == 0 || height == 0) {
    item->setVideoValid(0);
    item->setAudioValid(0);
  }
  return 0;
}

}  // namespace velk
