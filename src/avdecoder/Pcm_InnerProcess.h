// Conversion of one decoded audio frame (any of FFmpeg's ten sample formats, 1 to 8 channels)
// to interleaved 16-bit PCM: mono stays mono, stereo is interleaved, 3 to 8 channels are folded
// down to stereo with fixed weights. Unsigned 8-bit input is folded in the 8-bit domain and
// handed back as interleaved unsigned 8-bit samples (the decode API widens them).
//
// The frame is only read: every sample is converted on its way into the caller's buffer, so a
// frame whose buffers the decoder or a packet still shares is never changed.
#pragma once

#include <cstdint>

struct AVFrame;

namespace velk {

// Converts `frame` into `out`; stores the bytes written in *out_bytes (0 for a channel count
// outside 1 to 8 or an unknown sample format). The caller makes room for
// swr_output_bytes(frame). Returns 0.
int swr_convert1(uint8_t* out, int* out_bytes, const AVFrame* frame);

// The bytes swr_convert1 writes for `frame`.
int swr_output_bytes(const AVFrame* frame);

// Converts `nbytes` of samples of `sample_fmt` element by element to signed 16-bit, from `src`
// into `dst` (which may equal `src`). Stores the output bytes in *out_bytes and returns the
// element count; 8-bit data is copied unchanged and returns its byte count; an unknown format
// leaves *out_bytes alone and returns 0. Float samples are scaled by 32768, rounded to the
// nearest (ties to even) and saturated; NaN becomes 0.
int covert_to_int16(void* dst, const void* src, int nbytes, int* out_bytes, int sample_fmt);

// One per channel count: convert and fold one frame into stereo.
int process_2_channel(const AVFrame* frame, uint8_t* out, int* out_bytes);
int process_3_channel(const AVFrame* frame, uint8_t* out, int* out_bytes);
int process_4_channel(const AVFrame* frame, uint8_t* out, int* out_bytes);
int process_5_channel(const AVFrame* frame, uint8_t* out, int* out_bytes);
int process_6_channel(const AVFrame* frame, uint8_t* out, int* out_bytes);
int process_7_channel(const AVFrame* frame, uint8_t* out, int* out_bytes);
int process_8_channel(const AVFrame* frame, uint8_t* out, int* out_bytes);

}  // namespace velk
