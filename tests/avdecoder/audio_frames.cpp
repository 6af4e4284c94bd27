/*
 * Builds synthetic AVFrames in any standard sample format, planar or interleaved, with the default
 * layout for a channel count. A caller's function fills each sample in the format's own scale.
 * Also reinterprets a byte buffer as int16 samples.
 */
#include "audio_frames.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace velk::test {

namespace {

void store(AVSampleFormat fmt, uint8_t* at, double v) {
  // Planar formats map to their packed form, so one switch covers both layouts. Values are
  // converted by a plain cast, which truncates toward zero.
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8: *at = static_cast<uint8_t>(v); break;
    case AV_SAMPLE_FMT_S16: { auto x = static_cast<int16_t>(v); std::memcpy(at, &x, 2); break; }
    case AV_SAMPLE_FMT_S32: { auto x = static_cast<int32_t>(v); std::memcpy(at, &x, 4); break; }
    case AV_SAMPLE_FMT_FLT: { auto x = static_cast<float>(v); std::memcpy(at, &x, 4); break; }
    case AV_SAMPLE_FMT_DBL: std::memcpy(at, &v, 8); break;
    default: break;
  }
}

}  // namespace

AVFrame* makeAudioFrame(AVSampleFormat fmt, int channels, int samples,
                        const std::function<double(int ch, int i)>& value) {
  AVFrame* f = av_frame_alloc();
  f->format = fmt;
  f->nb_samples = samples;
  av_channel_layout_default(&f->ch_layout, channels);
  // If the buffer cannot be allocated, the frame is freed and nullptr is returned.
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  const int bps = av_get_bytes_per_sample(fmt);
  const bool planar = av_sample_fmt_is_planar(fmt);
  for (int ch = 0; ch < channels; ++ch) {
    for (int i = 0; i < samples; ++i) {
      // Interleaved offset example: 16-bit stereo, channel 1, sample 3 sits at (3*2+1)*2 = 14
      // bytes.
      uint8_t* at = planar ? f->extended_data[ch] + size_t(i) * bps
                           : f->extended_data[0] + (size_t(i) * channels + ch) * bps;
      store(fmt, at, value(ch, i));
    }
  }
  return f;
}

std::vector<int16_t> asInt16(const std::vector<uint8_t>& bytes, int count_bytes) {
  // An odd byte count drops the last byte. count_bytes must not exceed bytes.size().
  std::vector<int16_t> out(size_t(count_bytes) / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

}  // namespace velk::test
