// The description texts the media probe writes into a media record.
#pragma once

#include <string>

namespace velk {

// "<codec> <rate> Hz <channels> Ch"; a missing codec name is empty text.
std::string probeAudioInfo(const char* codec_name, unsigned sample_rate, unsigned channels);
// The data rate: "<bit rate / 1000> Kbps" when the container reports a bit rate; otherwise, for a
// duration of at least one second, "<file size / whole seconds / 128> Kbps"; else empty.
std::string probeDataRate(int total_bitrate, unsigned duration_ms, int file_size);
// "<codec> <fps text> <data rate>", the fps text being "<fps> fps" with video, else empty.
std::string probeVideoInfo(const char* codec_name, int has_video, int fps, const std::string& rate);

}  // namespace velk
