/*
 * Wraps byte blocks and single-sample buffers. A block buffer is built over the caller's memory
 * starting at offset_to_data, or from the lengths alone when no memory is given. A sample buffer
 * ties one block to a format description and one timing entry, and
 * CMSampleBufferGetPresentationTimeStamp reads that timing back.
 */
#include "platform/vt/sample_buffer.h"

namespace velk::platform::vt {

OSStatus CMBlockBufferCreateWithMemoryBlock(CFAllocatorRef /*structure_allocator*/,
                                            void* memory_block, size_t block_length,
                                            CFAllocatorRef /*block_allocator*/,
                                            const void* custom_block_source, size_t offset_to_data,
                                            size_t data_length, uint32_t /*flags*/,
                                            CMBlockBufferRef* out) {
  if (!out) return kCMBlockBufferBadPointerParameterErr;
  out->reset();
  if (custom_block_source) return kCMBlockBufferBadPointerParameterErr;
  // The offset is checked first so that block_length - offset_to_data below cannot wrap. For
  // example, with a block of 100 and an offset of 40, a data_length of 60 passes and 61 fails with
  // the length error.
  if (offset_to_data > block_length) return kCMBlockBufferBadOffsetParameterErr;
  if (data_length > block_length - offset_to_data) return kCMBlockBufferBadLengthParameterErr;
  if (memory_block) {
    *out = std::make_shared<CMBlockBuffer>(static_cast<const uint8_t*>(memory_block) + offset_to_data,
                                           data_length);
  } else {
    *out = std::make_shared<CMBlockBuffer>(block_length, offset_to_data, data_length);
  }
  return noErr;
}

size_t CMBlockBufferGetDataLength(const CMBlockBufferRef& buffer) {
  return buffer ? buffer->length() : 0;
}

OSStatus CMSampleBufferCreate(CFAllocatorRef /*allocator*/, const CMBlockBufferRef& data_buffer,
                              bool data_ready, const void* make_data_ready_callback,
                              void* /*make_data_ready_refcon*/,
                              const CMFormatDescriptionRef& format_description, long num_samples,
                              long num_sample_timing_entries,
                              const CMSampleTimingInfo* sample_timing_array,
                              long num_sample_size_entries, const size_t* sample_size_array,
                              CMSampleBufferRef* out) {
  if (!out) return kCMSampleBufferError_RequiredParameterMissing;
  out->reset();
  // Only data that is already ready is accepted; a deferred make-ready callback is refused.
  if (!data_buffer || !data_ready || make_data_ready_callback)
    return kCMSampleBufferError_RequiredParameterMissing;
  // Exactly one sample is allowed, with zero or one timing entry and zero or one size entry.
  if (num_samples != 1 || num_sample_timing_entries < 0 || num_sample_timing_entries > 1 ||
      num_sample_size_entries < 0 || num_sample_size_entries > 1)
    return kCMSampleBufferError_InvalidEntryCount;
  if ((num_sample_timing_entries == 1 && !sample_timing_array) ||
      (num_sample_size_entries == 1 && !sample_size_array))
    return kCMSampleBufferError_RequiredParameterMissing;
  // A given sample size must equal the block's whole data length: a block of 1000 bytes with a
  // size entry of 999 fails.
  if (num_sample_size_entries == 1 && sample_size_array[0] != data_buffer->length())
    return kCMSampleBufferError_InvalidEntryCount;
  // With no timing entry, all three times are kCMTimeInvalid, so the presentation time read back
  // later is invalid too.
  const CMSampleTimingInfo timing = num_sample_timing_entries == 1
                                        ? sample_timing_array[0]
                                        : CMSampleTimingInfo{kCMTimeInvalid, kCMTimeInvalid,
                                                             kCMTimeInvalid};
  *out = std::make_shared<const CMSampleBuffer>(data_buffer, format_description, timing);
  return noErr;
}

CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBufferRef& buffer) {
  // A null buffer reads as kCMTimeInvalid, the same as a sample made without timing.
  return buffer ? buffer->timing().presentationTimeStamp : kCMTimeInvalid;
}

}  // namespace velk::platform::vt
