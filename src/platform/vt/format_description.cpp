/*
 * Builds immutable H.264 format descriptions from an 'avcC' atom and reads their codec and size
 * back. Creation checks its arguments in a fixed order, parses the record, and then stores a copy
 * of the atom bytes alongside the parsed config in one shared description. The eight-argument
 * overload forwards to the full form with null extensions.
 */
#include "platform/vt/format_description.h"

namespace velk::platform::vt {

OSStatus FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
    CFAllocatorRef /*allocator*/, CMVideoCodecType codec_type, int32_t width, int32_t height,
    FourCharCode atom_type, const uint8_t* atom, size_t atom_length, const void* extensions,
    CMFormatDescriptionRef* out) {
  if (!out) return kCMFormatDescriptionError_InvalidParameter;
  // Cleared before any check, so every failure below leaves *out null rather than holding a
  // description from an earlier call.
  out->reset();
  if (codec_type != kCMVideoCodecType_H264 || atom_type != kAvcCAtomType || extensions)
    return kCMFormatDescriptionError_InvalidParameter;
  if (width <= 0 || height <= 0) return kCMFormatDescriptionError_InvalidParameter;
  AvcDecoderConfig config;
  // Parsing runs after the cheap argument checks, and a description is built only from a record
  // that parseAvcDecoderConfig accepts.
  if (!parseAvcDecoderConfig(atom, atom_length, &config))
    return kCMFormatDescriptionError_InvalidParameter;
  *out = std::make_shared<CMFormatDescription>(codec_type, CMVideoDimensions{width, height},
                                               std::vector<uint8_t>(atom, atom + atom_length),
                                               std::move(config));
  return noErr;
}

OSStatus FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
    CFAllocatorRef allocator, CMVideoCodecType codec_type, int32_t width, int32_t height,
    FourCharCode atom_type, const uint8_t* atom, size_t atom_length, CMFormatDescriptionRef* out) {
  return FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
      allocator, codec_type, width, height, atom_type, atom, atom_length, nullptr, out);
}

CMVideoCodecType CMFormatDescriptionGetMediaSubType(const CMFormatDescriptionRef& description) {
  return description ? description->codecType() : 0;
}

CMVideoDimensions CMVideoFormatDescriptionGetDimensions(const CMFormatDescriptionRef& description) {
  return description ? description->dimensions() : CMVideoDimensions{0, 0};
}

}  // namespace velk::platform::vt
