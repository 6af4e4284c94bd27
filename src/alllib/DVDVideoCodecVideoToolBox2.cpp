/*
 * Decodes H.264 packets through a VideoToolbox session whose state is one module-wide object. Init
 * reads the stream's extradata, builds an avcC atom and a format description from it, and opens
 * the session. Decode rewrites each packet's NAL framing when needed and submits it with a small
 * time map; the session's callback copies each decoded picture's size and times into the frame
 * list, keyed by that time. GetPicture takes the earliest frame and copies its planes into the
 * caller's slot, while Reset, Drain and Dispose wait for, drain or tear down the session. Init
 * calls Dispose first, so it may be called again for a new stream.
 */
#include "alllib/DVDVideoCodecVideoToolBox2.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alllib/avcc_record.h"
#include "alllib/vt_frame_list.h"
#include "avdecoder/alllib.h"
#include "avdecoder/pcm/pcm.h"
#include "platform/vt/vt.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace velk {

namespace vt = platform::vt;

namespace {

constexpr const char* kDisplayTimeKey = "VideoDisplay_TIME";
constexpr const char* kDtsKey = "VideoDisplay_DTS";
constexpr const char* kPtsKey = "VideoDisplay_PTS";
constexpr double kDisplayTime = 2000.0;
constexpr int kMinExtradataBytes = 7;
constexpr size_t kNalLengthByte = 4;
constexpr uint8_t kThreeByteLengths = 0xFE;
constexpr uint8_t kFourByteLengths = 0xFF;
constexpr float kOsWithNinthArgument = 4.3f;
constexpr vt::VTDecodeInfoFlags kFrameDroppedBit = 1u << 1;

// The frame-info record that travels with each packet through the session.
using FrameInfo = std::map<std::string, double>;

// Reads one time from the map sent with the packet; an empty refcon or a missing key both give -1.
double infoValue(const vt::FrameRefCon& refcon, const char* key) {
  const auto* info = static_cast<const FrameInfo*>(refcon.get());
  if (!info) return -1.0;
  auto it = info->find(key);
  return it == info->end() ? -1.0 : it->second;
}

// The module's state. Written by init, dispose and the video thread's submissions; the frame
// list guards itself.
struct VideoToolboxState {
  DecoderHandle* handle = nullptr;
  vt::CMFormatDescriptionRef format;
  vt::VTDecompressionSessionRef session;
  VtFrameList list;
  // The size used for the session's buffer attributes and for the copy in GetPicture, taken from
  // the stream rather than from each decoded picture.
  int widthmod8 = 0;
  int heightmod2 = 0;
  // Init clears both conversion flags and then sets at most one: start codes to length prefixes,
  // or three-byte lengths widened to four.
  uint8_t m_convert_bytestream = 0;
  uint8_t m_convert_3byteTo4byteNALSize = 0;
  // Passed as the decode flags on every submission; a successful init sets it to 0.
  uint8_t m_DropPictures = 0;
};

VideoToolboxState& state() {
  static VideoToolboxState s;
  return s;
}

void VTDecoderCallback(void* /*refcon*/, const vt::FrameRefCon& frame_info, vt::OSStatus status,
                       vt::VTDecodeInfoFlags info_flags, const vt::CVImageBufferRef& image,
                       vt::CMTime /*pts*/, vt::CMTime /*duration*/) {
  // Failed, empty or dropped output (bit 1 of the info flags) adds nothing to the list.
  if (status != vt::noErr || !image || (info_flags & kFrameDroppedBit)) return;
  VtDecodedFrame frame;
  frame.pixel_format = vt::CVPixelBufferGetPixelFormatType(image);
  // For planar formats the size of plane 0, the luma plane, is recorded.
  if (vt::CVPixelBufferIsPlanar(image)) {
    frame.width = int(vt::CVPixelBufferGetWidthOfPlane(image, 0));
    frame.height = int(vt::CVPixelBufferGetHeightOfPlane(image, 0));
  } else {
    frame.width = int(vt::CVPixelBufferGetWidth(image));
    frame.height = int(vt::CVPixelBufferGetHeight(image));
  }
  // Retained so the picture outlives the callback; the frame in the list holds that reference.
  frame.picture = vt::CVBufferRetain(image);
  frame.dts_ms = infoValue(frame_info, kDtsKey);
  frame.pts_ms = infoValue(frame_info, kPtsKey);
  frame.time_ms = infoValue(frame_info, kDisplayTimeKey);
  // The submission put the packet's time in the decode time, so this sorts by presentation.
  frame.sort_key = frame.dts_ms;
  state().list.insert(std::move(frame));
}

vt::OSStatus createFormatDescription(const VideoToolboxStream& stream, const uint8_t* atom,
                                     size_t atom_length, vt::CMFormatDescriptionRef* out) {
  // Systems below 4.3 take the eight-argument form; later ones take an extra argument, passed as
  // null.
  if (stream.iosversion < kOsWithNinthArgument) {
    return vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
        vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, stream.width, stream.height,
        vt::kAvcCAtomType, atom, atom_length, out);
  }
  return vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
      vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, stream.width, stream.height,
      vt::kAvcCAtomType, atom, atom_length, nullptr, out);
}

// The packet's data as the session wants it (four-byte NAL lengths where the stream's are not
// already the avcC's). False when the packet's own NAL lengths do not fit it.
bool sessionData(const VideoToolboxState& s, const AVPacket* pkt, std::vector<uint8_t>* converted,
                 const uint8_t** data, size_t* size) {
  // The size is positive here, because Decode returns before this for a size of zero or less.
  const auto in_size = static_cast<size_t>(pkt->size);
  if (s.m_convert_bytestream) {
    *converted = vtb::startCodesToLengthPrefixed(pkt->data, in_size);
  } else if (s.m_convert_3byteTo4byteNALSize) {
    if (!vtb::widenNalLengths(pkt->data, in_size, converted)) return false;
  } else {
    *data = pkt->data;
    *size = in_size;
    return true;
  }
  *data = converted->data();
  *size = converted->size();
  // An empty conversion counts as failure, so no empty block is ever submitted.
  return !converted->empty();
}

}  // namespace

int videotoolbox_init(const VideoToolboxStream& stream) {
  VideoToolboxState& s = state();
  // The list is reset to the normal depth before any check can fail, so a failed init leaves no
  // frames and no session.
  videotoolbox_Dispose();
  s.list.reset(VtFrameList::kDepth);
  s.handle = stream.handle;
  s.widthmod8 = stream.widthmod8;
  s.heightmod2 = stream.heightmod2;
  s.m_convert_bytestream = 0;
  s.m_convert_3byteTo4byteNALSize = 0;

  // A non-positive size or extradata under 7 bytes returns 0 with no session, after which Decode
  // returns -1 for any packet with data.
  if (stream.width <= 0 || stream.height <= 0) return 0;
  if (!stream.extradata || stream.extradata_size < kMinExtradataBytes) return 0;
  const uint8_t* extradata = stream.extradata;
  const auto extradata_size = static_cast<size_t>(stream.extradata_size);

  std::vector<uint8_t> atom;
  switch (vtb::extradataLayout(extradata, extradata_size)) {
    case vtb::ExtradataLayout::kAvcC:
      atom.assign(extradata, extradata + extradata_size);
      // Byte 4 of an avcC holds the NAL length size in its low two bits: 0xFE means three-byte
      // lengths, 0xFF four; the atom claims four and every packet is widened to match.
      if (atom[kNalLengthByte] == kThreeByteLengths) {
        atom[kNalLengthByte] = kFourByteLengths;
        s.m_convert_3byteTo4byteNALSize = 1;
      }
      break;
    case vtb::ExtradataLayout::kStartCodes:
      // Start-code extradata means the packets use start codes too, so each is rewritten to length
      // prefixes.
      s.m_convert_bytestream = 1;
      atom = vtb::buildAvcC(extradata, extradata_size, vtb::ExtradataLayout::kStartCodes);
      break;
    case vtb::ExtradataLayout::kLengthPrefixed:
      atom = vtb::buildAvcC(extradata, extradata_size, vtb::ExtradataLayout::kLengthPrefixed);
      break;
  }
  if (atom.empty()) return 0;  // no SPS

  vt::CMFormatDescriptionRef format;
  if (createFormatDescription(stream, atom.data(), atom.size(), &format) != vt::noErr || !format) {
    return 0;
  }
  s.format = std::move(format);
  // The format is released when the session cannot be made, so init leaves neither half.
  if (videotoolbox_CreateVTSession() != 1) {
    s.format.reset();
    return 0;
  }
  s.m_DropPictures = 0;
  // Streams with more than five reference frames get the deeper list.
  if (stream.max_ref_frames > 5) s.list.reset(VtFrameList::kDeepDepth);
  return 1;
}

int videotoolbox_CreateVTSession() {
  VideoToolboxState& s = state();
  vt::CVPixelBufferAttributes attributes;
  attributes.pixelFormatType = vt::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
  attributes.width = s.widthmod8;
  attributes.height = s.heightmod2;
  vt::VTDecompressionOutputCallbackRecord callback;
  callback.decompressionOutputCallback = &VTDecoderCallback;
  callback.decompressionOutputRefCon = nullptr;
  vt::VTDecompressionSessionRef session;
  if (vt::VTDecompressionSessionCreate(vt::kCFAllocatorDefault, s.format, nullptr, &attributes,
                                       &callback, &session) != vt::noErr || !session) {
    return 0;
  }
  s.session = std::move(session);
  return 1;
}

int videotoolbox_Decode(const VelkPacket* pkt) {
  VideoToolboxState& s = state();
  if (!pkt || !pkt->av) return 0;
  const AVPacket* av = pkt->av;
  // The time is pts, else dts, else 0, converted to milliseconds before the empty-packet check.
  int64_t ts = av->pts != AV_NOPTS_VALUE ? av->pts : av->dts != AV_NOPTS_VALUE ? av->dts : 0;
  const double t_ms = double(getpts_q2d(s.handle, ts, nullptr, 1));
  if (!av->data || av->size <= 0) return 0;
  // A packet with data but no session is an error (-1), unlike an empty packet (0).
  if (!s.session) return -1;

  std::vector<uint8_t> converted;
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!sessionData(s, av, &converted, &data, &size)) return -1;

  vt::CMBlockBufferRef block;
  // The block points at `data` without copying or freeing it (kCFAllocatorNull), so `converted`
  // must stay alive while the session can read it.
  if (vt::CMBlockBufferCreateWithMemoryBlock(vt::kCFAllocatorDefault, const_cast<uint8_t*>(data),
                                             size, vt::kCFAllocatorNull, nullptr, 0, size, 0,
                                             &block) != vt::noErr) {
    return -1;
  }
  vt::CMSampleBufferRef sample;
  if (vt::CMSampleBufferCreate(vt::kCFAllocatorDefault, block, true, nullptr, nullptr, s.format, 1,
                               0, nullptr, 0, nullptr, &sample) != vt::noErr) {
    return -1;
  }
  // The display time is always the fixed 2000; DTS and PTS both carry the packet's time.
  auto info = std::make_shared<const FrameInfo>(
      FrameInfo{{kDisplayTimeKey, kDisplayTime}, {kDtsKey, t_ms}, {kPtsKey, t_ms}});
  vt::VTDecodeInfoFlags info_flags = 0;
  const vt::OSStatus status =
      vt::VTDecompressionSessionDecodeFrame(s.session, sample, s.m_DropPictures, info, &info_flags);
  return status == vt::noErr ? 0 : -1;
}

// Returns 0 once the list reports ready and 1 otherwise.
int videotoolbox_Get_buf_space() { return state().list.ready() ? 0 : 1; }

// The cast truncates the list's earliest time to whole milliseconds.
int64_t videotoolbox_GetPts() { return static_cast<int64_t>(state().list.earliestPts()); }

int videotoolbox_GetPicture(const VideoToolboxSlot& slot, int64_t* pts_ms) {
  VideoToolboxState& s = state();
  // Not ready returns 0 with the slot and pts untouched; otherwise 1, even when the copy is
  // skipped.
  if (!s.list.ready()) return 0;
  const int w = s.widthmod8, h = s.heightmod2;
  s.list.takeEarliest([&](const VtDecodedFrame& frame) {
    if (pts_ms) *pts_ms = static_cast<int64_t>(frame.pts_ms);
    const vt::CVPixelBufferRef& pic = frame.picture;
    vt::CVPixelBufferLockBaseAddress(pic, vt::kCVPixelBufferLock_ReadOnly);
    const size_t luma_stride = vt::CVPixelBufferGetBytesPerRowOfPlane(pic, 0);
    const size_t chroma_stride = vt::CVPixelBufferGetBytesPerRowOfPlane(pic, 1);
    const auto* luma = static_cast<const uint8_t*>(vt::CVPixelBufferGetBaseAddressOfPlane(pic, 0));
    const auto* chroma = static_cast<const uint8_t*>(vt::CVPixelBufferGetBaseAddressOfPlane(pic, 1));
    // A picture smaller than the ring's slot (or no slot) would be read or written out of
    // bounds: nothing is copied then.
    const bool fits = luma && chroma && slot.y && slot.u && slot.v && w > 0 && h > 0 &&
                      luma_stride >= size_t(w) && chroma_stride >= size_t(w) &&
                      vt::CVPixelBufferGetHeightOfPlane(pic, 0) >= size_t(h) &&
                      vt::CVPixelBufferGetHeightOfPlane(pic, 1) >= size_t(h / 2);
    if (luma_stride != 0 && fits) {
      // Luma is copied row by row because the source stride may exceed w, while the slot is packed
      // at w bytes per row.
      for (int row = 0; row < h; ++row) {
        std::memcpy(slot.y + size_t(row) * size_t(w), luma + size_t(row) * luma_stride, size_t(w));
      }
      // The interleaved chroma plane of the bi-planar 4:2:0 format goes to u and v over h/2 rows;
      // the width is passed as 64-byte blocks and remaining 8-byte blocks, e.g. w = 1000 gives 15
      // and 5, with stride minus w as each row's padding.
      yuv_neon_copy(chroma, slot.u, slot.v, h / 2, w / 64, (w % 64) / 8,
                    static_cast<int>(chroma_stride - size_t(w)));
    }
    vt::CVPixelBufferUnlockBaseAddress(pic, vt::kCVPixelBufferLock_ReadOnly);
  });
  return 1;
}

int videotoolbox_Drain() {
  VideoToolboxState& s = state();
  // Only the first call waits for pending frames and starts draining; later calls just return the
  // count.
  if (!s.list.draining()) {
    // The decoder keeps pictures for reordering until it is told that no packet follows.
    if (s.session) vt::VTDecompressionSessionWaitForAsynchronousFrames(s.session);
    s.list.startDrain();
  }
  return s.list.count();
}

void videotoolbox_Reset() {
  VideoToolboxState& s = state();
  // Pending frames are delivered before the clear rather than landing in the list after it.
  if (s.session) vt::VTDecompressionSessionWaitForAsynchronousFrames(s.session);
  s.list.clear();
}

void videotoolbox_Dispose() {
  VideoToolboxState& s = state();
  if (s.session) {
    // The session is invalidated before its reference is dropped.
    vt::VTDecompressionSessionInvalidate(s.session);
    s.session.reset();
  }
  s.format.reset();
  s.list.clear();
}

void videotoolbox_end() {
  videotoolbox_Dispose();
  // Unlike Dispose, this also forgets the handle, which the next init sets again.
  state().handle = nullptr;
}

int videotoolbox_ListDepth() { return state().list.depth(); }

}  // namespace velk
