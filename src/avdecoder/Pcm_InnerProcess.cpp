/*
 * Turns decoded audio frames into 16-bit samples, or unsigned 8-bit when the input is 8-bit, and
 * folds frames of two to eight channels down to interleaved stereo. swr_convert1 is the entry
 * point: mono goes through covert_to_int16 on the first plane, other counts through the
 * process_N_channel wrappers, which load each value with load, mix it with fold16 or fold8 and
 * write pairs. swr_output_bytes gives the byte count swr_convert1 reports for the same frame, so a
 * caller can size the output buffer first.
 */
#include "avdecoder/Pcm_InnerProcess.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace velk {

namespace {

// The sample formats handled here, packed and planar alike; with Unknown the converters return 0
// and write nothing.
enum class Kind { U8, S16, S32, F32, F64, Unknown };

// Packed and planar variants map to the same kind; planarity is checked separately with
// av_sample_fmt_is_planar.
Kind kindOf(int fmt) {
  switch (fmt) {
    case AV_SAMPLE_FMT_U8: case AV_SAMPLE_FMT_U8P: return Kind::U8;
    case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S16P: return Kind::S16;
    case AV_SAMPLE_FMT_S32: case AV_SAMPLE_FMT_S32P: return Kind::S32;
    case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_FLTP: return Kind::F32;
    case AV_SAMPLE_FMT_DBL: case AV_SAMPLE_FMT_DBLP: return Kind::F64;
    default: return Kind::Unknown;
  }
}

// Input bytes per value; 0 for Unknown, which every caller rules out before dividing by it.
int bytesPerSample(Kind k) {
  switch (k) {
    case Kind::U8: return 1;
    case Kind::S16: return 2;
    case Kind::S32: case Kind::F32: return 4;
    case Kind::F64: return 8;
    default: return 0;
  }
}

// A scaled float sample to 16 bits: nearest integer (ties to even), saturated; NaN is 0.
int16_t scaledToS16(double v) {
  if (std::isnan(v)) return 0;
  // Full scale 1.0 becomes 32768, one past the largest value, and saturates to 32767.
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  // In range, 16383.5 rounds to 16384 and 16382.5 to 16382 under the default rounding mode.
  return static_cast<int16_t>(std::nearbyint(v));
}

// Element i of a buffer, converted to the 16-bit domain (8-bit data stays unsigned 8-bit).
template <Kind K>
inline int load(const uint8_t* base, size_t i) {
  if constexpr (K == Kind::U8) {
    return base[i];
  } else if constexpr (K == Kind::S16) {
    int16_t v;
    std::memcpy(&v, base + i * 2, 2);
    return v;
  } else if constexpr (K == Kind::S32) {
    int32_t v;
    std::memcpy(&v, base + i * 4, 4);
    // Keeps the top 16 bits: 0x12345678 becomes 0x1234.
    return v >> 16;
  } else if constexpr (K == Kind::F32) {
    float v;
    std::memcpy(&v, base + i * 4, 4);
    // Scaling by 32768 maps -1..1 onto the 16-bit range; values beyond saturate.
    return scaledToS16(static_cast<double>(v) * 32768.0);
  } else {
    double v;
    std::memcpy(&v, base + i * 8, 8);
    return scaledToS16(v * 32768.0);
  }
}

template <Kind K>
int convertBuffer(uint8_t* dst, const uint8_t* src, int nbytes) {
  // A trailing partial value is dropped: 10 bytes of 32-bit data give 2 elements.
  int elements = nbytes / bytesPerSample(K);
  // The output element is never wider than the input one, so converting forwards is safe when
  // dst equals src.
  for (int i = 0; i < elements; ++i) {
    int16_t v = static_cast<int16_t>(load<K>(src, i));
    std::memcpy(dst + i * 2, &v, 2);
  }
  return elements;
}

// Fold-down to stereo in the 16-bit domain: each group is summed, then divided (truncating
// toward zero), in 32-bit arithmetic.
template <int N>
inline void fold16(const int* c, int& l, int& r) {
  // Two and three channels both keep the first two values as they are; the third is not read.
  if constexpr (N == 2 || N == 3) {
    l = c[0];
    r = c[1];
  } else if constexpr (N == 4) {
    // Each term is divided before the sum, so the result stays in 16-bit range: with c[0] 1000 and
    // c[2] -3, l is 500 + (-1) = 499.
    l = c[0] / 2 + c[2] / 2;
    r = c[1] / 2 + c[2] / 2;
  } else if constexpr (N == 5) {
    l = c[0] / 2 + (c[2] + c[4]) / 4;
    r = c[1] / 2 + (c[2] + c[4]) / 4;
  } else if constexpr (N == 6) {
    l = c[0] / 2 + (c[2] + c[4]) / 4;
    r = c[1] / 2 + (c[2] + c[5]) / 4;
  } else if constexpr (N == 7) {
    // For 16-bit inputs the halves, quarters and eighths sum to between -32768 and 32765, so the
    // int16 cast in foldFrame keeps the value.
    l = c[0] / 2 + c[2] / 4 + (c[4] + c[5]) / 8;
    r = c[1] / 2 + c[2] / 4 + (c[4] + c[6]) / 8;
  } else {
    l = c[0] / 2 + c[2] / 4 + (c[4] + c[6]) / 8;
    r = c[1] / 2 + c[2] / 4 + (c[5] + c[7]) / 8;
  }
}

// The same groups for unsigned 8-bit data, shifted as unsigned values so that silence (128)
// stays 128. Planar 7-channel data shifts its eighth-terms one by one.
template <int N, bool Planar>
inline void fold8(const int* c, int& l, int& r) {
  // The values are 0..255, so shifting the ints is shifting unsigned bytes.
  if constexpr (N == 2 || N == 3) {
    l = c[0];
    r = c[1];
  } else if constexpr (N == 4) {
    // With c[0] 200 and c[2] 128, l is 100 + 64 = 164.
    l = (c[0] >> 1) + (c[2] >> 1);
    r = (c[1] >> 1) + (c[2] >> 1);
  } else if constexpr (N == 5) {
    l = (c[0] >> 1) + ((c[2] + c[4]) >> 2);
    r = (c[1] >> 1) + ((c[2] + c[4]) >> 2);
  } else if constexpr (N == 6) {
    l = (c[0] >> 1) + ((c[2] + c[4]) >> 2);
    r = (c[1] >> 1) + ((c[2] + c[5]) >> 2);
  } else if constexpr (N == 7 && Planar) {
    // Shifting each eighth-term alone drops more low bits than shifting their sum: 7 and 1 give 0
    // + 0 here, but (7 + 1) >> 3 = 1 in the packed form.
    l = (c[0] >> 1) + (c[2] >> 2) + (c[4] >> 3) + (c[5] >> 3);
    r = (c[1] >> 1) + (c[2] >> 2) + (c[4] >> 3) + (c[6] >> 3);
  } else if constexpr (N == 7) {
    l = (c[0] >> 1) + (c[2] >> 2) + ((c[4] + c[5]) >> 3);
    r = (c[1] >> 1) + (c[2] >> 2) + ((c[4] + c[6]) >> 3);
  } else {
    l = (c[0] >> 1) + (c[2] >> 2) + ((c[4] + c[6]) >> 3);
    r = (c[1] >> 1) + (c[2] >> 2) + ((c[5] + c[7]) >> 3);
  }
}

template <Kind K, int N, bool Planar>
int foldFrame(const AVFrame* frame, uint8_t* out) {
  const int frames = frame->nb_samples;
  uint8_t* const* planes = frame->extended_data;
  for (int s = 0; s < frames; ++s) {
    // Room for the largest count, 8; only the first N slots are filled and read.
    int c[8] = {};
    for (int ch = 0; ch < N; ++ch) {
      // Planar data keeps each channel in its own plane, indexed by sample; packed data
      // interleaves them in plane 0, so sample 10 of channel 2 at N 6 sits at element 62.
      c[ch] = Planar ? load<K>(planes[ch], s) : load<K>(planes[0], size_t(s) * N + ch);
    }
    int l, r;
    if constexpr (K == Kind::U8) {
      fold8<N, Planar>(c, l, r);
      // 8-bit output stays unsigned, one byte per channel, left then right.
      out[2 * s] = static_cast<uint8_t>(l);
      out[2 * s + 1] = static_cast<uint8_t>(r);
    } else {
      fold16<N>(c, l, r);
      int16_t pair[2] = {static_cast<int16_t>(l), static_cast<int16_t>(r)};
      // Left and right as two int16 values, 4 bytes per sample frame, in native byte order.
      std::memcpy(out + 4 * size_t(s), pair, 4);
    }
  }
  // Bytes written: 1024 frames give 2048 bytes for 8-bit data and 4096 otherwise.
  return frames * 2 * (K == Kind::U8 ? 1 : 2);
}

template <int N, bool Planar>
int foldByKind(Kind kind, const AVFrame* frame, uint8_t* out) {
  // Picks the compile-time instantiation for the runtime kind; Unknown writes nothing and reports
  // 0 bytes.
  switch (kind) {
    case Kind::U8: return foldFrame<Kind::U8, N, Planar>(frame, out);
    case Kind::S16: return foldFrame<Kind::S16, N, Planar>(frame, out);
    case Kind::S32: return foldFrame<Kind::S32, N, Planar>(frame, out);
    case Kind::F32: return foldFrame<Kind::F32, N, Planar>(frame, out);
    case Kind::F64: return foldFrame<Kind::F64, N, Planar>(frame, out);
    default: return 0;
  }
}

int channelsOf(const AVFrame* frame) { return frame->ch_layout.nb_channels; }

template <int N>
int processChannels(const AVFrame* frame, uint8_t* out, int* out_bytes) {
  *out_bytes = 0;
  // A frame whose channel count differs from N, or with no samples, leaves *out_bytes at 0; the
  // return is 0 in every case.
  if (!frame || channelsOf(frame) != N || frame->nb_samples <= 0) return 0;
  Kind kind = kindOf(frame->format);
  if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))) {
    *out_bytes = foldByKind<N, true>(kind, frame, out);
  } else {
    *out_bytes = foldByKind<N, false>(kind, frame, out);
  }
  return 0;
}

}  // namespace

// Converts one buffer of a single format into dst, which may be src itself; the return is the
// number of values and *out_bytes the bytes written. 8-bit and 16-bit data are copied unchanged,
// wider formats shrink to int16.
int covert_to_int16(void* dst, const void* src, int nbytes, int* out_bytes, int sample_fmt) {
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  // A negative size is treated as empty.
  if (nbytes < 0) nbytes = 0;
  switch (kindOf(sample_fmt)) {
    case Kind::U8:
      // memmove allows the buffers to overlap, and when they are the same buffer the data is
      // already in place.
      if (d != s) std::memmove(d, s, size_t(nbytes));
      *out_bytes = nbytes;
      return nbytes;
    case Kind::S16:
      if (d != s) std::memmove(d, s, size_t(nbytes));
      *out_bytes = nbytes;
      return nbytes / 2;
    // Output is half the input for 4-byte formats and a quarter for 8-byte ones: 4096 bytes of
    // doubles give 512 values and 1024 bytes.
    case Kind::S32:
      *out_bytes = nbytes / 2;
      return convertBuffer<Kind::S32>(d, s, nbytes);
    case Kind::F32:
      *out_bytes = nbytes / 2;
      return convertBuffer<Kind::F32>(d, s, nbytes);
    case Kind::F64:
      *out_bytes = nbytes / 4;
      return convertBuffer<Kind::F64>(d, s, nbytes);
    default:
      // An unknown format returns 0 and leaves *out_bytes as it was.
      return 0;
  }
}

// One entry per channel count, each fixing N for processChannels; all return 0 and report the size
// through the last argument.
int process_2_channel(const AVFrame* f, uint8_t* out, int* n) { return processChannels<2>(f, out, n); }
int process_3_channel(const AVFrame* f, uint8_t* out, int* n) { return processChannels<3>(f, out, n); }
int process_4_channel(const AVFrame* f, uint8_t* out, int* n) { return processChannels<4>(f, out, n); }
int process_5_channel(const AVFrame* f, uint8_t* out, int* n) { return processChannels<5>(f, out, n); }
int process_6_channel(const AVFrame* f, uint8_t* out, int* n) { return processChannels<6>(f, out, n); }
int process_7_channel(const AVFrame* f, uint8_t* out, int* n) { return processChannels<7>(f, out, n); }
int process_8_channel(const AVFrame* f, uint8_t* out, int* n) { return processChannels<8>(f, out, n); }

// Mono keeps one channel, 2 to 8 channels become stereo, and 8-bit input stays one byte per value:
// 6-channel float with 1024 samples gives 1024 * 2 * 2 = 4096.
int swr_output_bytes(const AVFrame* frame) {
  if (!frame || frame->nb_samples <= 0) return 0;
  int channels = channelsOf(frame);
  Kind kind = kindOf(frame->format);
  if (channels < 1 || channels > 8 || kind == Kind::Unknown) return 0;
  return frame->nb_samples * (channels == 1 ? 1 : 2) * (kind == Kind::U8 ? 1 : 2);
}

// *out_bytes starts at 0, so every early exit reports no output; the return is always 0, and the
// size comes back only through *out_bytes.
int swr_convert1(uint8_t* out, int* out_bytes, const AVFrame* frame) {
  *out_bytes = 0;
  if (!frame || frame->nb_samples <= 0) return 0;
  Kind kind = kindOf(frame->format);
  if (kind == Kind::Unknown) return 0;
  switch (channelsOf(frame)) {
    case 1: {
      // Mono data is all in the first plane whether the format is packed or planar, so plane 0
      // holds every sample.
      int plane_bytes = frame->nb_samples * bytesPerSample(kind);
      covert_to_int16(out, frame->extended_data[0], plane_bytes, out_bytes, frame->format);
      return 0;
    }
    case 2: return process_2_channel(frame, out, out_bytes);
    case 3: return process_3_channel(frame, out, out_bytes);
    case 4: return process_4_channel(frame, out, out_bytes);
    case 5: return process_5_channel(frame, out, out_bytes);
    case 6: return process_6_channel(frame, out, out_bytes);
    case 7: return process_7_channel(frame, out, out_bytes);
    case 8: return process_8_channel(frame, out, out_bytes);
    default: return 0;
  }
}

}  // namespace velk
