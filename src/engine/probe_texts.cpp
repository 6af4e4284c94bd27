/*
 * Builds the audio, data-rate and video description strings the media probe stores, with null
 * codec names printed as empty text.
 */
#include "engine/probe_texts.h"

#include "platform/core/strformat.h"

namespace velk {

namespace {

const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

std::string probeAudioInfo(const char* codec_name, unsigned sample_rate, unsigned channels) {
  std::string format = strformat("%d Hz %d Ch", static_cast<int>(sample_rate), static_cast<int>(channels));
  return strformat("%s %s", orEmpty(codec_name), format.c_str());
}

std::string probeDataRate(int total_bitrate, unsigned duration_ms, int file_size) {
  // Example: a bit rate of 1500000 gives "1500 Kbps".
  if (total_bitrate > 0) return strformat("%d Kbps", total_bitrate / 1000);
  const unsigned seconds = duration_ms / 1000;
  // Example: 7680000 bytes over 60 s gives 7680000 / 60 / 128 = "1000 Kbps". Under one second the
  // text is empty.
  if (seconds >= 1) return strformat("%d Kbps", file_size / static_cast<int>(seconds) / 128);
  return {};
}

std::string probeVideoInfo(const char* codec_name, int has_video, int fps, const std::string& rate) {
  std::string fps_text = has_video ? strformat("%d fps", fps) : std::string();
  // The separating spaces are fixed, so an empty fps or rate text leaves extra spaces.
  return strformat("%s %s %s", orEmpty(codec_name), fps_text.c_str(), rate.c_str());
}

}  // namespace velk
