// Clearing and copying the shared record.
#include "engine/av_decoder_shared.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk {

uint8_t* alignPcmRingBase(uint8_t* buf) {
  // The offset into the next 16-byte block: for a buffer at an address ending in 8, misalign is 8
  // and the base lands 8 bytes on.
  const auto misalign = reinterpret_cast<uintptr_t>(buf) % 16;
  // An aligned buffer gives misalign 0 and so moves a full 16 bytes, never 0; the caller's buffer
  // needs 16 spare bytes in front of the ring.
  return buf + (16 - misalign);
}

namespace {

// Frees the audio decode's pending packet and the chunk in play.
void freeAudioState(TAVDecoderShared& r) {
  if (r.iAudioPkt) {
    // The decode advanced the packet's data pointer; give it back its own before freeing.
    if (r.pktdatasave && r.iAudioPkt->av) r.iAudioPkt->av->data = r.pktdatasave;
    FFmpeg_Free_Packet(r.iAudioPkt);
    r.iAudioPkt = nullptr;
  }
  // Cleared even when no packet was pending, so a stale saved pointer is never written into a
  // later packet.
  r.pktdatasave = nullptr;
  // INT64_MIN marks the next packet time as unknown.
  r.iAudioNextPktTs = INT64_MIN;
  // exchange takes the chunk and leaves null in one atomic step; deleting null does nothing.
  delete r.iCurPcmBuf.exchange(nullptr);
}

}  // namespace

// A pending packet and a chunk in play are freed with the record itself.
TAVDecoderShared::~TAVDecoderShared() { freeAudioState(*this); }

void TAVDecoderShared::releaseAudioState() { freeAudioState(*this); }

void TAVDecoderShared::reset() {
  freeAudioState(*this);
  iVideoProperties = TVideoProperties{};
  yuv_2_rgb = yuv2rgb{};
  s = sample{};
  yuvnum = 0;
  sharedyuv = nullptr;
  hasvtb = 0;
  iosversion = 0;
  display_pts = 0;
  isusing_sysplay = 0;
  need_sw_video = need_sw_audio = need_sw_subtitle = 0;
  want_videonum = want_audionum = want_subtitlenum = 0;
  audio_lr_channel = 0;
  bitsPerChannel = real_channel = pcm_num_unit = 0;
  fvolume = 0;
  fspeed = 0;
  shifhtvalue = 0;
  iPlaying = 0;
  widthmod8 = 0;
  heightmod2 = 0;
  iMaxVideoPacketNum = 0;
  iMaxAudioPacketNum = 0;
  // Only the pointer is cleared; the ring lies in the front object's buffer.
  iPcmBufBase = nullptr;
  iPcmDecodePos = 0;
  iPcmRenderPos = 0;
  Queue_Pcm_End(&iPcmQueue);
  decode_videobuf_index = 0;
  render_videobuf_index = 0;
  lastflashtime = 0;
  Queue_Packet_End(&iAudioPktQueue);
  Queue_Packet_End(&iVideoPktQueue);
  Queue_Packet_End(&iSubTitlePktQueue);
  nearkeyts = 0;
  needfirstframekey = 0;
  seektime = 0;
  filename.clear();
  sstream = nullptr;
  sonicbufbase = nullptr;
  AvSyncTime = 0;
  AvSyncPts = 0;
  VideoStartPlay = 0;
  AudioStartPlay = 0;
  iAudioRefPts = 0;
  iAudioRefEndPts = 0;
  iAudioRefOutputByte = 0;
  AudioPktDecodedNum = 0;
  iAudioInputDone = 0;
  iAudioEnded = 0;
  iNeedNextAudioPacket = 0;
  iPktDecodedPcm = 0;
  quit_outside = 0;
  iEof = 0;
  livestream = 0;
  read_ahead = 0;
  read_error = 0;
  end_kind = 0;
  end_detail.clear();
}

TAVDecoderSnapshot TAVDecoderShared::snapshot() const {
  TAVDecoderSnapshot c;
  // Each field is loaded on its own with relaxed order, so the four values need not come from the
  // same pass.
  c.iPlaying = iPlaying.load(std::memory_order_relaxed);
  c.display_pts = display_pts.load(std::memory_order_relaxed);
  c.iAudioRefPts = iAudioRefPts.load(std::memory_order_relaxed);
  c.iEof = iEof.load(std::memory_order_relaxed);
  return c;
}

}  // namespace velk
