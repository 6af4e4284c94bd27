// The reorder buffer's order and depth.
#include <vector>

#include <gtest/gtest.h>

#include "alllib/vt_frame_list.h"

namespace velk {
namespace {

VtDecodedFrame frame(double key, double tag = 0) {
  VtDecodedFrame f;
  // The sort key equals both dts and pts, while time_ms carries a tag that tells apart frames with
  // equal keys.
  f.sort_key = f.dts_ms = key;
  f.pts_ms = key;
  f.time_ms = tag;
  return f;
}

TEST(VtFrameListTest, DecodeOrderIPBBLeavesInPresentationOrder) {
  VtFrameList list;
  // kDepth is four, so the list reports itself full only after the fourth insert.
  list.reset(VtFrameList::kDepth);
  for (double t : {0.0, 120.0, 40.0, 80.0}) {
    EXPECT_FALSE(list.full());
    list.insert(frame(t));
  }
  EXPECT_TRUE(list.full());
  EXPECT_EQ(list.earliestPts(), 0.0);
  std::vector<double> out;
  // takeEarliest returns false once the list is empty, which ends the loop.
  while (list.takeEarliest([&](const VtDecodedFrame& f) { out.push_back(f.pts_ms); })) {}
  EXPECT_EQ(out, (std::vector<double>{0, 40, 80, 120}));
  EXPECT_EQ(list.count(), 0);
  // An empty list reports -1 as its earliest pts.
  EXPECT_EQ(list.earliestPts(), -1.0);
}

TEST(VtFrameListTest, EqualKeysKeepArrivalOrderAndDepthFive) {
  VtFrameList list;
  list.reset(VtFrameList::kDeepDepth);
  list.insert(frame(40, 1));
  list.insert(frame(40, 2));
  list.insert(frame(0, 3));
  list.insert(frame(40, 4));
  EXPECT_FALSE(list.full());
  list.insert(frame(80, 5));
  EXPECT_TRUE(list.full());
  std::vector<double> tags;
  while (list.takeEarliest([&](const VtDecodedFrame& f) { tags.push_back(f.time_ms); })) {}
  // The frame with key 0 comes first. The three frames keyed 40 leave in the order they were
  // inserted (tags 1, 2, 4), then the frame keyed 80.
  EXPECT_EQ(tags, (std::vector<double>{3, 1, 2, 4, 5}));
}

}  // namespace
}  // namespace velk
