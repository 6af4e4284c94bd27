#pragma once
// Test buffers for the vector kernels. The usable bytes end exactly where the heap allocation
// ends, so AddressSanitizer reports any access past them; they start after `lead` guard bytes,
// which give odd addresses (lead 1 or 3) and show writes before the start, or at the very start
// of the allocation (lead 0), where AddressSanitizer also reports reads before them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace velk::test {

constexpr uint8_t kGuardByte = 0xA5;

class GuardedBuffer {
 public:
  GuardedBuffer(size_t size, size_t lead)
      : size_(size), lead_(lead), storage_(new uint8_t[lead + size]) {
    std::memset(storage_.get(), kGuardByte, lead + size);
  }
  GuardedBuffer(const GuardedBuffer& other) : GuardedBuffer(other.size_, other.lead_) {
    std::memcpy(storage_.get(), other.storage_.get(), lead_ + size_);
  }
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return storage_.get() + lead_; }
  const uint8_t* data() const { return storage_.get() + lead_; }
  size_t size() const { return size_; }

  void fill(uint8_t value) { std::memset(data(), value, size_); }
  void fillRandom(std::mt19937& rng) {
    for (size_t i = 0; i < size_; ++i) data()[i] = static_cast<uint8_t>(rng());
  }

  // "" when the two buffers hold the same bytes, guards included; else the first difference.
  std::string differenceFrom(const GuardedBuffer& expected) const {
    for (size_t i = 0; i < lead_ + size_; ++i) {
      if (storage_[i] != expected.storage_[i]) {
        const long offset = static_cast<long>(i) - static_cast<long>(lead_);
        return "byte " + std::to_string(offset) + " is " + std::to_string(storage_[i]) +
               ", expected " + std::to_string(expected.storage_[i]);
      }
    }
    return "";
  }

 private:
  size_t size_;
  size_t lead_;
  std::unique_ptr<uint8_t[]> storage_;
};

}  // namespace velk::test
