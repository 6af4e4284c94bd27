// Seeking lands in front of the video key frame at or before the target, also in containers that
// have no index of key frames (MPEG-TS, MPEG-PS), and a seek to the start finds the first one.
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

#include "avdecoder/alllib.h"
#include "media_helpers.h"
#include "support/paths.h"

namespace velk::test {
namespace {

struct VideoPacket {
  int64_t pts_ms;
  bool key;
};

// The next video packet after the current position; false at the end of input.
bool nextVideoPacket(const OpenedMedia& m, VideoPacket* out) {
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  bool found = false;
  while (!found && FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    out->pts_ms = getpts_q2d(m.handle(), pkt->av->pts, nullptr, 1);
    out->key = (pkt->av->flags & AV_PKT_FLAG_KEY) != 0;
    found = true;
  }
  FFmpeg_Free_Packet(pkt);
  return found;
}

// The time of the first key frame read from the current position, -1 when none comes. (A
// program stream may first give the end of the picture before it, which a player drops.)
int64_t nextKeyFrame(const OpenedMedia& m) {
  VideoPacket p;
  while (nextVideoPacket(m, &p)) {
    if (p.key) return p.pts_ms;
  }
  return -1;
}

std::vector<int64_t> keyFrameTimes(const OpenedMedia& m) {
  std::vector<int64_t> keys;
  VideoPacket p;
  while (nextVideoPacket(m, &p)) {
    if (p.key) keys.push_back(p.pts_ms);
  }
  return keys;
}

TEST(SeekTest, LandsOnTheKeyFrameAtOrBeforeTheTarget) {
  // Key frames every second (H.264) or every 12 pictures (MPEG-2); the transport streams start
  // later than their first key frame's decode time, and the first one at 10 s.
  for (const char* file : {"h264_at10.ts", "mpeg2_mp2.ts", "mpeg2_mp2.vob", "play_10s.mp4"}) {
    SCOPED_TRACE(file);
    OpenedMedia m(fixturePath(file), 0, -2, -2, -1);
    ASSERT_EQ(m.result, 0);
    ASSERT_EQ(m.props.iHasVideo, 1);
    const std::vector<int64_t> keys = keyFrameTimes(m);
    ASSERT_GE(keys.size(), 4u);

    // The start (0 ms is before any medium's start): the first key frame.
    ASSERT_GE(FFmpeg_Seek_Decoder(m.handle(), 0), 0);
    EXPECT_EQ(nextKeyFrame(m), keys.front());

    // Targets just after, well after and exactly at a key frame, in both directions.
    for (size_t k : {size_t(2), size_t(1), keys.size() - 2, size_t(3)}) {
      for (int64_t after_ms : {int64_t(0), int64_t(1), int64_t(300)}) {
        const int64_t target = keys[k] + after_ms;
        SCOPED_TRACE(target);
        ASSERT_GE(FFmpeg_Seek_Decoder(m.handle(), int(target)), 0);
        EXPECT_EQ(nextKeyFrame(m), keys[k]);
      }
    }
  }
}

}  // namespace
}  // namespace velk::test
