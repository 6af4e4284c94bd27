/*
 * Checks how the view allocates, fills and frees the ring of YUV frame slots that it shares with
 * the decoder through the shared record. A counting allocator, installed with setPlaneAllocator,
 * records every plane size and every live pointer. With it the tests show that Opengl_Init_Yuvbuf
 * publishes the ring to both the record and the view, that a failed allocation leaves neither a
 * ring nor memory behind, and that Opengl_Release_Yuvbuf frees each plane once. The ring's shape
 * is set in the record before each init, since the slot count and plane sizes come from there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engine/av_decoder_shared.h"
#include "engine/yuv_frame_ring.h"
#include "player/eagl_view.h"

namespace velk {
namespace {

// malloc and free that keep count, and refuse the n-th allocation when asked.
struct CountingAllocator {
  // The count is raised before this comparison, so fail_at 3 makes the third request return null.
  // The count starts at 0 and only grows, so 0 never matches.
  int fail_at = 0;  // 1-based; 0 never fails
  int calls = 0;
  // Pointers handed out and not yet freed. The free lambda erases from this set, so an empty set
  // after release means every plane came back, and no plane came back twice.
  std::set<void*> live;
  std::vector<size_t> sizes;

  // Both lambdas capture this, so the CountingAllocator must outlive every use of the returned
  // allocator, as each test's local does.
  PlaneAllocator allocator() {
    return {[this](size_t bytes) -> void* {
              ++calls;
              if (calls == fail_at) return nullptr;
              void* p = std::malloc(bytes);
              live.insert(p);
              sizes.push_back(bytes);
              return p;
            },
            [this](void* p) {
              EXPECT_EQ(live.erase(p), 1u) << "freed a plane twice or one it never made";
              std::free(p);
            }};
  }
};

// The ring's slot count and luma width and height are read from these three record fields when the
// ring is made.
void setRingShape(TAVDecoderShared& record, int slots, int width, int height) {
  record.yuvnum = slots;
  record.widthmod8 = width;
  record.heightmod2 = height;
}

TEST(FrameRingTest, NewRingHasPlanesOfThePictureSizeFilledWithMidGrey) {
  CountingAllocator counting;
  auto view = std::make_shared<EAGLView>();
  view->setPlaneAllocator(counting.allocator());
  view->setBrightness(0.25f);
  TAVDecoderShared record;
  setRingShape(record, 4, 40, 18);

  view->Opengl_Init_Yuvbuf(&record);

  YUV_frame_info* ring = record.sharedyuv.load();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring, view->glsharedyuv());
  EXPECT_EQ(view->backingWidth(), 40);
  EXPECT_EQ(view->backingHeight(), 18);
  // Init resets the brightness to 1, so the 0.25 set before it must not survive.
  EXPECT_FLOAT_EQ(view->brightness(), 1.0f);
  EXPECT_EQ(counting.live.size(), 12u);
  for (int slot = 0; slot < 4; ++slot) {
    for (int i = 0; i < 40 * 18; ++i) ASSERT_EQ(ring[slot].y[i], 128) << slot << " y " << i;
    for (int i = 0; i < 40 * 18 / 4; ++i) {
      ASSERT_EQ(ring[slot].u[i], 128) << slot << " u " << i;
      ASSERT_EQ(ring[slot].v[i], 128) << slot << " v " << i;
    }
  }
  // Each slot takes one luma plane of 40 x 18 = 720 bytes and two chroma planes of 720 / 4 = 180
  // bytes. The slots are allocated one after another.
  EXPECT_EQ(counting.sizes, (std::vector<size_t>{720, 180, 180, 720, 180, 180, 720, 180, 180, 720, 180, 180}));

  view->Opengl_Release_Yuvbuf(&record);
  EXPECT_EQ(record.sharedyuv.load(), nullptr);
  EXPECT_EQ(view->glsharedyuv(), nullptr);
  EXPECT_TRUE(counting.live.empty());
}

TEST(FrameRingTest, FailedPlaneAllocationLeavesNoRingAndNoMemory) {
  // The first plane, a chroma plane of the first slot, and the very last plane of 4 slots.
  for (int fail_at : {1, 3, 7, 12}) {
    SCOPED_TRACE(fail_at);
    CountingAllocator counting;
    counting.fail_at = fail_at;
    auto view = std::make_shared<EAGLView>();
    view->setPlaneAllocator(counting.allocator());
    TAVDecoderShared record;
    setRingShape(record, 4, 64, 32);

    view->Opengl_Init_Yuvbuf(&record);

    EXPECT_EQ(record.sharedyuv.load(), nullptr);
    EXPECT_EQ(view->glsharedyuv(), nullptr);
    EXPECT_TRUE(counting.live.empty()) << counting.live.size() << " planes left allocated";
    // The engine's stop still releases; nothing is freed twice.
    view->Opengl_Release_Yuvbuf(&record);
    // The release after a failed init must find nothing to free. A second free would fail the
    // expectation in the free lambda.
    EXPECT_TRUE(counting.live.empty());
  }
}

TEST(FrameRingTest, ShapesWithoutPlanesGiveNoRing) {
  struct Case {
    int slots, width, height;
  };
  // A zero or negative slot count, width or height gives null straight from allocateYuvRing, with
  // no view involved.
  for (const Case& c : {Case{0, 64, 32}, Case{-1, 64, 32}, Case{4, 0, 32}, Case{4, 64, 0}, Case{4, -8, 32}}) {
    SCOPED_TRACE(::testing::Message() << c.slots << " " << c.width << "x" << c.height);
    EXPECT_EQ(allocateYuvRing(c.slots, c.width, c.height), nullptr);
  }
}

TEST(FrameRingTest, SecondAllocationFreesTheRingStillHeld) {
  CountingAllocator counting;
  auto view = std::make_shared<EAGLView>();
  view->setPlaneAllocator(counting.allocator());
  TAVDecoderShared record;
  setRingShape(record, 4, 16, 8);
  view->Opengl_Init_Yuvbuf(&record);
  setRingShape(record, 1, 32, 16);
  view->Opengl_Init_Yuvbuf(&record);

  // Only the second ring's 1 slot x 3 planes are left, so the second init freed all 12 planes of
  // the first ring.
  EXPECT_EQ(counting.live.size(), 3u);
  ASSERT_NE(record.sharedyuv.load(), nullptr);
  EXPECT_EQ(view->backingWidth(), 32);
  view->Opengl_Release_Yuvbuf(&record);
  EXPECT_TRUE(counting.live.empty());
}

TEST(FrameRingTest, ReleaseWithoutRingChangesNothing) {
  auto view = std::make_shared<EAGLView>();
  TAVDecoderShared record;
  view->Opengl_Release_Yuvbuf(&record);
  // Release also accepts a null record.
  view->Opengl_Release_Yuvbuf(nullptr);
  EXPECT_EQ(record.sharedyuv.load(), nullptr);
}

}  // namespace
}  // namespace velk
