// The per-packet switches on real streams: B pictures left out where the decoder can do so,
// H.264 deblocking left out, and neither where the family or the threading rules it out.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/decoder_handle.h"
#include "media_helpers.h"
#include "support/paths.h"

namespace velk {
namespace {

using test::fixturePath;
using test::OpenedMedia;

// Every picture of the file's video, in output order, decoded with the given switches on every
// packet; the decoder is drained at the end so that no picture is left inside it.
std::vector<std::string> decodeAll(const std::string& file, int threads, int decodebframe,
                                   int deblockenabled) {
  OpenedMedia m(fixturePath(file), 1, -1, -1, -1, threads);
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.props.iHasVideo, 1);
  std::vector<std::string> hashes;
  if (m.props.iHasVideo != 1) return hashes;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = decodebframe;
    pkt->deblockenabled = deblockenabled;
    EXPECT_GE(FFmpeg_Decode_Video(m.handle(), pkt, &picture), 0);
    if (picture.got_yuvframe) hashes.push_back(test::pictureMd5(picture));
  }
  FFmpeg_Free_Packet(pkt);
  // Whatever the decoder still holds (reordering, frame threads).
  DecoderHandle* h = m.handle();
  avcodec_send_packet(h->video_ctx, nullptr);
  while (avcodec_receive_frame(h->video_ctx, h->video_frame) == 0) {
    yuv2rgb rest;
    rest.pix_fmt = h->video_frame->format;
    rest.ybuf = h->video_frame->data[0];
    rest.ubuf = h->video_frame->data[1];
    rest.vbuf = h->video_frame->data[2];
    rest.ylinesize = h->video_frame->linesize[0];
    rest.width = unsigned(h->video_ctx->width);
    rest.height = unsigned(h->video_ctx->height);
    hashes.push_back(test::pictureMd5(rest));
  }
  return hashes;
}

// How many pictures of the file ffprobe reports with the given type letter.
int picturesOfType(const std::string& file, char type) {
  std::string out = test::runCommand("ffprobe -v error -select_streams v:0 -show_frames "
                                     "-show_entries frame=pict_type -of csv=p=0 '" +
                                     fixturePath(file) + "'");
  int n = 0;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (end > start && out[start] == type) ++n;
    start = end + 1;
  }
  return n;
}

bool isSubset(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::multiset<std::string> rest(whole.begin(), whole.end());
  for (const std::string& h : part) {
    auto it = rest.find(h);
    if (it == rest.end()) return false;
    rest.erase(it);
  }
  return true;
}

TEST(DecodeSwitchesTest, BPicturesLeftOutAtOneThreadKeptUnderFrameThreads) {
  struct Case {
    const char* file;
    int threads;
    bool drops;  // B pictures leave out at this thread count
  };
  for (const Case& c : {Case{"h264_bf2.mp4", 1, true}, Case{"h264_bf2.mp4", 8, false},
                        Case{"mpeg4_mp3.avi", 1, true}, Case{"mpeg4_mp3.avi", 8, false}}) {
    SCOPED_TRACE(testing::Message() << c.file << ", " << c.threads << " threads");
    std::vector<std::string> all = decodeAll(c.file, c.threads, 1, 1);
    std::vector<std::string> without_b = decodeAll(c.file, c.threads, 0, 1);
    const int total = picturesOfType(c.file, 'I') + picturesOfType(c.file, 'P') +
                      picturesOfType(c.file, 'B');
    ASSERT_EQ(int(all.size()), total);
    if (c.drops) {
      // Every B picture of these streams is a non-reference one: only I and P pictures remain,
      // and they decode exactly as in the full decode.
      EXPECT_EQ(int(without_b.size()), total - picturesOfType(c.file, 'B'));
      EXPECT_TRUE(isSubset(without_b, all));
    } else {
      EXPECT_EQ(without_b, all);
    }
  }
}

TEST(DecodeSwitchesTest, H264ReferenceBPicturesAreKept) {
  const char* file = "h264_bpyramid.mp4";
  std::vector<std::string> all = decodeAll(file, 1, 1, 1);
  std::vector<std::string> without_b = decodeAll(file, 1, 0, 1);
  const int anchors = picturesOfType(file, 'I') + picturesOfType(file, 'P');
  ASSERT_GT(picturesOfType(file, 'B'), 0);
  // The middle B picture of each group is a reference: it stays, the others go.
  EXPECT_GT(int(without_b.size()), anchors);
  EXPECT_LT(without_b.size(), all.size());
  EXPECT_TRUE(isSubset(without_b, all));
}

TEST(DecodeSwitchesTest, Mpeg2IsUnaffected) {
  EXPECT_EQ(decodeAll("mpeg2.mpg", 1, 0, 0), decodeAll("mpeg2.mpg", 1, 1, 1));
}

TEST(DecodeSwitchesTest, H264DeblockingOffChangesPicturesOnMatchesFfmpeg) {
  std::vector<std::string> expected = test::framemd5Hashes(fixturePath("h264_bf2.mp4") + ".framemd5");
  ASSERT_EQ(expected.size(), 50u);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    EXPECT_EQ(decodeAll("h264_bf2.mp4", threads, 1, 1), expected);
    std::vector<std::string> unfiltered = decodeAll("h264_bf2.mp4", threads, 1, 0);
    ASSERT_EQ(unfiltered.size(), expected.size());
    // Without the filter no picture comes out as ffmpeg's filtered one.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(unfiltered[i], expected[i]) << i;
  }
}

TEST(DecodeSwitchesTest, SwitchesActOnTheirOwnPacketOnly) {
  // Deblocking off for the first ten packets only, then on: the decoder must not keep the
  // setting, so once a key frame has replaced every unfiltered reference, pictures match again.
  std::vector<std::string> expected = test::framemd5Hashes(fixturePath("h264_bf2.mp4") + ".framemd5");
  OpenedMedia m(fixturePath("h264_bf2.mp4"), 1, -1, -1, -1, 1);
  ASSERT_EQ(m.result, 0);
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  std::vector<std::string> hashes;
  int packets = 0;
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = 1;
    pkt->deblockenabled = ++packets > 10;
    FFmpeg_Decode_Video(m.handle(), pkt, &picture);
    if (picture.got_yuvframe) hashes.push_back(test::pictureMd5(picture));
  }
  FFmpeg_Free_Packet(pkt);
  ASSERT_GE(hashes.size(), 40u);
  EXPECT_NE(hashes[0], expected[0]);
  // The second key frame is picture 25; from there on nothing refers to an unfiltered picture.
  for (size_t i = 25; i < hashes.size(); ++i) EXPECT_EQ(hashes[i], expected[i]) << i;
}

}  // namespace
}  // namespace velk
