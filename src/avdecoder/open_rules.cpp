/*
 * Implements the decode API's FFmpeg-free decision rules: address classification by URL scheme,
 * stream choice, duration and seek clamping, timestamp scaling with 128-bit intermediates
 * saturated back to 64 bits, the VP8 jump repair, and copying language and title metadata into
 * av_malloc buffers. Only StreamChoice keeps state across calls, one visit per stream in index
 * order.
 */
#include "avdecoder/open_rules.h"

#include <cctype>
#include <cstring>
#include <string>
#include <limits>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace velk::open_rules {

namespace {

// A want value that matches no stream index (indexes are >= 0, -1 and -2 have meanings).
constexpr int kWantNothing = -3;

// Clamps a 128-bit intermediate into int64 range so sums and products of 64-bit values cannot
// wrap.
int64_t saturate(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// An FFmpeg allocation holding a copy of `value`, with 16 bytes to spare.
char* copyValue(const char* value) {
  size_t len = std::strlen(value);
  char* copy = static_cast<char*>(av_malloc(len + 16));
  // On allocation failure null is returned and stored in the slot, after the old value was freed.
  if (copy) std::memcpy(copy, value, len + 1);
  return copy;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

AddressKind addressKind(std::string_view address) {
  if (address.empty() || !isAsciiLetter(address[0])) return AddressKind::LocalPath;
  size_t end = 1;
  while (end < address.size() && (isAsciiLetter(address[end]) || (address[end] >= '0' && address[end] <= '9') ||
                                  address[end] == '+' || address[end] == '-' || address[end] == '.'))
    ++end;
  if (end >= address.size() || address[end] != ':' || end < 2) return AddressKind::LocalPath;
  std::string scheme(address.substr(0, end));
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "file" ? AddressKind::FileUrl : AddressKind::Network;
}

void StreamChoice::visit(int index, bool has_codec_id, bool pick_last) {
  bool take = false;
  if (want_ == -2) {
    take = true;
    // After the first take want_ matches no index, so later streams of the kind are not taken.
    want_ = kWantNothing;  // only the first stream of the kind is taken this way
  } else if (want_ == index) {
    take = true;
  }
  // pick_last takes every stream, so the last one visited wins regardless of want.
  if (pick_last) take = true;
  if (take) chosen_ = index;
  // Runs after the take, so a stream without a codec id clears even a choice it just made; a later
  // stream can choose again.
  if (!has_codec_id) chosen_ = -1;
}

unsigned durationMs(int64_t duration_us, int64_t* start_us) {
  if (duration_us > 0 && duration_us <= kMaxDuration_us) {
    // The start is only normalized when the duration is usable; otherwise *start_us is left as it
    // was.
    if (!(*start_us > 0 && *start_us <= kMaxStart_us)) *start_us = 0;
    return static_cast<unsigned>(duration_us / 1000);
  }
  return 0;
}

int64_t seekTarget_us(int ms, int64_t start_us, int64_t duration_us) {
  int64_t target = static_cast<int64_t>(ms) * 1000;
  int64_t start = start_us == kNoTimestamp ? 0 : start_us;
  // For example ms 0 and start 0 give target 1; with a 5 s duration, 10000 ms clamps to 4,999,999.
  if (target <= start) target = saturate(static_cast<__int128>(start) + 1);
  if (duration_us != kNoTimestamp && duration_us > 0) {
    int64_t end = saturate(static_cast<__int128>(start) + duration_us);
    if (target >= end) target = end - 1;
  }
  return target;
}

int64_t timestampToMs(int64_t ts, int num, int den) {
  if (ts == kNoTimestamp || den == 0) return 0;
  // Division truncates toward zero, so negative results round up; for example ts 3, num 1, den 2
  // gives 1500.
  __int128 product = static_cast<__int128>(ts) * num * 1000;
  return saturate(product / den);
}

int64_t vp8Timestamp(int64_t ts, int64_t last) {
  // The difference is taken in 128 bits so extreme values cannot overflow; last 1000 and ts 20000
  // give 1050.
  if (static_cast<__int128>(ts) - last > 10000) return last + 50;
  return ts;
}

void copyLanguageAndTitle(const AVDictionary* metadata, char** language, char** title) {
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so all are visited; a repeated
  // key leaves its last value.
  while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    char** slot = nullptr;
    if (std::strcmp(entry->key, "language") == 0) {
      slot = language;
    } else if (std::strcmp(entry->key, "title") == 0) {
      slot = title;
    }
    if (!slot) continue;
    av_free(*slot);
    *slot = copyValue(entry->value);
  }
}

}  // namespace velk::open_rules
