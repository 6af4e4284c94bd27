// Synthetic decoded audio frames for the conversion tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace velk::test {

// A frame of `fmt` with `channels` channels and `samples` samples per channel; value(ch, i)
// gives each sample in the format's own scale (0..255 for 8-bit, the integer for 16/32-bit,
// the float for float formats). Free with av_frame_free.
AVFrame* makeAudioFrame(AVSampleFormat fmt, int channels, int samples,
                        const std::function<double(int ch, int i)>& value);

// The interleaved 16-bit samples of a byte buffer.
std::vector<int16_t> asInt16(const std::vector<uint8_t>& bytes, int count_bytes);

}  // namespace velk::test
