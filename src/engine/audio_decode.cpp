// The audio decode pass.
#include "engine/audio_decode.h"

#include <cstring>

#include "avdecoder/alllib.h"
#include "engine/audio_speed.h"
#include "engine/av_decoder_shared.h"
#include "engine/demux_readers.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace velk {

namespace {

// Gives a packet without a time the time right after the timed packet before it (that packet's
// time plus its duration). False when that is unknown: the packet cannot be placed and is late.
bool timePacket(TAVDecoderShared* sh, AVPacket* av) {
  if (av->pts == AV_NOPTS_VALUE) {
    if (sh->iAudioNextPktTs == AV_NOPTS_VALUE) return false;
    av->pts = sh->iAudioNextPktTs;
  }
  sh->iAudioNextPktTs = av->duration > 0 ? av->pts + av->duration : AV_NOPTS_VALUE;
  return true;
}

// Takes the next packet when the last one is done; the packet in work, or null when none.
VelkPacket* packetInWork(TAVDecoderShared* sh) {
  if (sh->iNeedNextAudioPacket != 1) return sh->iAudioPkt;
  VelkPacket* pkt = Read_Audio_Packet(sh);
  // A packet without a time would be decoded at time 0 and could anchor the clock there.
  while (pkt && !timePacket(sh, pkt->av)) {
    FFmpeg_Free_Packet(pkt);
    pkt = Read_Audio_Packet(sh);
  }
  if (!pkt) return nullptr;
  sh->iAudioPkt = pkt;
  sh->iNeedNextAudioPacket = 0;
  sh->iPktDecodedPcm = 0;
  sh->pktdatasave = pkt->av->data;
  return pkt;
}

void finishPacket(TAVDecoderShared* sh) {
  VelkPacket* pkt = sh->iAudioPkt;
  sh->iNeedNextAudioPacket = 1;
  pkt->av->data = sh->pktdatasave;
  FFmpeg_Free_Packet(pkt);
  sh->iAudioPkt = nullptr;
  sh->pktdatasave = nullptr;
}

}  // namespace

int Audio_Decode_Pass(TAVDecoderShared* sh, AudioSpeedChanger* speed, unsigned ring_bytes) {
  uint8_t* base = sh ? sh->iPcmBufBase.load() : nullptr;
  if (!base) return 0;
  unsigned pos = sh->iPcmDecodePos;
  const bool room = Audio_Ring_Has_Room(&pos, sh->iPcmRenderPos);
  sh->iPcmDecodePos = pos;
  if (!room || pos >= ring_bytes) return 0;

  DecoderHandle* handle = sh->iVideoProperties.AVDecoderHnd;
  const int channels = sh->real_channel == 1 ? 1 : 2;
  const unsigned rate = sh->iVideoProperties.iSampleRate;
  const uint64_t bytes_per_s = uint64_t(rate) * 2 * channels;
  if (bytes_per_s == 0) return 0;

  uint8_t* const start = base + pos;
  unsigned produced = 0;
  int64_t t_ms = 0;
  bool input_done = false;
  while (produced < kPcmChunkBytes) {
    VelkPacket* pkt = packetInWork(sh);
    if (!pkt) {
      input_done = sh->iEof.load() != 0;
      break;
    }
    AVPacket* av = pkt->av;
    const int64_t pkt_ms = getpts_q2d(handle, av->pts, nullptr, 0);
    t_ms = pkt_ms + int64_t(uint64_t(sh->iPktDecodedPcm) * 1000 / bytes_per_s);

    uint8_t* const w = start + produced;
    const int room_bytes = int(ring_bytes - (pos + produced));
    int outsize = 0;
    if (pkt_ms < 0) {
      av->size = 0;  // the rest of a packet with a negative time is dropped
    } else {
      // A frame larger than the room left is dropped by the decode (outsize 0).
      FFmpeg_Decode_Audio(handle, pkt, reinterpret_cast<int16_t*>(w), room_bytes, &sh->s);
      outsize = sh->s.outsize;
      sh->iPktDecodedPcm += outsize;
      if (sh->s.usedbytes > 0) {
        av->data += sh->s.usedbytes;
        av->size -= sh->s.usedbytes;
      }
    }

    if (outsize > 0) {
      const float fspeed = sh->fspeed;
      int n = outsize;
      if (speed && speed->isOpen()) {
        if (fspeed > 0 && fspeed != 1.0f) {
          n = speed->change(fspeed, w, outsize, room_bytes);
          std::memcpy(w, speed->staging(), size_t(n));
        } else if (speed->heldSpeed() != 1.0f) {
          // Back at speed 1: what the stream kept from the other speed is stale by now.
          speed->discard();
        }
      }
      sh->iPcmDecodePos += unsigned(n);
      produced += unsigned(n);
    }
    if (av->size <= 0) finishPacket(sh);
  }
  const int chunks =
      produced == 0 ? 0 : Audio_Cut_Chunks(&sh->iPcmQueue, start, produced, t_ms, channels, rate, sh->fspeed);
  // Only after the last chunks are queued: the output then knows the sound ends with them.
  if (input_done) sh->iAudioInputDone = 1;
  return chunks;
}

}  // namespace velk
