// The front object's life and accessors.
#include "engine/av_decoder_lib.h"

#include <new>

#include "platform/core/log.h"

namespace velk {

AvDecoderLib::AvDecoderLib() : pcm_out_buf_(new (std::nothrow) uint8_t[kPcmOutBufBytes]()) {
  if (!pcm_out_buf_) logf("engine: no memory for the PCM buffer");
}

AvDecoderLib::~AvDecoderLib() {
  // No thread of a playback outlives the record it writes into: a running playback is stopped,
  // and one stopped while still opening is waited for (its open gives up at the stop's abort).
  codec_stop();
  waitForRetiredPlayback();
  closeDecoder();
  FFmpeg_Free_MediaInfo(FileStreamInfo(), totalstreamnum());
}

void AvDecoderLib::setInitMediaInfo() {
  setFileStreamInfo(nullptr);
  setTotalstreamnum(0);
}

void AvDecoderLib::closeDecoder() {
  TVideoProperties& p = sharedinfo_.iVideoProperties;
  if (!p.AVDecoderHnd) return;
  FFmpeg_Free_Video_Decoder(p.AVDecoderHnd);
  FFmpeg_Free_Audio_Decoder(p.AVDecoderHnd);
  FFmpeg_Free_Decoder_Last(p.AVDecoderHnd, &p);
  p.AVDecoderHnd = nullptr;
}

}  // namespace velk
