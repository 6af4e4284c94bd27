// The kernel checks on real NEON: built for ARMv7 with the cross compiler and run under qemu-arm
// by the tests. The cheap checks run in full, the rest sampled, so it stays within seconds.
#include <cstdio>
#include <string>

#include "avdecoder/arm/arm_checks.h"
#include "avdecoder/pcm/pcm_checks.h"

using namespace velk::test;

namespace {

// These tallies run over every check; main's exit status depends only on failures.
int failures = 0;
int checks = 0;

// Every call counts as a check; only a failure is printed, together with its name.
void expectPass(const char* name, const std::string& difference) {
  ++checks;
  if (difference.empty()) return;
  ++failures;
  std::printf("FAIL %s: %s\n", name, difference.c_str());
}

}  // namespace

int main() {
  expectPass("yuv_rgb888a triples", checkYuvRgbTriples(0, 256, 1, 1));
  expectPass("yuv_rgb888a picture", checkYuvRgbPicture(40, 8, 57, -200, 1, 1));
  expectPass("yuv_rgb888a picture", checkYuvRgbPicture(32, 4, 33, -70000, 2, 3));
  expectPass("yuv_rgb888a picture", checkYuvRgbPicture(13, 5, 13, 30000, 3, 0));
  // The factors include odd and negative values, and the third argument follows each factor's low
  // bit.
  for (int factor : {2048, 3000, 4096, 20480, 20479, 32768, 65535, -1, -2048})
    expectPass("amplify_volume 16", checkAmplify(16, factor, factor & 1));
  for (int factor = 0; factor < 256; ++factor) expectPass("amplify_volume 8", checkAmplify(8, factor, 1));
  expectPass("amplify_volume 32", checkAmplify(32, 4096, 1));
  for (int bits : {8, 16, 32, 64})
    for (int direction : {0, 1})
      expectPass("copy_channel_lr", checkCopyChannel(bits, direction, 3, bits + direction, 1));
  for (int width = 8; width <= 200; width += 8)
    for (int pad : {0, 3, 64}) expectPass("yuv_neon_copy", checkYuvNeonCopy(width, 2, pad, width, pad % 2));
  expectPass("non-positive counts", checkNonPositiveCounts());

  // One seed runs on through the mc and transform loops, so every trial gets a distinct seed, and
  // seed % 2 alternates the lead.
  uint32_t seed = 1;
  for (int v = 0; v < 4; ++v)
    for (int h = 0; h < 4; ++h)
      for (bool avg : {false, true})
        for (int rnd : {0, 1})
          for (Pattern pattern : kAllPatterns)
            for (ptrdiff_t stride : {11, 16, 23}) {
              // Only Pattern::Random gets four trials; every other pattern gets one.
              const int trials = pattern == Pattern::Random ? 4 : 1;
              for (int t = 0; t < trials; ++t, ++seed)
                expectPass("vc1 mc", checkVc1Mc(h, v, avg, rnd, stride, pattern, seed, seed % 2));
            }
  for (Transform kind : kAllTransforms)
    for (Coefficients set : kAllCoefficients)
      for (int t = 0; t < 100; ++t, ++seed) expectPass("vc1 transform", checkVc1Transform(kind, set, seed, 13 + t % 3, t % 2));
  // A step of 3 samples the whole int16 DC range, about 21846 values for each kind.
  for (Transform kind : kAllTransforms) expectPass("vc1 dc", checkVc1Dc(kind, -32768, 32768, 3, 13, 1));
  expectPass("edge emulation", checkEdgeEmu(5, 10000));

  std::printf("%d of %d NEON checks failed\n", failures, checks);
  // A nonzero exit tells whoever runs the program that at least one check failed.
  return failures == 0 ? 0 : 1;
}
