// Channel selection and gain, the PCM ring's room rule, chunk cutting, the output's refill with
// its clock anchoring, and the speed changer's discard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/audio_output.h"
#include "engine/audio_pcm_ring.h"
#include "engine/audio_speed.h"
#include "engine/av_decoder_shared.h"
#include "engine/packet_queue.h"
#include "engine/thread_audio.h"

namespace velk {
namespace {

std::vector<int16_t> samples(int count, const std::function<int16_t(int)>& f) {
  std::vector<int16_t> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) v[size_t(i)] = f(i);
  return v;
}

struct ProcessCase {
  const char* name;
  float volume;
  int channel;
  std::vector<int16_t> in;
  int bytes;
  std::vector<int16_t> expected;  // the first bytes / 2 output samples
  float stored_volume;
  int stored_shift;  // shifhtvalue after the call (starts at -1)
};

std::vector<ProcessCase> processCases() {
  const auto ramp = samples(50, [](int i) { return int16_t(100 + i); });
  return {
      {"gain 12 is clamped to 10", 12.0f, 0, {100, -100, 5000, -5000, 3276, -3277}, 12,
       {1000, -1000, 32767, -32768, 32760, -32768}, 10.0f, 20480},
      {"gain 0.5 leaves samples as they are", 0.5f, 0, {100, -100, 32767, -32768}, 8,
       {100, -100, 32767, -32768}, 0.5f, -1},
      {"gain 1 leaves samples as they are", 1.0f, 0, {7, -7}, 4, {7, -7}, 1.0f, -1},
      {"channel 3 is silence whatever the gain", 12.0f, 3, {1000, -1000, 1, 2}, 8, {0, 0, 0, 0},
       10.0f, 20480},
      // 100 bytes: one 64-byte block by the kernel, nine pairs by hand.
      {"left on both sides", 0.0f, 1, ramp, 100,
       samples(50, [](int i) { return int16_t(100 + (i & ~1)); }), 0.0f, -1},
      {"right on both sides", 0.0f, 2, ramp, 100,
       samples(50, [](int i) { return int16_t(100 + (i | 1)); }), 0.0f, -1},
      // The selection works on pairs of samples whatever the channel count: on mono every
      // even-numbered sample is copied over the odd-numbered one after it; a lone last sample
      // keeps its value.
      {"mono with channel 1, odd sample count", 0.0f, 1, ramp, 66,
       samples(33, [](int i) { return int16_t(i == 32 ? 132 : 100 + (i & ~1)); }), 0.0f, -1},
      // Whole blocks go through the fixed-point kernel ((s x 3072) >> 11 rounds down), the tail
      // through float multiplication truncated toward zero: -1001 x 1.5 is -1502 in the block
      // and -1501 in the tail.
      {"block and tail rounding", 1.5f, 0, std::vector<int16_t>(50, -1001), 100,
       samples(50, [](int i) { return int16_t(i < 32 ? -1502 : -1501); }), 1.5f, 3072},
      {"gain and channel together", 2.0f, 2, {10, 20, -30, 40}, 8, {40, 40, 80, 80}, 2.0f, 4096},
  };
}

TEST(AudioProcessAllTest, ChannelSelectionAndGainTable) {
  for (const ProcessCase& c : processCases()) {
    SCOPED_TRACE(c.name);
    TAVDecoderShared sh;
    sh.fvolume = c.volume;
    sh.audio_lr_channel = c.channel;
    sh.shifhtvalue = -1;
    std::vector<int16_t> src = c.in;
    std::vector<int16_t> out(src.size() + 4, int16_t(0x5555));
    Audio_process_all(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<uint8_t*>(src.data()),
                      c.bytes, &sh);
    const size_t n = size_t(c.bytes) / 2;
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + long(n)), c.expected);
    EXPECT_EQ(out[n], int16_t(0x5555)) << "wrote past n bytes";
    EXPECT_FLOAT_EQ(sh.fvolume, c.stored_volume);
    EXPECT_EQ(sh.shifhtvalue, c.stored_shift);
  }
}

TEST(AudioRingTest, RoomRuleTable) {
  // until_room: how far the render position must advance before a pass may run (the audio
  // thread sleeps until then instead of polling).
  struct Case {
    unsigned decode, render;
    bool runs;
    unsigned decode_after;
    unsigned until_room;
  } cases[] = {
      {0, 409'600, true, 0, 0},          // as a start leaves it
      {409'700, 200'000, false, 0, 107'201},   // wraps, then 200,000 is not more than 307,200 ahead
      {409'700, 350'000, true, 0, 0},    // wraps and runs
      {409'600, 0, false, 0, 307'201},         // wraps onto the render position
      {100'000, 50'000, true, 100'000, 0},
      {50'000, 100'000, false, 50'000, 257'201},
      {1'000, 308'200, false, 1'000, 1},  // exactly 307,200 ahead is not room
      {1'000, 308'201, true, 1'000, 0},
      {409'599, 409'599, false, 409'599, 307'201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.decode << " / " << c.render);
    unsigned pos = c.decode;
    EXPECT_EQ(Audio_Ring_Has_Room(&pos, c.render), c.runs);
    EXPECT_EQ(pos, c.decode_after);
    EXPECT_EQ(Audio_Ring_Bytes_Until_Room(c.decode, c.render), c.until_room);
  }
}

TEST(AudioRingTest, ChunkCuttingTable) {
  struct Chunk {
    int size;
    int64_t pts;
  };
  struct Case {
    unsigned bytes;
    int channels;
    float speed;
    std::vector<Chunk> chunks;
  } cases[] = {
      {8'192, 2, 1.0f, {{8'192, 1'000}}},
      // 8,192 bytes of 44,100 Hz stereo are 46.4 ms: offsets of 46 and 92 ms, halved at speed 2.
      {24'576, 2, 1.0f, {{8'192, 1'000}, {8'192, 1'046}, {8'192, 1'092}}},
      {24'576, 2, 2.0f, {{8'192, 1'000}, {8'192, 1'023}, {8'192, 1'046}}},
      {20'000, 2, 1.0f, {{8'192, 1'000}, {11'808, 1'046}}},
      {20'000, 2, 2.0f, {{8'192, 1'000}, {11'808, 1'023}}},
      {24'576, 1, 2.0f, {{8'192, 1'000}, {8'192, 1'046}, {8'192, 1'092}}},
      {16'383, 2, 1.0f, {{16'383, 1'000}}},
      {16'384, 2, 1.0f, {{8'192, 1'000}, {8'192, 1'046}}},
      {100, 2, 1.0f, {{100, 1'000}}},
      {24'576, 2, 0.0f, {{8'192, 1'000}, {8'192, 1'046}, {8'192, 1'092}}},  // no speed yet
  };
  std::vector<uint8_t> ring(32'768);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.channels << " ch, speed " << c.speed);
    TPcmEntryQueue q;
    Queue_Pcm_Init(&q);
    EXPECT_EQ(Audio_Cut_Chunks(&q, ring.data(), c.bytes, 1'000, c.channels, 44'100, c.speed),
              int(c.chunks.size()));
    int offset = 0;
    for (const Chunk& want : c.chunks) {
      TPcmEntry* e = Queue_Pcm_Get(&q);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->size, want.size);
      EXPECT_EQ(e->pts, want.pts);
      EXPECT_EQ(e->used, 0);
      EXPECT_EQ(e->data, ring.data() + offset);
      offset += e->size;
      delete e;
    }
    EXPECT_EQ(Queue_Pcm_GetNum(&q), 0);
    Queue_Pcm_End(&q);
  }
}

// A record with a PCM queue and a ring, for the output's refill.
struct OutputRecord {
  OutputRecord() {
    sh.iPcmBufBase = ring.data();
    Queue_Pcm_Init(&sh.iPcmQueue);
  }
  ~OutputRecord() { Queue_Pcm_End(&sh.iPcmQueue); }
  void queueChunk(unsigned offset, int size, int64_t pts) {
    auto* e = new TPcmEntry{};
    e->pts = pts;
    e->size = size;
    e->data = ring.data() + offset;
    ASSERT_EQ(Queue_Pcm_Put(&sh.iPcmQueue, e), 0);
  }
  uint32_t fill(int64_t now_ms) { return Audio_Fill_Output(&sh, out.data(), uint32_t(out.size()), now_ms); }

  TAVDecoderShared sh;
  std::vector<uint8_t> ring = std::vector<uint8_t>(65'536, 7);
  std::vector<uint8_t> out = std::vector<uint8_t>(16'384, 0xAA);
};

TEST(AudioOutputFillTest, EmptyQueueGivesAFullBufferOfSilenceAndRearmsTheAnchor) {
  OutputRecord r;
  r.sh.AudioStartPlay = 1;
  EXPECT_EQ(r.fill(1'000), 16'384u);
  EXPECT_EQ(r.out, std::vector<uint8_t>(16'384, 0));
  EXPECT_EQ(r.sh.AudioStartPlay, 0);
  EXPECT_EQ(r.sh.AudioPktDecodedNum, 0);
}

// The sound ends once the output finds no chunk after the audio input was used up; until then
// an empty queue is only a gap.
TEST(AudioOutputFillTest, TheSoundEndsWhenTheQueueRunsEmptyAfterTheLastPacket) {
  OutputRecord r;
  r.sh.iVideoProperties.iSampleRate = 44'100;
  r.sh.real_channel = 2;
  r.fill(1'000);
  EXPECT_EQ(r.sh.iAudioEnded, 0);
  r.sh.iAudioInputDone = 1;
  r.queueChunk(0, 8'192, 3'600);
  r.fill(1'050);
  EXPECT_EQ(r.sh.iAudioEnded, 0);  // the last chunk plays
  EXPECT_EQ(r.sh.iAudioRefEndPts, 3'646);
  r.fill(1'100);
  EXPECT_EQ(r.sh.iAudioEnded, 1);
}

// A clock that follows the sound (speed 2 here) takes each chunk's time, except a small step
// back of the stamps (a chunk is stamped with its pass's last decoded frame).
TEST(AudioOutputFillTest, AClockFollowingTheSoundTakesEveryChunkButSmallStepsBack) {
  struct Case {
    const char* name;
    int64_t pts;
    bool anchors;
  } cases[] = {
      {"ahead of the clock", 10'300, true},
      {"a little behind it", 10'100, false},
      {"a jump back", 2'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputRecord r;
    r.sh.iVideoProperties.iHasAudio = 1;
    r.sh.iVideoProperties.iSampleRate = 44'100;
    r.sh.real_channel = 2;
    r.sh.fspeed = 2.0f;
    r.sh.VideoStartPlay = 1;
    r.sh.AudioStartPlay = 1;
    r.sh.AvSyncPts = 10'000;
    r.sh.AvSyncTime = 49'900;  // the clock stands at 10'200 at 50'000
    r.sh.iAudioRefEndPts = 10'300;
    r.queueChunk(0, 8'192, c.pts);
    r.fill(50'000);
    EXPECT_EQ(r.sh.AvSyncPts, c.anchors ? c.pts : 10'000);
  }
}

TEST(AudioOutputFillTest, AnchoringRuleTable) {
  // The clock stands at 10,100 ms when the chunk is handed over (anchored at 10,000 ms, 100 ms
  // before).
  struct Case {
    const char* name;
    int video_started, sysplay, audio_started, played_before;
    int64_t pts;
    bool anchors;
  } cases[] = {
      {"first chunk after a start or an empty queue", 1, 0, 0, 0, 10'077, true},
      {"anchored already", 1, 0, 1, 5, 10'077, false},
      {"the 100th chunk", 1, 0, 1, 99, 10'077, true},
      {"the 200th chunk", 1, 1, 1, 199, 10'077, true},
      {"no picture has anchored since the start", 0, 0, 1, 5, 10'077, true},
      {"no picture, but the system player plays", 0, 1, 1, 5, 10'077, false},
      {"the sound's times jumped ahead", 1, 0, 1, 5, 610'100, true},
      {"the sound's times went back 4 s", 1, 0, 1, 5, 6'100, true},
      {"the sound's times went back 0.8 s: no jump", 1, 0, 1, 5, 9'300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputRecord r;
    r.sh.VideoStartPlay = c.video_started;
    r.sh.isusing_sysplay = c.sysplay;
    r.sh.AudioStartPlay = c.audio_started;
    r.sh.AudioPktDecodedNum = c.played_before;
    r.sh.AvSyncPts = 10'000;
    r.sh.AvSyncTime = 49'900;
    r.queueChunk(4'096, 8'192, c.pts);
    EXPECT_EQ(r.fill(50'000), 8'192u);
    EXPECT_EQ(r.sh.AvSyncPts, c.anchors ? c.pts : 10'000);
    EXPECT_EQ(r.sh.AvSyncTime, c.anchors ? 50'000u : 49'900u);
    EXPECT_EQ(r.sh.AudioStartPlay, 1);
    EXPECT_EQ(r.sh.AudioPktDecodedNum, c.played_before + 1);
    EXPECT_EQ(r.sh.iAudioRefPts, c.pts);
    EXPECT_EQ(r.sh.iPcmRenderPos, 4'096u);
    EXPECT_EQ(r.sh.iCurPcmBuf.load(), nullptr);  // played to its end and freed
  }
}

// Chunks from the cutter (below 16,384 bytes) play whole; a longer one goes 8,192 bytes at a time.
TEST(AudioOutputFillTest, ChunksPlayInOrderAndALongChunkTakesSeveralBuffers) {
  OutputRecord r;
  for (int i = 0; i < 50'000; ++i) r.ring[size_t(i)] = uint8_t(i * 7);
  r.queueChunk(0, 16'383, 100);
  r.queueChunk(16'383, 20'000, 200);
  const struct {
    uint32_t bytes;
    unsigned from;
    bool chunk_kept;
    int64_t ref_pts;
  } steps[] = {{16'383, 0, false, 100}, {8'192, 16'383, true, 200}, {11'808, 24'575, false, 200}};
  for (const auto& s : steps) {
    ASSERT_EQ(r.fill(0), s.bytes);
    EXPECT_EQ(0, std::memcmp(r.out.data(), r.ring.data() + s.from, s.bytes));
    EXPECT_EQ(r.sh.iCurPcmBuf.load() != nullptr, s.chunk_kept);
    EXPECT_EQ(r.sh.iAudioRefPts, s.ref_pts);
    EXPECT_EQ(r.sh.iPcmRenderPos, s.from == 24'575 ? 16'383u : s.from);
  }
  EXPECT_EQ(r.sh.AudioPktDecodedNum, 3);
  EXPECT_EQ(r.fill(0), 16'384u);  // then silence
}

std::vector<int16_t> stereoTone(int frames, double amplitude) {
  std::vector<int16_t> v(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    v[size_t(2 * i)] = v[size_t(2 * i + 1)] = int16_t(amplitude * 32767 * std::sin(2 * M_PI * 440 * i / 44'100.0));
  }
  return v;
}

bool allZero(const uint8_t* p, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// sonic keeps some input back between writes; after a seek that audio must not come out.
TEST(AudioSpeedChangerTest, DiscardDropsWhatTheStreamHeld) {
  const auto tone = stereoTone(22'050, 0.5);
  const std::vector<int16_t> silence(44'100 * 2, 0);
  const auto* tone_bytes = reinterpret_cast<const uint8_t*>(tone.data());
  const auto* silence_bytes = reinterpret_cast<const uint8_t*>(silence.data());
  const int tone_size = int(tone.size() * 2), silence_size = int(silence.size() * 2);

  for (bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "with discard" : "without discard");
    AudioSpeedChanger c;
    ASSERT_TRUE(c.open(44'100, 2));
    EXPECT_GT(c.change(2.0f, tone_bytes, tone_size, AudioSpeedChanger::kStagingBytes), 0);
    EXPECT_FLOAT_EQ(c.heldSpeed(), 2.0f);
    if (discard) {
      c.discard();
      EXPECT_EQ(c.framesReady(), 0);
      EXPECT_FLOAT_EQ(c.heldSpeed(), 1.0f);
    }
    const int n = c.change(2.0f, silence_bytes, silence_size, AudioSpeedChanger::kStagingBytes);
    ASSERT_GT(n, 0);
    // Without the discard the held tone leads the new output: the fixture shows the fault.
    EXPECT_EQ(allZero(c.staging(), n), discard);
  }
}

TEST(AudioSpeedChangerTest, OutputStaysWithinTheLimitGiven) {
  const auto tone = stereoTone(44'100, 0.5);
  AudioSpeedChanger c;
  ASSERT_TRUE(c.open(44'100, 2));
  // At 0.3 one second of input yields about 3.3 s; only the first 10,000 bytes are kept.
  const int n = c.change(0.3f, reinterpret_cast<const uint8_t*>(tone.data()), int(tone.size() * 2), 10'000);
  EXPECT_GT(n, 0);
  EXPECT_LE(n, 10'000);
  EXPECT_EQ(c.framesReady(), 0);  // the rest was read and dropped
  EXPECT_FALSE(c.open(0, 2));
  EXPECT_FALSE(c.isOpen());
  EXPECT_EQ(c.change(2.0f, reinterpret_cast<const uint8_t*>(tone.data()), 400, 1'000), 0);
}

}  // namespace
}  // namespace velk
