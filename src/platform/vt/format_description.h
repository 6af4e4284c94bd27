// Video format descriptions: the codec, the picture size and the codec's configuration atom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vt/avc_config.h"
#include "platform/vt/types.h"

namespace velk::platform::vt {

// Immutable once made; shared by the sessions and sample buffers that use it.
class CMFormatDescription {
 public:
  CMFormatDescription(CMVideoCodecType codec_type, CMVideoDimensions dimensions,
                      std::vector<uint8_t> avcc, AvcDecoderConfig config)
      : codec_type_(codec_type), dimensions_(dimensions), avcc_(std::move(avcc)),
        config_(std::move(config)) {}

  CMVideoCodecType codecType() const { return codec_type_; }
  CMVideoDimensions dimensions() const { return dimensions_; }
  // The 'avcC' atom as given (a copy: the caller may free its bytes after creation).
  const std::vector<uint8_t>& avcC() const { return avcc_; }
  const AvcDecoderConfig& config() const { return config_; }

 private:
  CMVideoCodecType codec_type_;
  CMVideoDimensions dimensions_;
  std::vector<uint8_t> avcc_;
  AvcDecoderConfig config_;
};

using CMFormatDescriptionRef = std::shared_ptr<const CMFormatDescription>;
using CMVideoFormatDescriptionRef = CMFormatDescriptionRef;

// Makes a description of H.264 video ('avc1') of width x height from an 'avcC' atom.
// extensions must be null (none are supported). On failure *out is null and the result is
// kCMFormatDescriptionError_InvalidParameter: another codec or atom type, a size of 0 or less,
// no bytes, or a malformed record (parseAvcDecoderConfig).
OSStatus FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
    CFAllocatorRef allocator, CMVideoCodecType codec_type, int32_t width, int32_t height,
    FourCharCode atom_type, const uint8_t* atom, size_t atom_length, const void* extensions,
    CMFormatDescriptionRef* out);

// The older form of the same call, with the out-pointer in eighth place.
OSStatus FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
    CFAllocatorRef allocator, CMVideoCodecType codec_type, int32_t width, int32_t height,
    FourCharCode atom_type, const uint8_t* atom, size_t atom_length, CMFormatDescriptionRef* out);

// 0 for a null description.
CMVideoCodecType CMFormatDescriptionGetMediaSubType(const CMFormatDescriptionRef& description);
// {0, 0} for a null description.
CMVideoDimensions CMVideoFormatDescriptionGetDimensions(const CMFormatDescriptionRef& description);

}  // namespace velk::platform::vt
