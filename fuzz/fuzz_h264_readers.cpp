// H.264 extradata and packets from files, through the decoder library's readers: NAL splitting in
// both layouts, the first slice header of a packet, the SPS reference-frame count, and the
// reference-list model fed packet by packet as the decoder feeds it.
//
// Input: byte 0 picks the harness's choices, bytes 1-2 the extradata size (little-endian), then
// the extradata, then the packet stream (in the layout the extradata announces: length-prefixed
// after an avcC record, start codes otherwise).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "avdecoder/h264_nal.h"
#include "avdecoder/h264_ref_model.h"
#include "avdecoder/h264_slice.h"
#include "avdecoder/h264_values.h"
#include "fuzz_check.h"

namespace {

using velk::h264::NalUnit;


bool inside(const NalUnit& u, const uint8_t* data, size_t size) {
  return u.size > 0 && u.data >= data && u.size <= size && size_t(u.data - data) <= size - u.size;
}

void checkSplitters(const uint8_t* data, size_t size) {
  for (const NalUnit& u : velk::h264::splitAnnexB(data, size)) {
    check(inside(u, data, size));
    check(u.data[u.size - 1] != 0);
    for (size_t k = 0; k + 3 <= u.size; ++k)
      check(!(u.data[k] == 0 && u.data[k + 1] == 0 && u.data[k + 2] == 1));
  }
  for (int length_size = 1; length_size <= 4; ++length_size) {
    std::vector<NalUnit> units;
    velk::h264::splitLengthPrefixed(data, size, length_size, &units);
    const uint8_t* after_previous = data;
    for (const NalUnit& u : units) {
      check(inside(u, data, size));
      check(u.data >= after_previous + length_size);
      after_previous = u.data + u.size;
    }
  }
}

void checkSlice(const uint8_t* data, size_t size, int nal_length_size) {
  auto slice = velk::h264::firstSliceOfPacket(data, size, nal_length_size);
  if (slice) {
    check(slice->nal_ref_idc >= 0 && slice->nal_ref_idc <= 3);
    check(slice->slice_type >= 0 && slice->slice_type <= 4);
  }
  const bool non_ref_b = slice && slice->nal_ref_idc == 0 && slice->slice_type == 1;
  check(velk::h264::packetIsNonReferenceB(data, size, nal_length_size) == non_ref_b);
}

void checkSps(const NalUnit& u) {
  auto sps = velk::h264::parseSps(u.data, u.size);
  if (!sps) return;
  check(sps->sps_id >= 0 && sps->sps_id <= 31);
  check(sps->max_num_ref_frames >= 0 && sps->max_num_ref_frames <= 16);
  check(sps->log2_max_frame_num >= 4 && sps->log2_max_frame_num <= 16);
  check(sps->log2_max_poc_lsb >= 4 && sps->log2_max_poc_lsb <= 16);
  const int refs = velk::h264::refFramesAfter(*sps);
  check(refs == -1 || refs == sps->max_num_ref_frames);
}

// The packets of a stream as the demuxer would cut them: each ends with a coded slice.
std::vector<std::pair<size_t, size_t>> cutPackets(const uint8_t* data, size_t size,
                                                  const std::vector<NalUnit>& units) {
  std::vector<std::pair<size_t, size_t>> packets;
  size_t begin = 0;
  for (const NalUnit& u : units) {
    if (u.type() != velk::h264::kNalSlice && u.type() != velk::h264::kNalIdrSlice) continue;
    const size_t end = size_t(u.data - data) + u.size;
    packets.emplace_back(begin, end);
    begin = end;
  }
  if (begin < size) packets.emplace_back(begin, size);
  return packets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t choices = data[0];
  const size_t extradata_size = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
  const uint8_t* extradata = data + 3;
  const uint8_t* stream = extradata + extradata_size;
  const size_t stream_size = size - 3 - extradata_size;

  checkSplitters(extradata, extradata_size);
  checkSplitters(stream, stream_size);
  const int declared = velk::h264::avcCNalLengthSize(extradata, extradata_size);
  check(declared == 0 || declared == 1 || declared == 2 || declared == 4);
  for (int length_size : {0, 1, 2, 4}) checkSlice(stream, stream_size, length_size);

  const int refs = velk::h264::refFramesFromExtradata(extradata, extradata_size, 99);
  check(refs == 99 || (refs >= -1 && refs <= 16));
  for (const NalUnit& u : velk::h264::splitAnnexB(extradata, extradata_size)) checkSps(u);
  for (const NalUnit& u : velk::h264::splitAnnexB(stream, stream_size)) checkSps(u);

  // The model, fed as the decoder path feeds it. Pictures are stand-in pointers that the model
  // only keeps and hands back; a non-reference B packet may be left out (no picture decoded).
  const bool leave_out_non_ref_b = choices & 1;
  velk::h264::RefListModel model;
  model.loadExtradata(extradata, extradata_size);
  std::vector<NalUnit> stream_units;
  if (declared == 0) {
    stream_units = velk::h264::splitAnnexB(stream, stream_size);
  } else {
    velk::h264::splitLengthPrefixed(stream, stream_size, declared, &stream_units);
  }
  auto owner = std::make_shared<std::vector<char>>(1 + stream_size);
  std::set<const velk::TrackedPicture*> handed_out;
  size_t picture_index = 0;
  const size_t reset_after = choices >> 1;  // packets before the model starts over; 0: never
  size_t packet_number = 0;
  for (auto [begin, end] : cutPackets(stream, stream_size, stream_units)) {
    const uint8_t* packet = stream + begin;
    const size_t packet_size = end - begin;
    std::vector<NalUnit> units;
    if (declared == 0) {
      units = velk::h264::splitAnnexB(packet, packet_size);
    } else {
      velk::h264::splitLengthPrefixed(packet, packet_size, declared, &units);
    }
    model.beforeDecode(units);
    std::shared_ptr<velk::TrackedPicture> picture;
    const bool left_out =
        leave_out_non_ref_b && velk::h264::packetIsNonReferenceB(packet, packet_size, declared);
    if (!left_out) {
      picture = std::shared_ptr<velk::TrackedPicture>(
          owner, reinterpret_cast<velk::TrackedPicture*>(owner->data() + picture_index++));
      handed_out.insert(picture.get());
    }
    model.afterDecode(picture);
    if (auto first = model.latestList1First()) check(handed_out.count(first.get()) == 1);
    if (++packet_number == reset_after) model.reset();
  }
  return 0;
}
