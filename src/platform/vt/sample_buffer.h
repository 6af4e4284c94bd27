// Block buffers (a span of bytes) and sample buffers (one compressed frame with its format and
// timing), the unit handed to a decompression session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vt/format_description.h"
#include "platform/vt/types.h"

namespace velk::platform::vt {

class CMBlockBuffer {
 public:
  // A view of memory the caller keeps alive and frees.
  CMBlockBuffer(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  // block_length bytes of its own, zeroed, seen from offset for length bytes.
  CMBlockBuffer(size_t block_length, size_t offset, size_t length)
      : owned_(block_length), data_(owned_.data() + offset), length_(length) {}

  const uint8_t* data() const { return data_; }
  size_t length() const { return length_; }

 private:
  std::vector<uint8_t> owned_;
  const uint8_t* data_;
  size_t length_;
};
using CMBlockBufferRef = std::shared_ptr<CMBlockBuffer>;

// A block buffer over bytes offset_to_data .. offset_to_data + data_length of memory_block.
// With a memory block the buffer neither copies nor frees it (whatever block_allocator says), so
// the caller keeps it alive as long as the buffer is used; without one the buffer allocates
// block_length bytes itself. custom_block_source must be null. Fails with
// kCMBlockBufferBadOffsetParameterErr / kCMBlockBufferBadLengthParameterErr when the range does
// not lie inside the block, kCMBlockBufferBadPointerParameterErr for a null out-pointer or a
// custom source.
OSStatus CMBlockBufferCreateWithMemoryBlock(CFAllocatorRef structure_allocator, void* memory_block,
                                            size_t block_length, CFAllocatorRef block_allocator,
                                            const void* custom_block_source, size_t offset_to_data,
                                            size_t data_length, uint32_t flags,
                                            CMBlockBufferRef* out);
size_t CMBlockBufferGetDataLength(const CMBlockBufferRef& buffer);

class CMSampleBuffer {
 public:
  CMSampleBuffer(CMBlockBufferRef data, CMFormatDescriptionRef format, CMSampleTimingInfo timing)
      : data_(std::move(data)), format_(std::move(format)), timing_(timing) {}

  const CMBlockBufferRef& dataBuffer() const { return data_; }
  const CMFormatDescriptionRef& formatDescription() const { return format_; }
  // Times are kCMTimeInvalid when the sample was made without timing.
  const CMSampleTimingInfo& timing() const { return timing_; }

 private:
  CMBlockBufferRef data_;
  CMFormatDescriptionRef format_;
  CMSampleTimingInfo timing_;
};
using CMSampleBufferRef = std::shared_ptr<const CMSampleBuffer>;

// A sample buffer of one sample: the whole data buffer. data_ready must be true and
// make_data_ready_callback null (the data is always there). Timing entries: 0 or 1; size
// entries: 0 or 1, and then equal to the data length.
OSStatus CMSampleBufferCreate(CFAllocatorRef allocator, const CMBlockBufferRef& data_buffer,
                              bool data_ready, const void* make_data_ready_callback,
                              void* make_data_ready_refcon,
                              const CMFormatDescriptionRef& format_description, long num_samples,
                              long num_sample_timing_entries,
                              const CMSampleTimingInfo* sample_timing_array,
                              long num_sample_size_entries, const size_t* sample_size_array,
                              CMSampleBufferRef* out);
// kCMTimeInvalid for a null buffer or one without timing.
CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBufferRef& buffer);

}  // namespace velk::platform::vt
