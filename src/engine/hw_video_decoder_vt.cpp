/*
 * Adapts the alllib VideoToolbox functions to the engine's HwVideoDecoder interface.
 * videotoolbox_init copies the stream facts from the shared record into a VideoToolboxStream.
 * GetPicture lends the first ring slot's planes as the target and writes the returned time back
 * into that slot. The other methods forward unchanged. registerVideoToolboxDecoder installs a
 * single instance.
 */
#include "engine/hw_video_decoder_vt.h"

#include "alllib/DVDVideoCodecVideoToolBox2.h"
#include "alllib/vt_permission.h"
#include "engine/av_decoder_shared.h"

namespace velk {

namespace {

// Reads what the hardware decoder needs from the engine's record and hands it over.
class VideoToolboxDecoder final : public HwVideoDecoder {
 public:
  int DarwinHasVideoToolboxDecoder() override { return ::velk::DarwinHasVideoToolboxDecoder(); }

  int videotoolbox_init(TAVDecoderShared* r) override {
    const TVideoProperties& p = r->iVideoProperties;
    VideoToolboxStream s;
    s.handle = p.AVDecoderHnd;
    s.width = p.iWidth;
    s.height = p.iHeight;
    s.max_ref_frames = p.max_ref_frames;
    s.extradata = p.h264_extradata_buf;
    s.extradata_size = p.h264_extradata_size;
    // widthmod8 and heightmod2 are atomics in the record, read once here at init.
    s.widthmod8 = r->widthmod8.load();
    s.heightmod2 = r->heightmod2.load();
    s.iosversion = r->iosversion;
    return ::velk::videotoolbox_init(s);
  }

  int videotoolbox_Decode(TAVDecoderShared*, VelkPacket* pkt) override {
    return ::velk::videotoolbox_Decode(pkt);
  }
  int videotoolbox_Get_buf_space() override { return ::velk::videotoolbox_Get_buf_space(); }
  int64_t videotoolbox_GetPts() override { return ::velk::videotoolbox_GetPts(); }

  int videotoolbox_GetPicture(TAVDecoderShared* r, int64_t* pts_ms) override {
    VideoToolboxSlot slot;
    // With no ring in the record the slot stays default-constructed.
    if (YUV_frame_info* ring = r->sharedyuv.load()) slot = {ring[0].y, ring[0].u, ring[0].v};
    const int got = ::velk::videotoolbox_GetPicture(slot, pts_ms);
    // The time is written back only for a delivered picture (got == 1) with a time pointer,
    // truncated to uint32_t milliseconds.
    if (got == 1 && pts_ms) {
      if (YUV_frame_info* ring = r->sharedyuv.load()) ring[0].pts_ms = uint32_t(*pts_ms);
    }
    return got;
  }

  int videotoolbox_Drain() override { return ::velk::videotoolbox_Drain(); }
  void videotoolbox_Reset() override { ::velk::videotoolbox_Reset(); }
  void videotoolbox_end() override { ::velk::videotoolbox_end(); }
};

}  // namespace

void registerVideoToolboxDecoder() {
  // A function-local static is built once and lives to process exit, so the pointer handed over
  // stays valid; repeated calls register the same object again.
  static VideoToolboxDecoder decoder;
  setHwVideoDecoder(&decoder);
}

}  // namespace velk
