// The decision rules of the decode API, kept free of FFmpeg state so that they can be checked
// on their own: stream choice, duration and start time, the seek clamp, timestamp conversion,
// the VP8 timestamp repair and the metadata copy.
#pragma once

#include <cstdint>
#include <string_view>

struct AVDictionary;

namespace velk::open_rules {

// FFmpeg's marker for a missing timestamp (AV_NOPTS_VALUE).
constexpr int64_t kNoTimestamp = INT64_MIN;
// Durations above 100 hours are treated as unknown.
constexpr int64_t kMaxDuration_us = 360'000'000'000;
// Start times above one hour (or not above 0) are replaced by 0.
constexpr int64_t kMaxStart_us = 3'600'000'000;

// What an input names: a local path; a URL (a scheme of two or more letters, digits, "+", "-" or
// "." after a first letter, then ":") of a local file ("file"); or a URL of anything else, read
// over the network. Opens of any URL use network protocols only (a "file:" URL is refused), and
// those of network inputs are watched.
enum class AddressKind { LocalPath, FileUrl, Network };
AddressKind addressKind(std::string_view address);
inline bool isNetworkAddress(std::string_view address) { return addressKind(address) == AddressKind::Network; }

// The choice of one stream kind while the streams are visited in index order.
// want: -2 the first stream of the kind, -1 none, else a stream index.
class StreamChoice {
 public:
  explicit StreamChoice(int want) : want_(want) {}
  // One stream of this kind; a stream without a codec id clears the choice made so far.
  void visit(int index, bool has_codec_id, bool pick_last);
  int chosen() const { return chosen_; }

 private:
  int want_;
  int chosen_ = -1;
};

// The duration rule, applied at every video and audio stream: returns the duration in ms (0
// when unknown or out of range) and, for a usable duration, replaces an out-of-range start
// time by 0.
unsigned durationMs(int64_t duration_us, int64_t* start_us);

// The seek target in microseconds for `ms`, clamped to [start + 1, start + duration - 1].
// A missing start counts as 0; without a duration (missing or not above 0) there is no upper
// clamp.
int64_t seekTarget_us(int ms, int64_t start_us, int64_t duration_us);

// ts x num x 1000 / den, truncating; a missing timestamp or a zero denominator gives 0, and a
// result beyond 64 bits saturates.
int64_t timestampToMs(int64_t ts, int num, int den);

// VP8 streams may jump ahead: a timestamp more than 10,000 units ahead of the previous one
// becomes the previous one plus 50.
int64_t vp8Timestamp(int64_t ts, int64_t last);

// Walks a metadata dictionary in order and copies the values of the keys that are exactly
// "language" and "title" (case-sensitive) into fresh FFmpeg allocations, replacing (and
// freeing) what *language / *title held.
void copyLanguageAndTitle(const AVDictionary* metadata, char** language, char** title);

}  // namespace velk::open_rules
