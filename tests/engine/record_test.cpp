// The shared record (PCM ring base, reset), the front object's setters and the thread-object shape.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "engine/engine_thread.h"
#include "engine_test_support.h"

namespace velk {
namespace {

TEST(SharedRecordTest, PcmRingBaseIsAlignedOneTo16BytesIn) {
  alignas(16) uint8_t buf[64];
  for (int offset = 0; offset < 32; ++offset) {
    uint8_t* base = alignPcmRingBase(buf + offset);
    const auto ahead = base - (buf + offset);
    EXPECT_GE(ahead, 1) << offset;
    EXPECT_LE(ahead, 16) << offset;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u) << offset;
  }
  EXPECT_EQ(alignPcmRingBase(buf), buf + 16);  // already aligned: a whole step

  // The front object's buffer leaves room past the wrap point for a decode pass that runs over.
  AvDecoderLib lib;
  ASSERT_NE(lib.Pcm_Out_Buf(), nullptr);
  uint8_t* base = alignPcmRingBase(lib.Pcm_Out_Buf());
  EXPECT_GE(lib.Pcm_Out_Buf() + kPcmOutBufBytes - (base + kPcmRingWrapBytes), 307'184);
}

TEST(SharedRecordTest, ResetClearsFieldsKeepsLocksAndFreesWhatItHeld) {
  TAVDecoderShared r;
  r.iPlaying = 1;
  r.iEof = 1;
  r.display_pts = 5000;
  r.widthmod8 = 320;
  r.filename = "/media/a.mkv";
  r.iVideoProperties.iHasVideo = 1;
  Queue_Packet_Init(&r.iVideoPktQueue);
  ASSERT_EQ(Queue_Packet_Put(&r.iVideoPktQueue, test::makePacket(1, true)), 0);
  Queue_Pcm_Init(&r.iPcmQueue);
  ASSERT_EQ(Queue_Pcm_Put(&r.iPcmQueue, new TPcmEntry{}), 0);
  r.iAudioPkt = test::makePacket(2, true);
  r.iCurPcmBuf = new TPcmEntry{};

  r.reset();  // under LeakSanitizer, anything still held above would be reported
  EXPECT_EQ(r.iPlaying, 0);
  EXPECT_EQ(r.iEof, 0);
  EXPECT_EQ(r.display_pts, 0);
  EXPECT_EQ(r.widthmod8, 0);
  EXPECT_TRUE(r.filename.empty());
  EXPECT_EQ(r.iVideoProperties.iHasVideo, 0);
  EXPECT_EQ(r.iAudioPkt, nullptr);
  EXPECT_EQ(r.iCurPcmBuf, nullptr);
  EXPECT_FALSE(Queue_Packet_IsSetUp(&r.iVideoPktQueue));
  EXPECT_EQ(Queue_Pcm_GetNum(&r.iPcmQueue), 0);
  // The locks are the same objects and still work.
  { std::lock_guard<std::mutex> a(r.ffmpeg_read_lock), b(r.Sync_Value_Lock); }
}

TEST(FrontObjectTest, SettersAndAccessors) {
  AvDecoderLib lib;
  lib.setVolume(2.5f);
  lib.setChannel(3);
  TAVDecoderShared* r = lib.get_shareinfo();
  EXPECT_EQ(r->fvolume, 2.5f);
  EXPECT_EQ(r->audio_lr_channel, 3);
  r->iPlaying = 2;
  r->display_pts = 1234;
  TAVDecoderSnapshot copy = lib.sharedinfo();
  EXPECT_EQ(copy.iPlaying, 2);
  EXPECT_EQ(copy.display_pts, 1234);
  test::FakeScreen screen;
  lib.setVideoParent(&screen);
  EXPECT_EQ(lib.videoParent(), &screen);
  lib.setInitMediaInfo();
  EXPECT_EQ(lib.FileStreamInfo(), nullptr);
  EXPECT_EQ(lib.totalstreamnum(), 0);
}

// A thread object whose loop runs until told to end.
class LoopObject : public EngineThread {
 public:
  bool start() { return startThread(); }
  std::atomic<bool> loop_entered{false};
  std::atomic<bool> end_loop{false};

 protected:
  void runLoop() override {
    loop_entered = true;
    while (!end_loop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

bool waitFor(const std::function<bool()>& pred) {
  for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pred();
}

TEST(EngineThreadTest, RunningLoopKeepsItsObjectAlive) {
  auto obj = std::make_shared<LoopObject>();
  ASSERT_TRUE(obj->start());
  EXPECT_NE(obj->threadid.load(), std::thread::id{});
  ASSERT_TRUE(waitFor([&] { return obj->loop_entered.load(); }));
  std::weak_ptr<LoopObject> weak = obj;
  LoopObject* raw = obj.get();
  obj.reset();  // the owner lets go while the loop still runs
  EXPECT_FALSE(weak.expired());
  raw->end_loop = true;  // still valid: the thread holds it
  EXPECT_TRUE(waitFor([&] { return weak.expired(); }));
}

TEST(EngineThreadTest, ObjectNotOwnedBySharedPtrDoesNotStart) {
  LoopObject obj;
  EXPECT_FALSE(obj.start());
  EXPECT_FALSE(obj.loop_entered);
}

}  // namespace
}  // namespace velk
