// The audio decode pass over real decoders: chunk times, speed change, the return to speed 1,
// and decoded audio larger than the ring's room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_test_support.h"
#include "engine/audio_decode.h"
#include "engine/audio_speed.h"
#include "engine/packet_queue.h"
#include "support/paths.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace velk::test {
namespace {

// Runs passes, taking the chunks as the output would, until `done` says so or the medium is
// exhausted. Returns the number of passes run.
int runPasses(AudioRecord& r, AudioSpeedChanger* speed, std::vector<int16_t>* pcm,
              std::vector<TakenChunk>* chunks, const std::function<bool()>& done = [] { return false; }) {
  int passes = 0;
  for (; passes < 100'000 && !done(); ++passes) {
    const int queued = Audio_Decode_Pass(r.sh, speed);
    takeChunks(r.sh, pcm, chunks);
    if (queued == 0 && r.sh->iEof && !r.sh->iAudioPkt && Queue_Packet_GetNum(&r.sh->iAudioPktQueue) == 0) break;
  }
  return passes;
}

TEST(AudioDecodeTest, EachPassQueuesOneChunkStampedWithItsLastFrame) {
  TempDir dir;
  // 44,100 Hz stereo WAV: packets of 1,024 frames (4,096 bytes), as AAC frames are.
  ASSERT_TRUE(writeToneWav(dir / "tone.wav", 44'100, 2, 1.0, 440, 0.5));
  AudioRecord r(dir / "tone.wav");
  ASSERT_EQ(r.media->result, 0);
  const uint8_t* base = r.sh->iPcmBufBase;

  ASSERT_EQ(Audio_Decode_Pass(r.sh, nullptr), 1);
  TPcmEntry* first = Queue_Pcm_Get(&r.sh->iPcmQueue);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size, 8'192);
  EXPECT_EQ(first->pts, 23);  // the second frame starts at 1,024 / 44,100 s
  EXPECT_EQ(first->data, base);
  EXPECT_EQ(r.sh->iPcmDecodePos, 8'192u);
  EXPECT_NE(r.sh->iAudioPkt, nullptr);  // the second packet is not known to be used up yet
  delete first;

  ASSERT_EQ(Audio_Decode_Pass(r.sh, nullptr), 1);
  TPcmEntry* second = Queue_Pcm_Get(&r.sh->iPcmQueue);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pts, 69);  // the fourth frame: 3,072 / 44,100 s
  EXPECT_EQ(second->data, base + 8'192);
  delete second;
}

TEST(AudioDecodeTest, PassWaitsForRoomAndWrapsAtTheWrapPoint) {
  TempDir dir;
  ASSERT_TRUE(writeToneWav(dir / "tone.wav", 44'100, 2, 1.0, 440, 0.5));
  AudioRecord r(dir / "tone.wav");
  r.sh->iPcmDecodePos = 409'700;
  r.sh->iPcmRenderPos = 200'000;
  EXPECT_EQ(Audio_Decode_Pass(r.sh, nullptr), 0);
  EXPECT_EQ(r.sh->iPcmDecodePos, 0u);
  EXPECT_EQ(r.sh->iAudioPkt, nullptr);  // waited without taking a packet
  r.sh->iPcmRenderPos = 350'000;
  EXPECT_EQ(Audio_Decode_Pass(r.sh, nullptr), 1);
  EXPECT_EQ(r.sh->iPcmDecodePos, 8'192u);
}

class AudioSpeedTest : public testing::TestWithParam<float> {};

// A 10 s tone comes out lasting 10 s / speed at the same pitch; chunk times stay media times.
TEST_P(AudioSpeedTest, ToneLastsDurationOverSpeedAtTheSamePitch) {
  const float speed = GetParam();
  TempDir dir;
  ASSERT_TRUE(writeToneWav(dir / "tone.wav", 44'100, 2, 10.0, 440, 0.5));
  AudioRecord r(dir / "tone.wav");
  ASSERT_EQ(r.media->result, 0);
  AudioSpeedChanger changer;
  ASSERT_TRUE(changer.open(44'100, 2));
  r.sh->fspeed = speed;

  std::vector<int16_t> pcm;
  std::vector<TakenChunk> chunks;
  runPasses(r, &changer, &pcm, &chunks);

  const double seconds = double(pcm.size()) / 2 / 44'100;
  EXPECT_NEAR(seconds, 10.0 / speed, 0.02 * 10.0 / speed);
  const size_t middle = pcm.size() / 4;  // frames: half of the output
  EXPECT_NEAR(dominantFrequency(pcm, 2, 44'100, middle, 200, 1'000), 440, 0.02 * 440);
  ASSERT_FALSE(chunks.empty());
  EXPECT_NEAR(double(chunks.back().pts), 10'000, 150);
  for (const TakenChunk& c : chunks) EXPECT_LE(c.offset + unsigned(c.size), kPcmRingCapacityBytes);
}

INSTANTIATE_TEST_SUITE_P(Speeds, AudioSpeedTest, testing::Values(2.0f, 0.5f),
                         [](const auto& info) { return info.param == 2.0f ? "Double" : "Half"; });

// After a run at speed 2 and a stretch at speed 1, what sonic kept from the first run must not
// come out when the speed changes again.
TEST(AudioDecodeTest, ReturnToSpeedOneDropsWhatTheSpeedChangerHeld) {
  TempDir dir;
  ASSERT_TRUE(writeToneWav(dir / "tone.wav", 44'100, 2, 1.0, 440, 0.5, 3.0));
  AudioRecord r(dir / "tone.wav");
  AudioSpeedChanger changer;
  ASSERT_TRUE(changer.open(44'100, 2));
  std::vector<TakenChunk> chunks;
  auto reached = [&](int64_t ms) { return [&, ms] { return !chunks.empty() && chunks.back().pts >= ms; }; };

  r.sh->fspeed = 2.0f;
  runPasses(r, &changer, nullptr, &chunks, reached(800));  // within the tone
  r.sh->fspeed = 1.0f;
  runPasses(r, &changer, nullptr, &chunks, reached(2'000));  // past it, into the silence
  r.sh->fspeed = 2.0f;
  std::vector<int16_t> after;
  runPasses(r, &changer, &after, nullptr);
  ASSERT_GT(after.size(), 44'100u);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t s) { return s == 0; }))
      << "audio from before the return to speed 1 came out";
}

// Decoded audio that does not fit the room left in the buffer is dropped, never written past it
// (the front object's buffer is exactly its size, so the address sanitizer sees any overrun).
TEST(AudioDecodeTest, AudioBeyondTheRingsRoomIsDropped) {
  TempDir dir;
  // Two packets of 100,000 stereo frames: 400,000 bytes each.
  const std::string path = dir / "big.nut";
  runCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
             "sine=frequency=440:sample_rate=44100:duration=3 -ac 2 "
             "-af asetnsamples=n=100000:p=1 -c:a pcm_s16le '" + path + "'");
  struct Case {
    const char* name;
    unsigned decode_pos;
    float speed;
    unsigned min_bytes, max_bytes;  // queued by the pass
  } cases[] = {
      {"a frame fits from the ring's start", 0, 1.0f, 400'000, 400'000},
      {"no frame fits just below the wrap point", 409'599, 1.0f, 0, 0},
      {"slowed down to 0.3 a frame outgrows the buffer", 0, 0.3f, 400'001, kPcmRingCapacityBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioRecord r(path);
    ASSERT_EQ(r.media->result, 0);
    AudioSpeedChanger changer;
    ASSERT_TRUE(changer.open(44'100, 2));
    r.sh->fspeed = c.speed;
    r.sh->iPcmDecodePos = c.decode_pos;
    r.sh->iPcmRenderPos = c.decode_pos == 0 ? kPcmRingWrapBytes : 0;
    Audio_Decode_Pass(r.sh, &changer);
    std::vector<TakenChunk> chunks;
    takeChunks(r.sh, nullptr, &chunks);
    unsigned queued = 0;
    for (const TakenChunk& ch : chunks) {
      EXPECT_LE(ch.offset + unsigned(ch.size), kPcmRingCapacityBytes);
      queued += unsigned(ch.size);
    }
    EXPECT_GE(queued, c.min_bytes);
    EXPECT_LE(queued, c.max_bytes);
    EXPECT_LE(r.sh->iPcmDecodePos, kPcmRingCapacityBytes);
  }
}

// Audio packets without a time follow the timed packet before them (its time plus its
// duration); those before any timed packet cannot be placed and are dropped. None is decoded at
// time 0, where its chunk would anchor the clock.
TEST(AudioDecodeTest, PacketsWithoutATimeFollowTheTimedOneBefore) {
  TempDir dir;
  ASSERT_TRUE(writeToneWav(dir / "tone.wav", 44'100, 2, 1.0, 440, 0.5));
  AudioRecord r(dir / "tone.wav", 0);  // the test queues the packets itself
  ASSERT_EQ(r.media->result, 0);
  // Packets of 1,024 frames (23.2 ms); the third is moved to 1 s, all others lose their time.
  constexpr int kPackets = 12;
  constexpr int64_t kShift = 44'100;  // 1 s in the stream's time base (1/44,100)
  for (int i = 0; i < kPackets; ++i) {
    VelkPacket* pkt = FFmpeg_Malloc_Packet();
    ASSERT_EQ(FFmpeg_Read_Packet(r.sh->iVideoProperties.AVDecoderHnd, pkt), 0);
    ASSERT_GT(pkt->av->duration, 0);
    ASSERT_EQ(FFmpeg_Copy_Packet(pkt), 0);
    if (i == 2) {
      pkt->av->pts += kShift;
      pkt->av->dts = pkt->av->pts;
    } else {
      pkt->av->pts = pkt->av->dts = AV_NOPTS_VALUE;
    }
    ASSERT_EQ(Queue_Packet_Put(&r.sh->iAudioPktQueue, pkt), 0);
  }
  r.sh->iEof = 1;
  std::vector<int16_t> pcm;
  std::vector<TakenChunk> chunks;
  runPasses(r, nullptr, &pcm, &chunks);
  ASSERT_FALSE(chunks.empty());
  // Ten packets from the third on: 10 x 4,096 bytes, timed from 1 s + 2 packets on.
  EXPECT_EQ(pcm.size() * 2, size_t(10 * 4'096));
  int64_t previous = 0;
  for (const TakenChunk& c : chunks) {
    EXPECT_GE(c.pts, 1'046);
    EXPECT_GT(c.pts, previous);
    previous = c.pts;
  }
  EXPECT_EQ(chunks.back().pts, 1'000 + (2 + 9) * 1'024 * 1'000 / 44'100);
}

}  // namespace
}  // namespace velk::test
