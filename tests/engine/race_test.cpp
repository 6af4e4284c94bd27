// Threads putting and taking on the queues, and the three readers racing on one demuxer. Run in
// the ThreadSanitizer build too (label tsan).
#include <atomic>
#include <climits>
#include <map>
#include <thread>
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

// One thread puts 20000 items on each queue while this thread takes them and a watcher reads the
// counts at the same time. Under ThreadSanitizer, any access the queues leave unlocked is reported
// as a race.
TEST(QueueRaceTest, PutterAndTakerKeepOrderAndCounts) {
  constexpr int kPackets = 20000;
  PacketQueue packets;
  TPcmEntryQueue pcm;
  Queue_Packet_Init(&packets);
  Queue_Pcm_Init(&pcm);
  std::atomic<bool> done{false};

  std::thread putter([&] {
    for (int i = 0; i < kPackets; ++i) {
      // A put that does not return 0 is tried again, so every index reaches the queue.
      while (Queue_Packet_Put(&packets, test::makePacket(i, false, 1 + i % 7)) != 0) {
      }
      auto* e = new TPcmEntry{};
      e->pts = i;
      e->size = 8192;
      Queue_Pcm_Put(&pcm, e);
    }
  });
  std::thread watcher([&] {
    // The watcher runs until done is set, which happens only after the putter has joined, so it
    // spans the whole put phase.
    while (!done) {
      EXPECT_GE(Queue_Packet_GetNum(&packets), 0);
      EXPECT_GE(Queue_Pcm_GetSize(&pcm), 0);
      std::this_thread::yield();
    }
  });
  int next_packet = 0;
  int next_pcm = 0;
  bool in_order = true;
  // Both queues are polled without blocking until kPackets of each have come out. Each item
  // carries its index as its time, so order holds only if every item arrives in put order.
  while (next_packet < kPackets || next_pcm < kPackets) {
    if (VelkPacket* p = Queue_Packet_Get(&packets)) {
      in_order &= test::packetTs(p) == next_packet++;
      FFmpeg_Free_Packet(p);
    }
    if (TPcmEntry* e = Queue_Pcm_Get(&pcm)) {
      in_order &= e->pts == next_pcm++;
      delete e;
    }
  }
  putter.join();
  done = true;
  watcher.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(Queue_Packet_GetNum(&packets), 0);
  EXPECT_EQ(Queue_Packet_GetSize(&packets), 0);
  EXPECT_EQ(Queue_Pcm_GetNum(&pcm), 0);
  Queue_Packet_End(&packets);
  Queue_Pcm_End(&pcm);
}

// The packets of each stream in demuxer order, read straight through.
std::map<int, std::vector<int64_t>> referenceOrder(const std::string& path) {
  // The file is read straight through with one reader, and each packet's byte position is kept
  // under its stream index. The racing readers must give each stream this same sequence.
  TVideoProperties props;
  test::OpenedRecordMedia media(&props, path, -2, -2, -2);
  std::map<int, std::vector<int64_t>> order;
  // One packet is reused for every read and freed once at the end.
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  while (FFmpeg_Read_Packet(props.AVDecoderHnd, pkt) >= 0) order[pkt->av->stream_index].push_back(pkt->av->pos);
  FFmpeg_Free_Packet(pkt);
  return order;
}

TEST(ReaderRaceTest, RacingReadersQueueEveryStreamInDemuxerOrder) {
  const std::string path = test::fixturePath("tracks.mkv");
  const auto reference = referenceOrder(path);
  ASSERT_EQ(reference.at(0).size(), 50u);

  // Several rounds are run because the way the threads interleave differs from one run to the
  // next.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TAVDecoderShared r;
    test::OpenedRecordMedia media(&r.iVideoProperties, path, -2, -2, -2);
    ASSERT_EQ(media.result, 0);
    Queue_Packet_Init(&r.iVideoPktQueue);
    Queue_Packet_Init(&r.iAudioPktQueue);
    Queue_Packet_Init(&r.iSubTitlePktQueue);
    // Limits of 3 keep the queues nearly full, so readers often stop on a full queue and pass
    // packets met for other streams to those streams' queues.
    r.iMaxVideoPacketNum = 3;
    r.iMaxAudioPacketNum = 3;

    // Each consumer takes what its reader returns until the input ended and its queue is empty.
    auto consume = [&r](auto read, PacketQueue* own, std::vector<int64_t>* seen) {
      for (;;) {
        if (VelkPacket* p = read()) {
          seen->push_back(p->av->pos);
          FFmpeg_Free_Packet(p);
        } else if (r.iEof && Queue_Packet_GetNum(own) == 0) {
          return;
        } else {
          std::this_thread::yield();
        }
      }
    };
    std::vector<int64_t> video, audio, subtitles;
    std::thread video_thread(consume, [&] { return Read_Video_Packet(&r); }, &r.iVideoPktQueue, &video);
    std::thread audio_thread(consume, [&] { return Read_Audio_Packet(&r); }, &r.iAudioPktQueue, &audio);
    // The subtitle consumer runs on this thread, and a time this large makes every queued cue due
    // at once.
    consume([&] { return Read_Subtitle_Packets(&r, INT_MAX - 1000); }, &r.iSubTitlePktQueue, &subtitles);
    video_thread.join();
    audio_thread.join();

    // Stream 2, the second AAC track, is not compared; the audio reader hands out stream 1 only.
    EXPECT_EQ(video, reference.at(0));
    EXPECT_EQ(audio, reference.at(1));
    EXPECT_EQ(subtitles, reference.at(3));
  }
}

}  // namespace
}  // namespace velk
