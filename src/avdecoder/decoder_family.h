// The video decoder families that the per-packet switches and the next reference picture treat
// alike.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace velk {

enum class DecoderFamily {
  kH264,
  kH263,       // H.263 and MPEG-4 part 2 and their relatives (msmpeg4, wmv1/2, flv)
  kH261,
  kRealVideo,  // RealVideo 3 and 4
  kVc1,        // VC-1 and WMV3 video
  kVc1Image,   // their still-image variants
  kMpeg12,     // MPEG-1 and MPEG-2 video
  kOther,
};

inline DecoderFamily decoderFamilyOf(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
      return DecoderFamily::kH264;
    case AV_CODEC_ID_H263: case AV_CODEC_ID_H263P: case AV_CODEC_ID_H263I:
    case AV_CODEC_ID_FLV1: case AV_CODEC_ID_MPEG4: case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2: case AV_CODEC_ID_MSMPEG4V3: case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
      return DecoderFamily::kH263;
    case AV_CODEC_ID_H261:
      return DecoderFamily::kH261;
    case AV_CODEC_ID_RV30: case AV_CODEC_ID_RV40:
      return DecoderFamily::kRealVideo;
    case AV_CODEC_ID_VC1: case AV_CODEC_ID_WMV3:
      return DecoderFamily::kVc1;
    case AV_CODEC_ID_VC1IMAGE: case AV_CODEC_ID_WMV3IMAGE:
      return DecoderFamily::kVc1Image;
    case AV_CODEC_ID_MPEG1VIDEO: case AV_CODEC_ID_MPEG2VIDEO:
      return DecoderFamily::kMpeg12;
    default:
      return DecoderFamily::kOther;
  }
}

}  // namespace velk
