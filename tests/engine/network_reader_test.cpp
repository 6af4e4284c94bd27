// The network reader on its own, over a bare record: its read-ahead byte cap, its sleep after a
// read that had nothing for now, and a stop that interrupts a read waiting on a silent server.
#include "engine/network_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "engine/av_decoder_shared.h"
#include "engine/engine_thread.h"
#include "engine/packet_queue.h"
#include "engine_test_support.h"
#include "platform/core/clock.h"
#include "support/paced_http_server.h"
#include "support/paths.h"

extern "C" {
#include <libavutil/error.h>
}

namespace velk::test {
namespace {

// A record with one video stream (0) and, when asked, one audio stream (1), its queues set up.
struct BareRecord {
  explicit BareRecord(bool audio = false) {
    TVideoProperties& p = shared.iVideoProperties;
    p.iHasVideo = 1;
    p.iVideoStreamNum = 0;
    p.iHasAudio = audio ? 1 : 0;
    p.iAudioStreamNum = audio ? 1 : -1;
    shared.iMaxVideoPacketNum = 150;
    shared.iMaxAudioPacketNum = 150;
    Queue_Packet_Init(&shared.iAudioPktQueue);
    Queue_Packet_Init(&shared.iSubTitlePktQueue);
    Queue_Packet_Init(&shared.iVideoPktQueue);
  }
  ~BareRecord() {
    Queue_Packet_End(&shared.iVideoPktQueue);
    Queue_Packet_End(&shared.iAudioPktQueue);
    Queue_Packet_End(&shared.iSubTitlePktQueue);
  }
  int queuedBytes() const {
    return Queue_Packet_GetSize(&shared.iVideoPktQueue) + Queue_Packet_GetSize(&shared.iAudioPktQueue);
  }
  TAVDecoderShared shared;
};

// Installs a read in place of the demuxer's for the life of a test.
struct ReadHook {
  explicit ReadHook(NetworkReader::ReadFn read) { NetworkReader::setReadForTests(read); }
  ~ReadHook() { NetworkReader::setReadForTests(nullptr); }
};

// Stops the reader however the test ends.
struct Running {
  explicit Running(TAVDecoderShared* shared) : reader(NetworkReader::start(shared)) {}
  ~Running() {
    if (reader) reader->stop();
  }
  std::shared_ptr<NetworkReader> reader;
};

std::atomic<int> g_reads{0};

// A running reader over a bare record whose reads are `read`'s, counted from 0.
struct HookedReader {
  explicit HookedReader(NetworkReader::ReadFn read) : hook((g_reads = 0, read)), running(&record.shared) {}
  ReadHook hook;
  BareRecord record;
  Running running;
};

bool waitFor(const std::function<bool()>& done, int64_t timeout_ms) {
  const int64_t until = monotonic_ms() + timeout_ms;
  while (!done()) {
    if (monotonic_ms() > until) return false;
    sleepUs(2'000);
  }
  return true;
}

// A fast high-rate source: every read gives a video packet of 512 KiB.
constexpr int kBigPacketBytes = 512 * 1024;
int readBigPacket(DecoderHandle*, VelkPacket* pkt) {
  g_reads += 1;
  VelkPacket* made = makePacket(g_reads.load() * 40, true, kBigPacketBytes, 0);
  std::swap(pkt->av, made->av);
  FFmpeg_Free_Packet(made);
  return 0;
}

TEST(NetworkReaderTest, ReadAheadStopsAtItsByteCap) {
  HookedReader hooked(readBigPacket);
  const BareRecord& record = hooked.record;
  const Running& running = hooked.running;
  ASSERT_TRUE(running.reader);
  ASSERT_TRUE(waitFor([&] { return running.reader->full(); }, 10'000)) << record.queuedBytes() << " bytes queued";
  sleepUs(100'000);  // a reader without the cap would go on to the packet limit
  EXPECT_GE(record.queuedBytes(), NetworkReader::kReadAheadBytes);
  EXPECT_LT(record.queuedBytes(), NetworkReader::kReadAheadBytes + kBigPacketBytes);
  EXPECT_LT(Queue_Packet_GetNum(&record.shared.iVideoPktQueue), record.shared.iMaxVideoPacketNum);
}

// A source that has nothing for now, every time.
int readNothingForNow(DecoderHandle*, VelkPacket*) {
  g_reads += 1;
  return AVERROR(EAGAIN);
}

TEST(NetworkReaderTest, ANothingForNowReadSleepsBeforeTheNext) {
  HookedReader hooked(readNothingForNow);
  const BareRecord& record = hooked.record;
  const Running& running = hooked.running;
  ASSERT_TRUE(running.reader);
  sleepUs(300'000);
  running.reader->stop();
  // Sleeping kIdleSleep_us between reads makes about 30; a thread that spins makes thousands.
  EXPECT_GT(g_reads.load(), 0);
  EXPECT_LT(g_reads.load(), 100);
  EXPECT_FALSE(running.reader->atEnd());
  EXPECT_EQ(record.shared.iEof.load(), 0);
}

// A stop alone (no hold before it) interrupts a read that waits on a server gone silent.
TEST(NetworkReaderTest, StopAloneInterruptsAReadThatWaits) {
  const std::string ts = readFile(fixturePath("stream_10s.ts"));
  ASSERT_FALSE(ts.empty());
  PacedShape shape;
  shape.stop_after_bytes = ts.size() / 3;
  shape.seekable = false;
  auto server = std::make_unique<PacedHttpServer>(ts, shape);
  BareRecord record;
  OpenedRecordMedia media(&record.shared.iVideoProperties, server->url("live.ts"), -2, -2, -2);
  ASSERT_EQ(media.result, 0);
  ASSERT_TRUE(record.shared.iVideoProperties.iHasVideo);
  record.shared.iMaxVideoPacketNum = 100'000;  // read until the source goes silent
  record.shared.iMaxAudioPacketNum = 100'000;
  std::shared_ptr<NetworkReader> reader = NetworkReader::start(&record.shared);
  ASSERT_TRUE(reader);
  // Everything sent has been read: the read now waits on the silent connection.
  int64_t read_before = -1;
  ASSERT_TRUE(waitFor(
      [&] {
        const int64_t read = reader->packetsRead();
        const bool settled = server->silent() && read > 0 && read == read_before;
        read_before = read;
        sleepUs(200'000);
        return settled;
      },
      30'000));
  EXPECT_FALSE(reader->atEnd());
  auto stopped = std::async(std::launch::async, [&] { reader->stop(); });
  const bool prompt = stopped.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  EXPECT_TRUE(prompt) << "the stop waited for the read";
  if (!prompt) server.reset();  // closing the connection ends the read
  stopped.get();
  EXPECT_FALSE(reader->atEnd());
}

}  // namespace
}  // namespace velk::test
