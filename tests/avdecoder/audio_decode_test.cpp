/*
 * Tests FFmpeg_Decode_Audio on real fixtures: how 8-bit and 5.1 float input reaches interleaved
 * 16-bit output, what happens when a frame exceeds the caller's capacity, how a packet holding
 * several frames is handed out one frame per call, that an empty packet is skipped, and which
 * calls return errors. A call returns 0 with usedbytes 0 while the packet still has output
 * pending. Once the packet is used up, the call returns the packet size with usedbytes equal to
 * that size and no output.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media_helpers.h"
#include "support/paths.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk {
namespace {

using test::fixturePath;
using test::OpenedMedia;

// 64 KiB of bytes, which is 32768 int16 samples.
constexpr int kCapacity = 64 * 1024;

// Decodes every audio packet of a medium the way the audio thread does: call until the packet
// is used up, appending each call's output.
std::vector<int16_t> decodeAll(OpenedMedia& m, int* frames = nullptr) {
  std::vector<int16_t> pcm;
  std::vector<int16_t> buf(kCapacity / 2);
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  sample s;
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iAudioStreamNum) continue;
    while (pkt->av->size > 0) {
      int r = FFmpeg_Decode_Audio(m.handle(), pkt, buf.data(), kCapacity, &s);
      if (r < 0) ADD_FAILURE() << "decode error " << r;
      // outsize counts bytes, so it is halved to get the number of int16 samples.
      pcm.insert(pcm.end(), buf.begin(), buf.begin() + s.outsize / 2);
      if (frames && s.outsize > 0) ++*frames;
      // A call that neither consumes nor produces anything would otherwise repeat forever.
      if (s.usedbytes == 0 && s.outsize == 0) break;
      // The loop ends once the decoder reports the whole packet as used.
      pkt->av->size -= s.usedbytes;
    }
  }
  FFmpeg_Free_Packet(pkt);
  return pcm;
}

TEST(AudioDecodeTest, Unsigned8BitIsWidened) {
  OpenedMedia m(fixturePath("u8.wav"), 1, -1, -1, -1);
  ASSERT_EQ(m.result, 0);
  ASSERT_EQ(m.props.iHasAudio, 1);
  std::vector<uint8_t> bytes = test::wavData(fixturePath("u8.wav"));
  std::vector<int16_t> pcm = decodeAll(m);
  // One 16-bit sample per input byte, so the channel count is kept and only the sample width
  // changes.
  ASSERT_EQ(pcm.size(), bytes.size());
  bool seen[256] = {};
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(pcm[i], (bytes[i] - 128) * 256) << i;
    seen[bytes[i]] = true;
  }
  // The table's corner values occur in the fixture: 128 -> 0, 0 -> -32768, 255 -> 32512.
  EXPECT_TRUE(seen[0] && seen[128] && seen[255]);
}

TEST(AudioDecodeTest, FloatSurroundIsFoldedToStereo) {
  OpenedMedia m(fixturePath("f32_51.wav"), 1, -1, -1, -1);
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(m.props.iDecodeChannels, 6u);
  std::vector<uint8_t> bytes = test::wavData(fixturePath("f32_51.wav"));
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  std::vector<int16_t> pcm = decodeAll(m);
  // Six channels per frame fold to two, a third as many samples.
  ASSERT_EQ(pcm.size(), samples.size() / 3);
  // Channel ch of a frame in 16-bit scale, rounded to nearest.
  auto c = [&](size_t frame, int ch) {
    return static_cast<int>(std::nearbyint(double(samples[frame * 6 + ch]) * 32768));
  };
  for (size_t f = 0; f < pcm.size() / 2; ++f) {
    // Left is front channel 0 at half plus the average of channels 2 and 4 at a quarter; right
    // uses 1, 2 and 5; channel 3 does not contribute. With c0 = 1000, c2 = 400 and c4 = 200, left
    // is 500 + 150 = 650.
    ASSERT_EQ(pcm[2 * f], c(f, 0) / 2 + (c(f, 2) + c(f, 4)) / 4) << f;
    ASSERT_EQ(pcm[2 * f + 1], c(f, 1) / 2 + (c(f, 2) + c(f, 5)) / 4) << f;
  }
}

TEST(AudioDecodeTest, FrameLargerThanTheBufferIsDropped) {
  OpenedMedia m(fixturePath("ac3_51.ac3"), 1, -1, -1, -1);
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(m.props.iDecodeChannels, 6u);
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  // A 5.1 AC-3 frame of 1536 samples folds to 6144 bytes of stereo.
  constexpr int kFrameBytes = 1536 * 4;
  // 64 spare samples past the frame are filled with 0x5A5A as a marker, to detect any write beyond
  // the capacity.
  std::vector<int16_t> buf(kFrameBytes / 2 + 64, 0x5A5A);
  sample s;
  // Each round reads a fresh packet. Capacity two bytes short drops the frame, and exact capacity
  // keeps it.
  for (int capacity : {kFrameBytes - 2, kFrameBytes}) {
    SCOPED_TRACE(capacity);
    ASSERT_EQ(FFmpeg_Read_Packet(m.handle(), pkt), 0);
    int size = pkt->av->size;
    EXPECT_EQ(FFmpeg_Decode_Audio(m.handle(), pkt, buf.data(), capacity, &s), 0);
    EXPECT_EQ(s.outsize, capacity == kFrameBytes ? kFrameBytes : 0);
    EXPECT_EQ(s.usedbytes, 0);
    // The second call finds nothing pending and consumes the whole packet.
    EXPECT_EQ(FFmpeg_Decode_Audio(m.handle(), pkt, buf.data(), capacity, &s), size);
    EXPECT_EQ(s.outsize, 0);
    EXPECT_EQ(s.usedbytes, size);
    // From capacity/2 onward nothing may change, even when the frame was dropped.
    for (size_t i = size_t(capacity) / 2; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x5A5A) << i;
  }
  FFmpeg_Free_Packet(pkt);
}

TEST(AudioDecodeTest, PacketHoldingSeveralFramesYieldsOnePerCall) {
  // Two MP3 frames glued into one packet decode like the two packets apart. The first packet of
  // the file is left out: it carries the encoder delay to skip, which would apply to both.
  OpenedMedia apart(fixturePath("audio.mp3"), 1, -1, -1, -1);
  OpenedMedia glued(fixturePath("audio.mp3"), 1, -1, -1, -1);
  ASSERT_EQ(apart.result, 0);
  ASSERT_EQ(glued.result, 0);
  std::vector<int16_t> buf(kCapacity / 2);
  sample s;
  VelkPacket* a = FFmpeg_Malloc_Packet();
  VelkPacket* b = FFmpeg_Malloc_Packet();
  // The first of the two reads is discarded, and a keeps the second packet.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(FFmpeg_Read_Packet(apart.handle(), a), 0);
  ASSERT_EQ(FFmpeg_Read_Packet(apart.handle(), b), 0);
  std::vector<int16_t> expected;
  for (VelkPacket* p : {a, b}) {
    FFmpeg_Decode_Audio(apart.handle(), p, buf.data(), kCapacity, &s);
    ASSERT_GT(s.outsize, 0);
    expected.insert(expected.end(), buf.begin(), buf.begin() + s.outsize / 2);
  }

  VelkPacket* both = FFmpeg_Malloc_Packet();
  ASSERT_EQ(av_new_packet(both->av, a->av->size + b->av->size), 0);
  std::memcpy(both->av->data, a->av->data, size_t(a->av->size));
  std::memcpy(both->av->data + a->av->size, b->av->data, size_t(b->av->size));
  std::vector<int16_t> got;
  for (int call = 0; call < 2; ++call) {
    // Each of the first two calls yields one frame while leaving the packet unconsumed.
    EXPECT_EQ(FFmpeg_Decode_Audio(glued.handle(), both, buf.data(), kCapacity, &s), 0);
    EXPECT_GT(s.outsize, 0) << call;
    EXPECT_EQ(s.usedbytes, 0) << call;
    got.insert(got.end(), buf.begin(), buf.begin() + s.outsize / 2);
  }
  EXPECT_EQ(FFmpeg_Decode_Audio(glued.handle(), both, buf.data(), kCapacity, &s), both->av->size);
  EXPECT_EQ(s.outsize, 0);
  EXPECT_EQ(s.usedbytes, both->av->size);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
  for (VelkPacket* p : {a, b, both}) FFmpeg_Free_Packet(p);
}

TEST(AudioDecodeTest, EmptyPacketIsNotSent) {
  OpenedMedia m(fixturePath("audio.m4a"), 1, -1, -1, -1);
  ASSERT_EQ(m.result, 0);
  std::vector<int16_t> buf(kCapacity / 2);
  sample s;
  VelkPacket* empty = FFmpeg_Malloc_Packet();
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  int frames = 0;
  for (int i = 0; i < 10 && FFmpeg_Read_Packet(m.handle(), pkt) == 0; ++i) {
    // The empty packet yields nothing and consumes nothing. Decoding of the real packets that
    // follow is unaffected.
    EXPECT_EQ(FFmpeg_Decode_Audio(m.handle(), empty, buf.data(), kCapacity, &s), 0);
    EXPECT_EQ(s.outsize, 0);
    EXPECT_EQ(s.usedbytes, 0);
    FFmpeg_Decode_Audio(m.handle(), pkt, buf.data(), kCapacity, &s);
    frames += s.outsize > 0;
  }
  EXPECT_GE(frames, 8);  // AAC's priming delay aside, every packet still decodes
  FFmpeg_Free_Packet(pkt);
  FFmpeg_Free_Packet(empty);
}

TEST(AudioDecodeTest, InvalidCallsReportErrors) {
  sample s;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  int16_t out[4];
  // A null handle is rejected before the packet or buffer is used. The capacity here is 8 bytes.
  EXPECT_LT(FFmpeg_Decode_Audio(nullptr, pkt, out, sizeof out, &s), 0);
  OpenedMedia m(fixturePath("mpeg2.mpg"), 1, -1, -1, -1);  // no audio decoder
  EXPECT_LT(FFmpeg_Decode_Audio(m.handle(), pkt, out, sizeof out, &s), 0);
  FFmpeg_Free_Packet(pkt);
}

}  // namespace
}  // namespace velk
