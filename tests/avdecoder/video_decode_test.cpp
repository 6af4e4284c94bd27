#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/decoder_handle.h"
#include "media_helpers.h"
#include "support/paths.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk {
namespace {

using test::fixturePath;
using test::OpenedMedia;

// Decodes the chosen video stream packet by packet until `count` pictures came out; returns
// their MD5s and, through pts, the timestamps the packets carried out.
std::vector<std::string> decodePictures(OpenedMedia& m, size_t count, std::vector<int64_t>* pts = nullptr) {
  std::vector<std::string> hashes;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  while (hashes.size() < count && FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = pkt->deblockenabled = 1;
    int r = FFmpeg_Decode_Video(m.handle(), pkt, &picture);
    EXPECT_GE(r, 0);
    if (!picture.got_yuvframe) continue;
    hashes.push_back(test::pictureMd5(picture));
    if (pts) pts->push_back(pkt->av->pts);
  }
  FFmpeg_Free_Packet(pkt);
  return hashes;
}

TEST(VideoDecodeTest, FirstPicturesEqualFfmpegs) {
  for (const char* file : {"sample.mp4", "mpeg4_mp3.avi", "mpeg2.mpg"}) {
    std::vector<std::string> expected = test::framemd5Hashes(fixturePath(file) + ".framemd5");
    ASSERT_EQ(expected.size(), 5u) << file;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << file << ", " << threads << " threads");
      OpenedMedia m(fixturePath(file), 1, -1, -1, -1, threads);
      ASSERT_EQ(m.result, 0);
      ASSERT_EQ(m.props.iHasVideo, 1);
      EXPECT_EQ(decodePictures(m, expected.size()), expected);
    }
  }
}

TEST(VideoDecodeTest, PacketTakesThePicturesTimestamp) {
  // H.264 with B pictures: packets arrive in decode order, pictures leave in display order.
  OpenedMedia m(fixturePath("sample.mp4"), 1, -1, -1, -1, 2);
  ASSERT_EQ(m.result, 0);
  std::vector<int64_t> pts;
  ASSERT_EQ(decodePictures(m, 20, &pts).size(), 20u);
  for (size_t i = 1; i < pts.size(); ++i) EXPECT_LT(pts[i - 1], pts[i]) << i;
  EXPECT_EQ(getpts_q2d(m.handle(), pts[0], nullptr, 1), 0);
  EXPECT_EQ(getpts_q2d(m.handle(), pts[19], nullptr, 1), 760);  // 25 pictures per second
}

TEST(VideoDecodeTest, EmptyPacketIsNotSentAndDecodingGoesOn) {
  OpenedMedia m(fixturePath("sample.mp4"), 1, -1, -1, -1, 1);
  ASSERT_EQ(m.result, 0);
  VelkPacket* empty = FFmpeg_Malloc_Packet();
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  int pictures = 0, video_packets = 0;
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    ++video_packets;
    pkt->decodebframe = pkt->deblockenabled = 1;
    FFmpeg_Decode_Video(m.handle(), pkt, &picture);
    pictures += picture.got_yuvframe;
    if (video_packets == 5) {
      // A packet without data would put the decoder into draining for good.
      EXPECT_EQ(FFmpeg_Decode_Video(m.handle(), empty, &picture), 0);
      pictures += picture.got_yuvframe;
    }
  }
  EXPECT_EQ(video_packets, 75);
  // The decoder holds back the pictures of its reorder delay at the end of input.
  EXPECT_GE(pictures, 70);
  FFmpeg_Free_Packet(pkt);
  FFmpeg_Free_Packet(empty);
}

// The real pictures (not the stand-ins `fill` puts in front of the decoder) of every video packet
// of a file, then those still waiting; `fill` runs before each packet's decode.
std::vector<std::string> realPictures(const std::string& path, const std::function<void(DecoderHandle*)>& fill) {
  OpenedMedia m(path, 1, -1, -1, -1, 1);
  EXPECT_EQ(m.result, 0);
  std::vector<std::string> hashes;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  VelkPacket* empty = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  auto collect = [&] {
    if (picture.got_yuvframe && m.handle()->video_frame->width == int(m.props.iWidth)) {
      hashes.push_back(test::pictureMd5(picture));
    }
  };
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    pkt->decodebframe = pkt->deblockenabled = 1;
    fill(m.handle());
    EXPECT_GE(FFmpeg_Decode_Video(m.handle(), pkt, &picture), 0);
    collect();
  }
  do {
    FFmpeg_Decode_Video(m.handle(), empty, &picture);
    collect();
  } while (picture.got_yuvframe);
  FFmpeg_Free_Packet(pkt);
  FFmpeg_Free_Packet(empty);
  return hashes;
}

// However many pictures wait to be handed out, the decoder takes every packet: a packet refused
// for lack of room was lost with the pictures it held.
TEST(VideoDecodeTest, PicturesWaitingNeverCostAPacket) {
  const std::string path = fixturePath("sample.mp4");
  const std::vector<std::string> expected = realPictures(path, [](DecoderHandle*) {});
  ASSERT_GE(expected.size(), 70u);
  int packets = 0;
  const std::vector<std::string> got = realPictures(path, [&](DecoderHandle* h) {
    if (++packets > 20) return;
    // Keep 8 small stand-in pictures waiting in front of the decoder's own.
    while (h->pending_video.size() < 8) {
      AVFrame* f = av_frame_alloc();
      f->format = AV_PIX_FMT_YUV420P;
      f->width = f->height = 16;
      ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
      h->pending_video.push_back(f);
    }
  });
  EXPECT_EQ(got, expected);
}

TEST(VideoDecodeTest, DecodeErrorRefreshesThePictureRecord) {
  OpenedMedia m(fixturePath("damaged_first.mp4"), 1, -1, -1, -1, 1);
  ASSERT_EQ(m.result, 0);
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  ASSERT_EQ(FFmpeg_Read_Packet(m.handle(), pkt), 0);
  yuv2rgb picture;
  picture.got_yuvframe = 1;
  picture.ybuf = reinterpret_cast<uint8_t*>(&picture);
  EXPECT_LT(FFmpeg_Decode_Video(m.handle(), pkt, &picture), 0);
  EXPECT_EQ(picture.got_yuvframe, 0);
  EXPECT_EQ(picture.ybuf, nullptr);
  EXPECT_EQ(picture.width, 320u);
  FFmpeg_Free_Packet(pkt);
}

TEST(OneVideoTest, FindsTheFirstPicture) {
  struct Case {
    const char* file;
    const char* why;
  };
  const Case cases[] = {
      {"sample.mp4", "plain"},
      {"one_frame.mp4", "the only picture comes out when the decoder is drained"},
      {"damaged_first.mp4", "the first packet fails to decode; the search goes on"},
      {"mpeg4_mp3.avi", "audio packets in between"},
      {"h264_1918x1081.mkv", "odd size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << ": " << c.why);
    OpenedMedia m(fixturePath(c.file), 1, -1, -1, -1, 1);
    ASSERT_EQ(m.result, 0);
    yuv2rgb picture;
    EXPECT_GE(FFmpeg_Decode_OneVideo(m.handle(), &picture), 0);
    EXPECT_EQ(picture.got_yuvframe, 1);
    EXPECT_EQ(int(picture.width), m.props.iWidth);
    EXPECT_EQ(int(picture.height), m.props.iHeight);
    EXPECT_NE(picture.ybuf, nullptr);
  }
  // The same picture as ffmpeg's first one.
  OpenedMedia m(fixturePath("sample.mp4"), 1, -1, -1, -1, 1);
  yuv2rgb picture;
  ASSERT_GE(FFmpeg_Decode_OneVideo(m.handle(), &picture), 0);
  EXPECT_EQ(test::pictureMd5(picture), test::framemd5Hashes(fixturePath("sample.mp4.framemd5"))[0]);
}

TEST(OneVideoTest, NoVideoDecoderGivesAnError) {
  OpenedMedia m(fixturePath("audio.mp3"), 1, -1, -1, -1, 1);
  ASSERT_EQ(m.result, 0);
  yuv2rgb picture;
  picture.got_yuvframe = 1;
  EXPECT_LT(FFmpeg_Decode_OneVideo(m.handle(), &picture), 0);
  EXPECT_EQ(picture.got_yuvframe, 0);
  EXPECT_LT(FFmpeg_Decode_OneVideo(nullptr, &picture), 0);
}

}  // namespace
}  // namespace velk
