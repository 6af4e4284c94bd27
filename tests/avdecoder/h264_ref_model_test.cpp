// The first picture of reference list 1 in cases the test streams do not reach: references all
// before the B picture (list 1 equals list 0, so its first two swap) and a list-1 modification.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/h264_ref_model.h"
#include "avdecoder/reference_tracker.h"

namespace velk::h264 {
namespace {

using Bytes = std::vector<uint8_t>;

class Writer {
 public:
  Writer& u(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
    return *this;
  }
  Writer& ue(uint32_t v) {
    uint64_t x = uint64_t{v} + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    u(0, len);
    for (int i = len; i >= 0; --i) bit(int((x >> i) & 1));
    return *this;
  }
  Writer& se(int32_t v) {
    return ue(v > 0 ? uint32_t(2 * int64_t{v} - 1) : uint32_t(-2 * int64_t{v}));
  }
  // The NAL unit (no emulation prevention: the units go to the model directly).
  Bytes nal(uint8_t header) {
    bit(1);
    while (pos_ % 8) bit(0);
    Bytes out;
    out.reserve(1 + bytes_.size());
    out.push_back(header);
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

 private:
  void bit(int b) {
    if (pos_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= uint8_t(0x80 >> (pos_ % 8));
    ++pos_;
  }
  Bytes bytes_;
  size_t pos_ = 0;
};

// Main profile, 4-bit frame_num, order-count type 0 with 6-bit LSBs, 4 reference frames.
Bytes sps() {
  return Writer().u(77, 8).u(0, 8).u(30, 8).ue(0).ue(0).ue(0).ue(2).ue(4).u(0, 1).ue(19).ue(14)
      .u(1, 1).u(1, 1).u(0, 1).u(0, 1).nal(0x67);
}
Bytes pps() {
  return Writer().ue(0).ue(0).u(0, 1).u(0, 1).ue(0).ue(0).ue(0).u(0, 1).u(0, 2).ue(0).ue(0)
      .ue(0).u(0, 1).u(0, 1).u(0, 1).nal(0x68);
}
Bytes idr(int poc_lsb) { return Writer().ue(0).ue(2).ue(0).u(0, 4).ue(0).u(poc_lsb, 6).nal(0x65); }
Bytes pSlice(int frame_num, int poc_lsb) {
  return Writer().ue(0).ue(0).ue(0).u(frame_num, 4).u(poc_lsb, 6).u(0, 1).u(0, 1).nal(0x41);
}
// A non-reference B slice; with a list-1 modification of one operation when idc >= 0.
Bytes bSlice(int frame_num, int poc_lsb, int idc = -1, int value = 0) {
  Writer w;
  w.ue(0).ue(1).ue(0).u(frame_num, 4).u(poc_lsb, 6).u(1, 1).u(0, 1).u(0, 1);
  if (idc < 0) {
    w.u(0, 1);
  } else {
    w.u(1, 1).ue(uint32_t(idc)).ue(uint32_t(value)).ue(3);
  }
  return w.nal(0x01);
}

std::shared_ptr<TrackedPicture> newPicture() {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_GRAY8;
  f->width = f->height = 16;
  EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
  auto p = std::make_shared<TrackedPicture>(f);
  av_frame_free(&f);
  return p;
}

struct Stream {
  Stream() {
    Bytes s = sps(), p = pps();
    model.beforeDecode({{s.data(), s.size()}, {p.data(), p.size()}});
    model.afterDecode(nullptr);
  }
  std::shared_ptr<TrackedPicture> decode(const Bytes& slice) {
    model.beforeDecode({{slice.data(), slice.size()}});
    auto pic = newPicture();
    model.afterDecode(pic);
    return pic;
  }
  RefListModel model;
};

TEST(H264RefModelTest, ReferencesAllBeforeTheBPictureSwapTheFirstTwo) {
  Stream s;
  s.decode(idr(0));                          // order count 0
  auto p4 = s.decode(pSlice(1, 4));          // 4
  auto p8 = s.decode(pSlice(2, 8));          // 8
  s.decode(bSlice(3, 10));                   // 10: list 1 = P8 P4 I0 = list 0, so P4 first
  ASSERT_TRUE(s.model.enabled());
  EXPECT_EQ(s.model.latestList1First(), p4);
  s.decode(bSlice(3, 6));                    // 6: P8 is the nearest later picture
  EXPECT_EQ(s.model.latestList1First(), p8);
}

TEST(H264RefModelTest, ListOneModificationNamesTheFirstPicture) {
  Stream s;
  auto i0 = s.decode(idr(0));
  auto p4 = s.decode(pSlice(1, 4));
  s.decode(pSlice(2, 8));
  s.decode(bSlice(3, 2));
  EXPECT_EQ(s.model.latestList1First(), p4);
  s.decode(bSlice(3, 2, 0, 2));  // picture number 3 - 3 = 0: the IDR picture
  EXPECT_EQ(s.model.latestList1First(), i0);
  s.decode(bSlice(3, 2, 2, 0));  // a long-term picture: the model gives up
  EXPECT_FALSE(s.model.enabled());
}

// Values far outside their range leave the slice unread; the pictures around it are modelled.
TEST(H264RefModelTest, OutOfRangeHeaderValuesLeaveTheSliceUnread) {
  {
    Stream s;
    s.decode(idr(0));
    auto p4 = s.decode(pSlice(1, 4));
    s.decode(bSlice(2, 2, 0, 0x7FFFFFFF));  // picture number difference 2^31
    EXPECT_EQ(s.model.latestList1First(), nullptr);
    s.decode(bSlice(2, 2));
    ASSERT_TRUE(s.model.enabled());
    EXPECT_EQ(s.model.latestList1First(), p4);
  }
  {
    // Frames with a bottom-field order delta: one that takes the count below the int range.
    Stream s;
    Bytes p = Writer().ue(0).ue(0).u(0, 1).u(1, 1).ue(0).ue(0).ue(0).u(0, 1).u(0, 2).ue(0)
                  .ue(0).ue(0).u(0, 1).u(0, 1).u(0, 1).nal(0x68);
    s.model.beforeDecode({{p.data(), p.size()}});
    s.model.afterDecode(nullptr);
    auto slice = [](int type, int frame_num, int poc_lsb, int32_t delta) {
      Writer w;
      w.ue(0).ue(uint32_t(type)).ue(0).u(frame_num, 4);
      if (type == 2) w.ue(0);  // idr_pic_id
      w.u(poc_lsb, 6).se(delta);
      if (type == 1) w.u(1, 1);          // direct_spatial_mv_pred_flag
      if (type != 2) w.u(0, 1).u(0, 1);  // no override, no list-0 modification
      if (type == 1) w.u(0, 1);          // no list-1 modification
      return w.nal(type == 2 ? 0x65 : type == 0 ? 0x41 : 0x01);
    };
    s.decode(slice(2, 0, 0, 0));
    auto p4 = s.decode(slice(0, 1, 4, -1));
    s.decode(slice(0, 2, 40, -0x7FFFFFFF));  // order count -24 - (2^31 - 1)
    s.decode(slice(1, 3, 2, 0));
    ASSERT_TRUE(s.model.enabled());
    EXPECT_EQ(s.model.latestList1First(), p4);
  }
}

}  // namespace
}  // namespace velk::h264
