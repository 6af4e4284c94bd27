// The system volume: clamping, refusal of non-numbers, observers told of changes only.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/system_volume.h"

namespace velk::platform::audio {
namespace {

TEST(SystemVolume, ClampsIntoZeroToOne) {
  SystemVolume volume;
  const struct {
    float in, out;
  } cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {INFINITY, 1.0f}};
  // Each case expects setValue to accept its input: values out of range, infinity included, are
  // clamped rather than refused, so -1 reads back as 0, and both 2 and infinity read back as 1.
  for (const auto& c : cases) {
    EXPECT_TRUE(volume.setValue(c.in));
    EXPECT_FLOAT_EQ(volume.value(), c.out) << "set " << c.in;
  }
}

TEST(SystemVolume, RefusesNotANumberAndKeepsTheValue) {
  SystemVolume volume;
  volume.setValue(0.3f);
  // NaN is the input refused here: setValue returns false and the earlier 0.3 stays in place.
  EXPECT_FALSE(volume.setValue(NAN));
  EXPECT_FLOAT_EQ(volume.value(), 0.3f);
}

TEST(SystemVolume, ObserversHearChangesUntilRemoved) {
  SystemVolume volume;
  std::vector<float> a, b;
  const uint64_t ta = volume.addObserver([&](float v) { a.push_back(v); });
  volume.addObserver([&](float v) { b.push_back(v); });
  volume.setValue(0.4f);
  volume.setValue(0.4f);  // no change, no call
  // Both observers receive the clamped 1.0, not 7.0.
  volume.setValue(7.0f);  // clamped to 1
  volume.removeObserver(ta);
  // Only the observer added second still hears this, so b ends one entry longer than a.
  volume.setValue(0.1f);
  EXPECT_EQ(a, (std::vector<float>{0.4f, 1.0f}));
  EXPECT_EQ(b, (std::vector<float>{0.4f, 1.0f, 0.1f}));
}

}  // namespace
}  // namespace velk::platform::audio
