/*
 * Follows an H.264 decoder's short-term reference frames to name the picture at index 0 of
 * reference list 1 for B pictures. Per packet, beforeDecode takes the NAL units: it stores
 * parameter sets by id, and slice headers fill a pending picture (frame number, order count,
 * reference flag) plus, for B slices, the list-1 choice made from refs_. afterDecode then commits
 * that pending picture with the decoded picture, publishing the choice and, for references,
 * updating the sliding window and the previous order count. loadExtradata feeds stream parameter
 * sets the same way. Field coding, order-count types other than 0, slice groups or a long-term
 * first list-1 operation turn the model off.
 */
#include "avdecoder/h264_ref_model.h"

#include <algorithm>

#include "avdecoder/h264_bit_reader.h"

namespace velk::h264 {

namespace {

// A header reaching past this cap makes the reader fail and the slice is skipped.
constexpr size_t kSliceHeaderBytes = 256;  // far more than the fields read here need
// Values after readSlice's % 5, which folds types 5..9 onto 0..4.
constexpr int kSliceP = 0, kSliceB = 1, kSliceI = 2, kSliceSp = 3, kSliceSi = 4;
constexpr int kModificationEnd = 3;
constexpr int kMaxModifications = 33;
// Frame picture numbers and their differences stay below the largest MaxFrameNum, 2^16.
constexpr uint32_t kMaxPicNumValue = 1u << 16;

// Skips one list's modification operations; the first operation's idc and value go out.
bool readModifications(BitReader& r, int* first_idc, int* first_value) {
  *first_idc = kModificationEnd;
  // No modifications: first_idc stays at the end marker, so list1First takes the default order.
  if (!r.bit()) return !r.failed();  // ref_pic_list_modification_flag
  for (int i = 0; i < kMaxModifications && !r.failed(); ++i) {
    const int idc = static_cast<int>(r.ue());
    if (idc == kModificationEnd) return !r.failed();
    // Values above 5 are rejected, so the slice is not modelled.
    if (idc > 5) return false;
    const uint32_t value = r.ue();
    // Also keeps first_value + 1 within int in list1First.
    if (value >= kMaxPicNumValue) return false;
    // Only the first operation fixes index 0, since later ones insert at later indices.
    if (i == 0) {
      *first_idc = idc;
      *first_value = static_cast<int>(value);
    }
  }
  // Reached when 33 operations pass without an end marker, or when the reader has failed.
  return false;
}

}  // namespace

// Returns pps_id with the fields, or nothing for a non-PPS unit, ids out of range (pps 0..255, sps
// 0..31) or a truncated read.
std::optional<std::pair<int, PpsFields>> parsePps(const uint8_t* nal, size_t size) {
  if (!nal || size < 2 || (nal[0] & 0x1f) != kNalPps) return std::nullopt;
  std::vector<uint8_t> rbsp = unescapeRbsp(nal + 1, size - 1);
  BitReader r(rbsp);
  const uint32_t pps_id = r.ue();
  PpsFields pps;
  const uint32_t sps_id = r.ue();
  if (pps_id > 255 || sps_id > 31) return std::nullopt;
  pps.sps_id = static_cast<int>(sps_id);
  r.bit();  // entropy_coding_mode_flag
  pps.bottom_field_pic_order_in_frame_present = r.bit() != 0;
  // With slice groups, the map syntax that follows is not parsed, so the rest is skipped;
  // readSlice turns the model off for such a PPS.
  pps.slice_groups = r.ue() > 0;
  if (!pps.slice_groups) {
    r.ue();     // num_ref_idx_l0_default_active_minus1
    r.ue();     // num_ref_idx_l1_default_active_minus1
    r.bit();    // weighted_pred_flag
    r.bits(2);  // weighted_bipred_idc
    r.se();     // pic_init_qp_minus26
    r.se();     // pic_init_qs_minus26
    r.se();     // chroma_qp_index_offset
    r.bit();    // deblocking_filter_control_present_flag
    r.bit();    // constrained_intra_pred_flag
    // Lets readSlice skip redundant slices.
    pps.redundant_pic_cnt_present = r.bit() != 0;
  }
  // A cut-short PPS is dropped rather than stored with partial fields.
  if (r.failed()) return std::nullopt;
  return std::make_pair(static_cast<int>(pps_id), pps);
}

void RefListModel::loadExtradata(const uint8_t* data, size_t size) {
  std::vector<NalUnit> units;
  if (avcCNalLengthSize(data, size) != 0) {
    // avcC: the SPS count and units, then the PPS count and units, each with a 16-bit length.
    size_t pos = 5;
    // Position 5 is the SPS count byte after five fixed bytes; only its low 5 bits count, while
    // the PPS count uses the whole byte.
    for (int list = 0; list < 2 && pos < size; ++list) {
      int count = list == 0 ? data[pos] & 0x1f : data[pos];
      ++pos;
      for (int i = 0; i < count; ++i) {
        // A truncated record still feeds the units read so far.
        if (size - pos < 2) return beforeDecode(units);
        size_t len = (size_t{data[pos]} << 8) | data[pos + 1];
        pos += 2;
        if (len > size - pos) return beforeDecode(units);
        units.push_back(NalUnit{data + pos, len});
        pos += len;
      }
    }
  } else {
    // Anything avcCNalLengthSize rejects, including a 3-byte length size, is read as start-code
    // data.
    units = splitAnnexB(data, size);
  }
  beforeDecode(units);
  // Drops what slices in extradata left pending, so afterDecode has nothing from them to commit.
  pending_ = Pending{};
}

void RefListModel::beforeDecode(const std::vector<NalUnit>& units) {
  pending_ = Pending{};
  for (const NalUnit& u : units) {
    // Once a slice turns the model off, the remaining units are skipped.
    if (!enabled_) return;
    switch (u.type()) {
      case kNalSps:
        if (auto sps = parseSps(u.data, u.size)) sps_[sps->sps_id] = *sps;
        break;
      case kNalPps:
        if (auto pps = parsePps(u.data, u.size)) pps_[pps->first] = pps->second;
        break;
      case kNalSlice:
      case kNalIdrSlice:
        readSlice(u);
        break;
      default:
        break;
    }
  }
}

void RefListModel::readSlice(const NalUnit& unit) {
  // Each slice of a picture is read; the last B slice's list-1 choice wins.
  std::vector<uint8_t> rbsp = unescapeRbsp(unit.data + 1, std::min(unit.size - 1, kSliceHeaderBytes));
  BitReader r(rbsp);
  const uint32_t first_mb = r.ue();
  const int slice_type = static_cast<int>(r.ue() % 5);
  const uint32_t pps_id = r.ue();
  auto pps_it = pps_.find(static_cast<int>(pps_id));
  // An unknown PPS, or at 590 an unknown SPS, skips the slice without turning the model off.
  if (r.failed() || pps_it == pps_.end()) return;
  const PpsFields& pps = pps_it->second;
  auto sps_it = sps_.find(pps.sps_id);
  if (sps_it == sps_.end()) return;
  const SpsRefs& sps = sps_it->second;
  if (!sps.frame_fields_read || !sps.frame_mbs_only || sps.poc_type != 0 || pps.slice_groups) {
    enabled_ = false;  // field pictures, other order counts, slice groups: not modelled
    return;
  }
  if (sps.separate_colour_plane) r.bits(2);
  const int frame_num = static_cast<int>(r.bits(sps.log2_max_frame_num));
  const bool idr = unit.type() == kNalIdrSlice;
  if (idr) r.ue();  // idr_pic_id
  const int poc_lsb = static_cast<int>(r.bits(sps.log2_max_poc_lsb));
  int delta_poc_bottom = 0;
  if (pps.bottom_field_pic_order_in_frame_present) delta_poc_bottom = r.se();
  // redundant_pic_cnt above 0.
  if (pps.redundant_pic_cnt_present && r.ue() > 0) return;  // redundant slices are not decoded
  if (r.failed()) return;

  // Only a picture's first slice, or a slice with nothing pending, starts a new pending picture.
  if (first_mb == 0 || !pending_.valid) {
    // The picture's order count (8.2.1.1): the MSB follows the previous reference picture's.
    Pending pic;
    pic.valid = true;
    pic.reference = ((unit.data[0] >> 5) & 3) != 0;
    pic.idr = idr;
    pic.frame_num = frame_num;
    pic.max_refs = std::max(1, sps.max_num_ref_frames);
    pic.max_frame_num = 1 << sps.log2_max_frame_num;
    const int prev_msb = idr ? 0 : prev_poc_msb_;
    const int prev_lsb = idr ? 0 : prev_poc_lsb_;
    const int max_lsb = 1 << sps.log2_max_poc_lsb;
    int64_t msb = prev_msb;
    // Example with max_lsb 256: prev_lsb 250, poc_lsb 4 gives 246 >= 128, so msb rises by 256;
    // prev_lsb 4, poc_lsb 250 gives 246 > 128, so msb falls by 256.
    if (poc_lsb < prev_lsb && prev_lsb - poc_lsb >= max_lsb / 2) {
      msb = prev_msb + int64_t{max_lsb};
    } else if (poc_lsb > prev_lsb && poc_lsb - prev_lsb > max_lsb / 2) {
      msb = prev_msb - int64_t{max_lsb};
    }
    // A frame's count is the smaller of top (msb + lsb) and bottom (top + delta), so only a
    // negative delta lowers it.
    const int64_t poc = msb + poc_lsb + std::min(0, delta_poc_bottom);
    // An order count that leaves the int range is a damaged header: the picture is not modelled.
    if (msb < INT32_MIN || msb > INT32_MAX || poc < INT32_MIN || poc > INT32_MAX) return;
    pic.poc_msb = static_cast<int>(msb);
    pic.poc_lsb = poc_lsb;
    pic.poc = static_cast<int>(poc);
    pending_ = pic;
  }
  if (slice_type == kSliceI || slice_type == kSliceSi) return;

  if (slice_type == kSliceB) r.bit();  // direct_spatial_mv_pred_flag
  if (slice_type == kSliceP || slice_type == kSliceSp || slice_type == kSliceB) {
    if (r.bit()) {  // num_ref_idx_active_override_flag
      r.ue();
      if (slice_type == kSliceB) r.ue();
    }
  }
  int idc = kModificationEnd, value = 0;
  if (!readModifications(r, &idc, &value)) return;  // list 0
  if (slice_type != kSliceB) return;
  // readModifications resets idc to the end marker first, so idc and value now describe list 1's
  // first operation only.
  if (!readModifications(r, &idc, &value)) return;  // list 1
  if (idc == 2) {  // a long-term picture: not modelled
    enabled_ = false;
    return;
  }
  pending_.has_b = true;
  pending_.list1_first = list1First(pending_, idc, value);
}

std::shared_ptr<TrackedPicture> RefListModel::list1First(const Pending& pic, int first_op_idc,
                                                         int first_op_value) const {
  const int max_frame_num = pic.max_frame_num;
  // Example: max_frame_num 16, current 2, reference 14 gives -2, since it precedes the wrap.
  auto picNum = [&](const RefPicture& ref) {
    return ref.frame_num > pic.frame_num ? ref.frame_num - max_frame_num : ref.frame_num;
  };
  if (first_op_idc == 0 || first_op_idc == 1) {
    // 8.2.4.3.1: the picture named by the first operation goes to index 0.
    const int abs_diff = first_op_value + 1;
    // Example: max 16, current 2, idc 0, value 3: abs_diff 4, no_wrap -2 becomes 14, above 2, so
    // target -2 matches frame_num 14.
    int no_wrap = first_op_idc == 0 ? pic.frame_num - abs_diff : pic.frame_num + abs_diff;
    if (no_wrap < 0) no_wrap += max_frame_num;
    if (no_wrap >= max_frame_num) no_wrap -= max_frame_num;
    const int target = no_wrap > pic.frame_num ? no_wrap - max_frame_num : no_wrap;
    for (const RefPicture& ref : refs_) {
      if (picNum(ref) == target) return ref.picture;
    }
    return nullptr;
  }
  // 8.2.4.2.4: later pictures nearest first, then earlier ones nearest first.
  std::vector<const RefPicture*> after, before;
  for (const RefPicture& ref : refs_) (ref.poc > pic.poc ? after : before).push_back(&ref);
  std::sort(after.begin(), after.end(), [](auto* a, auto* b) { return a->poc < b->poc; });
  std::sort(before.begin(), before.end(), [](auto* a, auto* b) { return a->poc > b->poc; });
  std::vector<const RefPicture*> list1 = after;
  list1.insert(list1.end(), before.begin(), before.end());
  if (list1.empty()) return nullptr;
  // List 1 equals list 0 when all references lie on one side: its first two entries swap.
  const bool same_as_list0 = after.empty() || before.empty();
  // Example: current poc 12, references 8 and 4: after is empty, list1 is [8, 4], equal to list 0,
  // so 4 is returned.
  if (list1.size() > 1 && same_as_list0) return list1[1]->picture;
  return list1[0]->picture;
}

void RefListModel::afterDecode(std::shared_ptr<TrackedPicture> picture) {
  // A null picture or a disabled model leaves the pending picture uncommitted.
  if (!enabled_ || !pending_.valid || !picture) return;
  if (pending_.has_b) latest_list1_first_ = pending_.list1_first;
  // Non-reference pictures touch neither the window nor the previous order count.
  if (!pending_.reference) return;
  if (pending_.idr) refs_.clear();
  // Sliding window (8.2.5.3): the oldest reference leaves when the window is full.
  while (int(refs_.size()) >= pending_.max_refs) refs_.erase(refs_.begin());
  refs_.push_back(RefPicture{pending_.frame_num, pending_.poc, std::move(picture)});
  // The basis for the next picture's MSB in readSlice.
  prev_poc_msb_ = pending_.poc_msb;
  prev_poc_lsb_ = pending_.poc_lsb;
}

// Leaves the stored parameter sets and enabled_ as they are.
void RefListModel::reset() {
  refs_.clear();
  latest_list1_first_.reset();
  pending_ = Pending{};
  prev_poc_msb_ = prev_poc_lsb_ = 0;
}

}  // namespace velk::h264
