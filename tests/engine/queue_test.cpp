// The packet and PCM queues, the key-frame search, the late-packet dump and the subtitle release.
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/decoder_handle.h"
#include "engine/av_decoder_shared.h"
#include "engine/packet_queue.h"
#include "engine/queue_helpers.h"
#include "engine_test_support.h"

namespace velk {
namespace {

using test::makePacket;
using test::packetTs;

TEST(PacketQueueTest, CountsBytesAndKeepsOrder) {
  PacketQueue q;
  Queue_Packet_Init(&q);
  EXPECT_EQ(Queue_Packet_Get(&q), nullptr);
  EXPECT_EQ(Queue_Packet_GetNum(&q), 0);
  EXPECT_EQ(Queue_Packet_GetSize(&q), 0);

  ASSERT_EQ(Queue_Packet_Put(&q, makePacket(1, true, 100)), 0);
  ASSERT_EQ(Queue_Packet_Put(&q, makePacket(2, false, 250)), 0);
  EXPECT_EQ(Queue_Packet_GetNum(&q), 2);
  EXPECT_EQ(Queue_Packet_GetSize(&q), 350);

  VelkPacket* first = Queue_Packet_Get(&q);
  EXPECT_EQ(packetTs(first), 1);
  FFmpeg_Free_Packet(first);
  EXPECT_EQ(Queue_Packet_GetNum(&q), 1);
  EXPECT_EQ(Queue_Packet_GetSize(&q), 250);

  // A flush frees what is queued; the queue stays usable.
  Queue_Packet_Flush(&q);
  EXPECT_EQ(Queue_Packet_GetNum(&q), 0);
  EXPECT_EQ(Queue_Packet_GetSize(&q), 0);
  ASSERT_EQ(Queue_Packet_Put(&q, makePacket(3, false, 10)), 0);
  // Setting up again empties the queue (the packet left in it is freed, not lost).
  Queue_Packet_Init(&q);
  EXPECT_EQ(Queue_Packet_GetNum(&q), 0);
  Queue_Packet_End(&q);
}

TEST(PacketQueueTest, QueueNotSetUpDoesNothing) {
  PacketQueue never;
  PacketQueue ended;
  Queue_Packet_Init(&ended);
  ASSERT_EQ(Queue_Packet_Put(&ended, makePacket(1, true, 40)), 0);
  Queue_Packet_End(&ended);  // frees the queued packet

  for (PacketQueue* q : {&never, &ended}) {
    VelkPacket* pkt = makePacket(5, true, 40);
    EXPECT_EQ(Queue_Packet_Put(q, pkt), -1);
    FFmpeg_Free_Packet(pkt);  // not queued: still the caller's
    EXPECT_EQ(Queue_Packet_GetNum(q), 0);
    EXPECT_EQ(Queue_Packet_GetSize(q), 0);
    EXPECT_EQ(Queue_Packet_Get(q), nullptr);
    Queue_Packet_Flush(q);
  }
  TPcmEntryQueue pcm;
  TPcmEntry entry{};
  EXPECT_EQ(Queue_Pcm_Put(&pcm, &entry), -1);
  EXPECT_EQ(Queue_Pcm_GetNum(&pcm), 0);
  EXPECT_EQ(Queue_Pcm_Get(&pcm), nullptr);
}

TEST(PacketQueueTest, BoundedPutDropsTheOldest) {
  PacketQueue q;
  Queue_Packet_Init(&q);
  for (int i = 0; i < 258; ++i) ASSERT_EQ(Queue_Packet_PutBounded(&q, makePacket(i, false, 2), 256), 0);
  EXPECT_EQ(Queue_Packet_GetNum(&q), 256);
  EXPECT_EQ(Queue_Packet_GetSize(&q), 512);
  VelkPacket* head = Queue_Packet_Get(&q);
  EXPECT_EQ(packetTs(head), 2);
  FFmpeg_Free_Packet(head);
  Queue_Packet_End(&q);
}

TEST(PcmQueueTest, CountsBytesAndFreesOnlyTheRecords) {
  std::vector<uint8_t> ring(64, 7);
  TPcmEntryQueue q;
  Queue_Pcm_Init(&q);
  EXPECT_EQ(Queue_Pcm_Get(&q), nullptr);
  for (int size : {8192, 11808}) {
    auto* e = new TPcmEntry{};
    e->size = size;
    e->pts = size;
    e->data = ring.data();
    ASSERT_EQ(Queue_Pcm_Put(&q, e), 0);
  }
  EXPECT_EQ(Queue_Pcm_GetNum(&q), 2);
  EXPECT_EQ(Queue_Pcm_GetSize(&q), 20000);
  TPcmEntry* first = Queue_Pcm_Get(&q);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pts, 8192);
  delete first;
  EXPECT_EQ(Queue_Pcm_GetNum(&q), 1);
  EXPECT_EQ(Queue_Pcm_GetSize(&q), 11808);
  Queue_Pcm_End(&q);  // frees the record; the ring's bytes are untouched
  EXPECT_EQ(Queue_Pcm_GetNum(&q), 0);
  EXPECT_EQ(ring[0], 7);
}

// A record whose video and subtitle streams count in milliseconds (time base 1/1000).
class VideoHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_.video_stream = 0;
    handle_.subtitle_stream = 2;
    handle_.video_time_base = AVRational{1, 1000};
    handle_.subtitle_time_base = AVRational{1, 1000};
    shared_.iVideoProperties.AVDecoderHnd = &handle_;
    Queue_Packet_Init(&shared_.iVideoPktQueue);
    Queue_Packet_Init(&shared_.iSubTitlePktQueue);
  }
  void TearDown() override {
    shared_.reset();  // frees what the queues still hold; the handle is the test's own
  }
  void queueVideo(std::initializer_list<std::pair<int64_t, bool>> packets) {
    for (auto [ts, key] : packets) ASSERT_EQ(Queue_Packet_Put(&shared_.iVideoPktQueue, makePacket(ts, key)), 0);
  }
  std::vector<int64_t> videoTimes() {
    std::vector<int64_t> times;
    while (VelkPacket* p = Queue_Packet_Get(&shared_.iVideoPktQueue)) {
      times.push_back(packetTs(p));
      FFmpeg_Free_Packet(p);
    }
    return times;
  }

  DecoderHandle handle_;
  TAVDecoderShared shared_;
};

TEST_F(VideoHelperTest, SearchKeyFindsTheFirstKeyBehindTheHead) {
  shared_.nearkeyts = 1234;
  EXPECT_EQ(Queue_VideoPacket_And_SearchKey(&shared_), nullptr);  // empty
  EXPECT_EQ(shared_.nearkeyts, 1234);

  // The only key frame is the head: it is returned and nearkeyts stays.
  queueVideo({{0, true}, {40, false}, {80, false}});
  VelkPacket* head = Queue_VideoPacket_And_SearchKey(&shared_);
  EXPECT_EQ(packetTs(head), 0);
  FFmpeg_Free_Packet(head);
  EXPECT_EQ(shared_.nearkeyts, 1234);
  EXPECT_EQ(Queue_Packet_GetNum(&shared_.iVideoPktQueue), 2);
  videoTimes();

  // The first of two queued key frames behind the head.
  queueVideo({{120, false}, {160, false}, {200, true}, {240, false}, {280, true}});
  head = Queue_VideoPacket_And_SearchKey(&shared_);
  EXPECT_EQ(packetTs(head), 120);
  FFmpeg_Free_Packet(head);
  EXPECT_EQ(shared_.nearkeyts, 200);
}

TEST_F(VideoHelperTest, DumpFreesOnlyPacketsBeforeTheKeyFrame) {
  shared_.nearkeyts = 4000;
  Dump_latency_packet(&shared_);  // empty queue
  queueVideo({{3920, false}, {3960, false}, {4000, true}, {4040, false}});
  EXPECT_EQ(Dump_latency_packet(&shared_), 0);
  EXPECT_EQ(videoTimes(), (std::vector<int64_t>{4000, 4040}));

  // Nothing earlier than nearkeyts: nothing goes.
  shared_.nearkeyts = 3920;
  queueVideo({{3920, false}, {3960, true}});
  Dump_latency_packet(&shared_);
  EXPECT_EQ(videoTimes(), (std::vector<int64_t>{3920, 3960}));
}

TEST_F(VideoHelperTest, SubtitleIsReleasedUpTo200msAhead) {
  EXPECT_EQ(Queue_SubPacket(&shared_.iSubTitlePktQueue, 0, &handle_), nullptr);
  ASSERT_EQ(Queue_Packet_Put(&shared_.iSubTitlePktQueue, makePacket(10150, true, 8, 2)), 0);
  EXPECT_EQ(Queue_SubPacket(&shared_.iSubTitlePktQueue, 9949, &handle_), nullptr);
  EXPECT_EQ(Queue_Packet_GetNum(&shared_.iSubTitlePktQueue), 1);
  VelkPacket* due = Queue_SubPacket(&shared_.iSubTitlePktQueue, 9950, &handle_);
  EXPECT_EQ(packetTs(due), 10150);
  FFmpeg_Free_Packet(due);
  EXPECT_EQ(Queue_Packet_GetNum(&shared_.iSubTitlePktQueue), 0);
}

}  // namespace
}  // namespace velk
