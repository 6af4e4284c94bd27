/*
 * Checks computeViewport on a table of picture and view sizes, so that the expected rectangles
 * read as worked numbers. Each case fits (the whole picture inside the view) or fills (the view
 * covered, the picture overhanging). The rectangle is given as x, y, width and height, and is
 * centred in the view. Retina doubles every figure, and a landscape lock treats a portrait view as
 * landscape.
 */
#include <gtest/gtest.h>

#include "player/viewport_rule.h"

namespace velk {
namespace {

struct ViewportCase {
  const char* name;
  ViewportInputs in;
  ViewportRect want;
};

// Builds the inputs in the order picture size, view size in points, then flags, with the landscape
// lock off by default.
ViewportInputs inputs(int bw, int bh, float W, float H, bool retina, bool fill, bool lock = false) {
  ViewportInputs in;
  in.picture_width = bw;
  in.picture_height = bh;
  in.view_width_pt = W;
  in.view_height_pt = H;
  in.retina = retina;
  in.fill = fill;
  in.landscape_lock = lock;
  return in;
}

TEST(ViewportRuleTest, FitsFillsAndCentres) {
  // Worked cases: 1920x1080 fitted to 480x320 scales by 0.25 to 480x270, centred at
  // y=(320-270)/2=25. Filled, it scales by 320/1080 to width 568, so x=(480-568)/2=-44. 640x480
  // fitted scales by 2/3 to 426x320 at x=27. With the lock off, the 320x480 view fits the picture
  // to 320x240 at y=120. A picture smaller than the view is scaled up, as in the last case.
  const ViewportCase cases[] = {
      {"wide fit", inputs(1920, 1080, 480, 320, false, false), {0, 25, 480, 270}},
      {"wide fit retina", inputs(1920, 1080, 480, 320, true, false), {0, 50, 960, 540}},
      {"wide fill", inputs(1920, 1080, 480, 320, false, true), {-44, 0, 568, 320}},
      {"wide fill retina", inputs(1920, 1080, 480, 320, true, true), {-88, 0, 1136, 640}},
      {"tall fit", inputs(640, 480, 480, 320, false, false), {27, 0, 426, 320}},
      {"tall fill", inputs(640, 480, 480, 320, false, true), {0, -20, 480, 360}},
      {"tall fit retina", inputs(640, 480, 480, 320, true, false), {54, 0, 852, 640}},
      {"portrait frame, lockscreen on", inputs(640, 480, 320, 480, false, false, true), {27, 0, 426, 320}},
      {"portrait frame, lockscreen off", inputs(640, 480, 320, 480, false, false, false), {0, 120, 320, 240}},
      {"landscape frame, lockscreen on", inputs(640, 480, 480, 320, false, false, true), {27, 0, 426, 320}},
      {"same shape", inputs(64, 48, 64, 48, false, false), {0, 0, 64, 48}},
      {"picture smaller than the view", inputs(160, 120, 480, 320, false, false), {27, 0, 426, 320}},
  };
  for (const auto& c : cases) {
    const ViewportRect got = computeViewport(c.in);
    // The case name and the rectangle are printed because ViewportRect itself is not printed by
    // gtest here.
    EXPECT_EQ(got, c.want) << c.name << ": got (" << got.x << ", " << got.y << ", " << got.width
                           << ", " << got.height << ")";
  }
}

// An empty picture gives the whole view (doubled on retina), and an empty view gives an empty
// rectangle.
TEST(ViewportRuleTest, DegenerateSizesGiveTheWholeViewWithoutDividingByZero) {
  EXPECT_EQ(computeViewport(inputs(0, 0, 480, 320, false, true)), (ViewportRect{0, 0, 480, 320}));
  EXPECT_EQ(computeViewport(inputs(0, 0, 480, 320, true, false)), (ViewportRect{0, 0, 960, 640}));
  EXPECT_EQ(computeViewport(inputs(640, 480, 0, 0, false, false)), (ViewportRect{0, 0, 0, 0}));
  // A picture that fits to less than a pixel high still fills the height without a zero divisor.
  const ViewportRect thin = computeViewport(inputs(4000, 2, 100, 50, false, true));
  EXPECT_EQ(thin.height, 50);
  EXPECT_GT(thin.width, 100);
}

}  // namespace
}  // namespace velk
