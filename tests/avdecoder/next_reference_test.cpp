// The next reference picture handed out with each decode call, on the decode-order examples of
// MPEG-2 and MPEG-4 streams with two B pictures, and on streams without B pictures.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include "media_helpers.h"
#include "support/paths.h"

namespace velk {
namespace {

using test::fixturePath;
using test::OpenedMedia;

// What one decode call handed out: the display number of its picture (its place in output
// order), if any, and the luma MD5 of the attached next reference picture, if any.
struct Call {
  std::optional<int> shown;
  std::optional<std::string> future_luma;
};

struct DecodeRun {
  std::vector<Call> calls;
  std::vector<std::string> output_luma;  // by display number
};

DecodeRun decodeCalls(const std::string& file, int max_calls, int threads = 1) {
  DecodeRun run;
  OpenedMedia m(fixturePath(file), 1, -1, -1, -1, threads);
  EXPECT_EQ(m.props.iHasVideo, 1);
  if (m.props.iHasVideo != 1) return run;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  while (int(run.calls.size()) < max_calls && FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = pkt->deblockenabled = 1;
    EXPECT_GE(FFmpeg_Decode_Video(m.handle(), pkt, &picture), 0);
    Call call;
    if (picture.got_yuvframe) {
      call.shown = int(run.output_luma.size());
      run.output_luma.push_back(test::lumaMd5(picture));
    }
    if (picture.got_future) {
      yuv2rgb future = picture;
      future.ybuf = picture.future_ybuf;
      call.future_luma = test::lumaMd5(future);
    }
    run.calls.push_back(call);
  }
  FFmpeg_Free_Packet(pkt);
  return run;
}

// The attached picture of call `i` equals the picture later shown as display number `display`.
void expectAttached(const DecodeRun& run, size_t i, int display) {
  ASSERT_LT(i, run.calls.size());
  ASSERT_LT(size_t(display), run.output_luma.size());
  ASSERT_TRUE(run.calls[i].future_luma.has_value()) << "call " << i;
  EXPECT_EQ(*run.calls[i].future_luma, run.output_luma[display]) << "call " << i;
}

void expectShown(const DecodeRun& run, size_t i, std::optional<int> display) {
  ASSERT_LT(i, run.calls.size());
  EXPECT_EQ(run.calls[i].shown, display) << "call " << i;
}

TEST(NextReferenceTest, Mpeg2DecodeOrderExample) {
  // Decode order I0 P3 B1 B2 P6 B4 B5 P9 ...
  DecodeRun run = decodeCalls("mpeg2.mpg", 12);
  expectShown(run, 0, std::nullopt);
  EXPECT_FALSE(run.calls[0].future_luma);
  expectShown(run, 1, 0);  // P3 completes: I0 goes out with P3 attached
  expectAttached(run, 1, 3);
  expectShown(run, 2, 1);  // B1 and B2 carry P3
  expectAttached(run, 2, 3);
  expectShown(run, 3, 2);
  expectAttached(run, 3, 3);
  expectShown(run, 4, 3);  // P6 completes: P3 goes out with P6 attached
  expectAttached(run, 4, 6);
}

TEST(NextReferenceTest, Mpeg4DecodeOrderExample) {
  DecodeRun run = decodeCalls("mpeg4_mp3.avi", 12);
  expectShown(run, 0, std::nullopt);
  EXPECT_FALSE(run.calls[0].future_luma);
  expectShown(run, 1, 0);  // P3 outputs I0 with nothing attached
  EXPECT_FALSE(run.calls[1].future_luma);
  expectShown(run, 2, 1);  // B1 and B2 carry P3
  expectAttached(run, 2, 3);
  expectShown(run, 3, 2);
  expectAttached(run, 3, 3);
  expectShown(run, 4, 3);  // P6 outputs P3 with nothing attached
  EXPECT_FALSE(run.calls[4].future_luma);
}

TEST(NextReferenceTest, H264FirstPictureOfList1OfTheLatestBSlice) {
  // Decode order I0 P3 B1 B2 P6 B4 B5: each B slice's list 1 starts with the anchor after it,
  // and later calls carry the latest one's whatever they output.
  DecodeRun run = decodeCalls("h264_bf2.mp4", 8);
  EXPECT_FALSE(run.calls[0].future_luma);
  EXPECT_FALSE(run.calls[1].future_luma);
  expectAttached(run, 2, 3);
  expectAttached(run, 3, 3);
  expectAttached(run, 4, 3);
  expectAttached(run, 5, 6);
  expectAttached(run, 6, 6);

  // With a B pyramid, I0 P4 B2 b1 b3 P8: b1 is predicted from the reference B picture B2.
  run = decodeCalls("h264_bpyramid.mp4", 8);
  EXPECT_FALSE(run.calls[1].future_luma);
  expectAttached(run, 2, 4);
  expectAttached(run, 3, 2);
  expectAttached(run, 4, 4);
  expectAttached(run, 5, 4);

  // Under frame threads nothing is attached.
  run = decodeCalls("h264_bf2.mp4", 40, 4);
  for (size_t i = 0; i < run.calls.size(); ++i) EXPECT_FALSE(run.calls[i].future_luma) << i;
}

TEST(NextReferenceTest, StreamsWithoutBPicturesNeverAttach) {
  for (const char* file : {"h263.mkv", "h261.h261", "mpeg4_nob.avi"}) {
    SCOPED_TRACE(file);
    DecodeRun run = decodeCalls(file, 1000);
    ASSERT_GE(run.output_luma.size(), 40u);
    for (size_t i = 0; i < run.calls.size(); ++i) EXPECT_FALSE(run.calls[i].future_luma) << i;
  }
}

TEST(NextReferenceTest, FlushForgetsTheReference) {
  OpenedMedia m(fixturePath("mpeg2.mpg"), 1, -1, -1, -1, 1);
  ASSERT_EQ(m.props.iHasVideo, 1);
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  int calls = 0;
  while (calls < 4 && FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = pkt->deblockenabled = 1;
    FFmpeg_Decode_Video(m.handle(), pkt, &picture);
    ++calls;
  }
  ASSERT_EQ(picture.got_future, 1);  // B2 carries P3
  // Back to the start: the first picture after the flush has no earlier reference to carry.
  ASSERT_GE(FFmpeg_Seek_Decoder(m.handle(), 0), 0);
  FFmpeg_Flush_Buffers(m.handle());
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = pkt->deblockenabled = 1;
    FFmpeg_Decode_Video(m.handle(), pkt, &picture);
    break;
  }
  EXPECT_EQ(picture.got_future, 0);
  EXPECT_EQ(picture.got_yuvframe, 0);
  FFmpeg_Free_Packet(pkt);
}

}  // namespace
}  // namespace velk
