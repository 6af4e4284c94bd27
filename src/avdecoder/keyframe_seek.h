// Seeking so that the first video key frame read afterwards is at or before the target.
//
// Demuxers without an index of key frames (MPEG-TS, MPEG-PS) seek by a binary search over packet
// decode times, so they land on an arbitrary packet; a player that then waits for a key frame
// skips to the one after the target, up to a whole group of pictures late, and a start at the
// medium's start misses its first group. This seek checks where the next key frame is and steps
// back until it is at or before the target (or the medium's start is reached).
#pragma once

#include <cstdint>

struct AVFormatContext;

namespace velk {

// Packets read, at most, while looking for the key frame after a landing.
constexpr int kKeyFrameSearchPackets = 3000;
// Landings tried, at most, before the last one is taken as it is.
constexpr int kKeyFrameSeekAttempts = 8;

// Seeks `format` to target_us (AV_TIME_BASE units). With video_stream >= 0, the demuxer is left
// in front of the first video key frame at or before the target; when the medium's first key
// frame already comes after the target (start_us is the medium's start), in front of that one.
// Returns avformat_seek_file's result of the landing taken.
int seekToKeyFrameAtOrBefore(AVFormatContext* format, int video_stream, int64_t target_us,
                             int64_t start_us);

}  // namespace velk
