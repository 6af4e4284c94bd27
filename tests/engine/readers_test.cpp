// The demux readers on real media: each fills its own queue to its limit while routing the
// other kinds, the end of input, the subtitle read, the stream subtitle cap, failed puts.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/av_decoder_shared.h"
#include "engine/demux_readers.h"
#include "engine/packet_queue.h"
#include "engine_test_support.h"
#include "support/paths.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk {
namespace {

// tracks.mkv: stream 0 H.264 (50 pictures), 1 and 2 AAC, 3 SubRip (cues at 0.5 s and 1.3 s).
class ReadersTest : public ::testing::Test {
 protected:
  void open(const std::string& path, int want_video, int want_audio, int want_subtitle) {
    media_ = std::make_unique<test::OpenedRecordMedia>(&r_.iVideoProperties, path, want_video,
                                                       want_audio, want_subtitle);
    ASSERT_EQ(media_->result, 0);
    Queue_Packet_Init(&r_.iVideoPktQueue);
    Queue_Packet_Init(&r_.iAudioPktQueue);
    Queue_Packet_Init(&r_.iSubTitlePktQueue);
  }
  void TearDown() override {
    Queue_Packet_End(&r_.iVideoPktQueue);
    Queue_Packet_End(&r_.iAudioPktQueue);
    Queue_Packet_End(&r_.iSubTitlePktQueue);
    media_.reset();
  }
  int count(const PacketQueue& q) { return Queue_Packet_GetNum(&q); }

  TAVDecoderShared r_;
  std::unique_ptr<test::OpenedRecordMedia> media_;
};

TEST_F(ReadersTest, EachReaderFillsItsOwnQueueToItsLimit) {
  open(test::fixturePath("tracks.mkv"), -2, -2, -2);
  ASSERT_EQ(r_.iVideoProperties.iAudioStreamNum, 1);
  r_.iMaxAudioPacketNum = 20;
  r_.iMaxVideoPacketNum = 30;

  VelkPacket* a = Read_Audio_Packet(&r_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->av->stream_index, 1);
  FFmpeg_Free_Packet(a);
  EXPECT_EQ(count(r_.iAudioPktQueue), 19);  // filled to 20, one taken
  const int video_met = count(r_.iVideoPktQueue);
  EXPECT_GT(video_met, 0);  // video read on the way was routed, not dropped

  VelkPacket* v = Read_Video_Packet(&r_);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->av->stream_index, 0);
  FFmpeg_Free_Packet(v);
  EXPECT_EQ(count(r_.iVideoPktQueue), 29);
  // The video reader stops on its own queue only: the audio queue grew past its limit.
  EXPECT_GT(count(r_.iAudioPktQueue), 20);
  EXPECT_EQ(r_.iEof.load(), 0);
}

TEST_F(ReadersTest, EndOfInputSetsEofAndQueuedPacketsStillComeOut) {
  open(test::fixturePath("tracks.mkv"), -2, -2, -1);
  r_.iMaxVideoPacketNum = 150;
  r_.iMaxAudioPacketNum = 50;
  std::vector<int64_t> positions;
  bool eof_seen_with_packets = false;
  while (VelkPacket* v = Read_Video_Packet(&r_)) {
    if (r_.iEof && count(r_.iVideoPktQueue) > 0) eof_seen_with_packets = true;
    positions.push_back(v->av->pos);
    FFmpeg_Free_Packet(v);
  }
  EXPECT_EQ(r_.iEof.load(), 1);
  EXPECT_TRUE(eof_seen_with_packets);
  EXPECT_EQ(positions.size(), 50u);  // every picture, in file order
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_LT(positions[i - 1], positions[i]);
  // The audio that was met is all queued, and the audio reader hands it out after the end.
  const int audio = count(r_.iAudioPktQueue);
  EXPECT_GT(audio, 50);
  int taken = 0;
  while (VelkPacket* a = Read_Audio_Packet(&r_)) {
    ++taken;
    FFmpeg_Free_Packet(a);
  }
  EXPECT_EQ(taken, audio);
}

TEST_F(ReadersTest, SubtitleReadReleasesDuePacketsAndStopsAtFullQueues) {
  open(test::fixturePath("tracks.mkv"), -2, -2, -2);
  r_.iMaxVideoPacketNum = 150;
  r_.iMaxAudioPacketNum = 5;
  // The audio queue fills first: the read stops there, before any subtitle.
  EXPECT_EQ(Read_Subtitle_Packets(&r_, 100000), nullptr);
  EXPECT_EQ(count(r_.iAudioPktQueue), 5);
  EXPECT_EQ(count(r_.iSubTitlePktQueue), 0);
  EXPECT_EQ(r_.iEof.load(), 0);

  r_.iMaxAudioPacketNum = 1000;
  // Both cues are read, then the input ends; the first cue (at 523 ms) is not yet due at 0.
  EXPECT_EQ(Read_Subtitle_Packets(&r_, 0), nullptr);
  EXPECT_EQ(r_.iEof.load(), 1);
  EXPECT_EQ(count(r_.iSubTitlePktQueue), 2);
  VelkPacket* cue = Read_Subtitle_Packets(&r_, 1000);
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(cue->av->stream_index, 3);
  EXPECT_EQ(cue->av->pts, 523);
  FFmpeg_Free_Packet(cue);
  EXPECT_EQ(count(r_.iSubTitlePktQueue), 1);
}

TEST_F(ReadersTest, WithoutAudioAndVideoTheSubtitleReadDiscardsThem) {
  open(test::fixturePath("tracks.mkv"), -1, -1, -2);
  r_.iMaxVideoPacketNum = 150;
  r_.iMaxAudioPacketNum = 50;
  EXPECT_EQ(Read_Subtitle_Packets(&r_, 0), nullptr);
  EXPECT_EQ(r_.iEof.load(), 1);
  EXPECT_EQ(count(r_.iSubTitlePktQueue), 2);
  EXPECT_EQ(count(r_.iAudioPktQueue), 0);
  EXPECT_EQ(count(r_.iVideoPktQueue), 0);
}

TEST_F(ReadersTest, NetworkStreamSubtitleQueueKeepsTheNewest256) {
  // A file of 300 subtitle cues, one every 100 ms.
  test::TempDir dir;
  std::string srt;
  for (int i = 0; i < 300; ++i) {
    const int ms = i * 100;
    char line[128];
    std::snprintf(line, sizeof line, "%d\n00:%02d:%02d,%03d --> 00:%02d:%02d,%03d\nc%d\n\n", i + 1,
                  ms / 60000, ms / 1000 % 60, ms % 1000, ms / 60000, ms / 1000 % 60, ms % 1000 + 50, i);
    srt += line;
  }
  ASSERT_TRUE(test::writeFile(dir / "cues.srt", srt));
  test::runCommand("ffmpeg -nostdin -v error -y -i '" + (dir / "cues.srt") + "' -c:s srt '" +
                   (dir / "cues.mkv") + "'");
  for (int live : {0, 1}) {
    SCOPED_TRACE(live);
    open(dir / "cues.mkv", -1, -1, -2);
    r_.livestream = live;
    while (Read_One_Packet(&r_) > 0) {
    }
    EXPECT_EQ(r_.iEof.load(), 1);
    EXPECT_EQ(count(r_.iSubTitlePktQueue), live ? 256 : 300);
    VelkPacket* head = Queue_Packet_Get(&r_.iSubTitlePktQueue);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->av->pts, live ? 4400 : 0);  // the oldest 44 went
    FFmpeg_Free_Packet(head);
    TearDown();
    r_.iEof = 0;
  }
}

TEST_F(ReadersTest, PacketsNoQueueTakesAreFreed) {
  // The subtitle queue is not set up: every subtitle packet's put fails and the reader frees it
  // (LeakSanitizer reports any that is lost).
  open(test::fixturePath("tracks.mkv"), -2, -2, -2);
  Queue_Packet_End(&r_.iSubTitlePktQueue);
  r_.iMaxVideoPacketNum = 150;
  while (VelkPacket* v = Read_Video_Packet(&r_)) FFmpeg_Free_Packet(v);
  EXPECT_EQ(r_.iEof.load(), 1);
  EXPECT_EQ(count(r_.iSubTitlePktQueue), 0);
}

TEST_F(ReadersTest, ReaderOfAQueueNotSetUpReadsNothing) {
  open(test::fixturePath("tracks.mkv"), -2, -2, -2);
  Queue_Packet_End(&r_.iVideoPktQueue);
  r_.iMaxVideoPacketNum = 150;
  EXPECT_EQ(Read_Video_Packet(&r_), nullptr);
  EXPECT_EQ(count(r_.iAudioPktQueue), 0);
  EXPECT_EQ(r_.iEof.load(), 0);
}

}  // namespace
}  // namespace velk
