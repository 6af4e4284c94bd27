// The drawn widgets, checked on the pixels they draw.
#include <gtest/gtest.h>

#include <map>

#include "app/widgets/custom_cell_background.h"
#include "app/widgets/custom_header.h"
#include "app/widgets/custom_navigation_bar.h"
#include "app/widgets/custom_progress_view.h"
#include "app/widgets/custom_tool_bar.h"
#include "app/widgets/draw_linear_gradient.h"
#include "app/widgets/nav_bar_background_gradient_view.h"
#include "platform/ui/image_store.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/harness.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::ui::testing::UiHarness;

// Named pictures of one flat colour each, so that a pixel tells which picture drew it.
class FlatImages : public ImageProvider {
 public:
  // Maps a picture name to the size and single colour of the image made for it.
  std::map<std::string, std::pair<Size, Color>> pictures;
  // An unknown name yields null. The progress test relies on this to draw with its pictures
  // missing.
  ImagePtr load(const std::string& name) override {
    auto it = pictures.find(name);
    if (it == pictures.end()) return nullptr;
    return Image::filled(int(it->second.first.width), int(it->second.first.height), it->second.second, name);
  }
};

::testing::AssertionResult near(const Bitmap& b, int x, int y, Color want, float tol = 0.02f) {
  // Every channel, alpha included, must be within the tolerance. A miss reports the pixel found
  // and the one wanted.
  Color c = b.colorAt(x, y);
  if (std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol &&
      std::abs(c.a - want.a) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << c.r << "," << c.g << "," << c.b
                                       << "," << c.a << "), want (" << want.r << "," << want.g << "," << want.b
                                       << "," << want.a << ")";
}

// fillRect insets one point at the left and top, truncates W = width − 2, and takes floor(W ×
// progress) as the fill's width; its height is height − 3. For example, 32 × 11 at 0.333 gives W =
// 30 and 9.99, so 9 × 8.
TEST(CustomProgressView, FillRectFollowsTheTruncatedWidth) {
  struct Case {
    Rect rect;
    float progress;
    Rect want;
  };
  const Case cases[] = {
      {Rect(0, 0, 100, 9), 0.0f, Rect(1, 1, 0, 6)},
      {Rect(0, 0, 100, 9), 1.0f, Rect(1, 1, 98, 6)},
      {Rect(0, 0, 101.5f, 9), 0.5f, Rect(1, 1, 49, 6)},   // W = 99, F = floor(49.5)
      {Rect(0, 0, 32, 11), 0.333f, Rect(1, 1, 9, 8)},     // floor(9.99)
      {Rect(5, 7, 52.9f, 20), 0.5f, Rect(6, 8, 25, 17)},  // W = trunc(50.9) = 50
  };
  for (const Case& c : cases)
    EXPECT_EQ(CustomProgressView::fillRect(c.rect, c.progress), c.want)
        << c.rect.width() << " at " << c.progress;
}

TEST(CustomProgressView, DrawsTheTrackAndTheFillInsideIt) {
  UiHarness h;
  FlatImages images;
  images.pictures["progressbar.png"] = {Size{20, 19}, Color::red()};
  images.pictures["progressbarfill.png"] = {Size{18, 17}, Color::blue()};
  setImageProvider(&images);
  auto bar = std::make_shared<CustomProgressView>(Rect(0, 0, 100, 20));

  // At zero progress the fill has no width, so every sampled pixel is the red track.
  bar->setProgress(0);
  auto empty = renderView(*bar);
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {50, 10}, {99, 19}}) EXPECT_TRUE(near(*empty, x, y, Color::red()));

  bar->setProgress(1);
  auto full = renderView(*bar);
  // The fill: 98 x 17 at (1, 1), two points narrower and three shorter than the track.
  EXPECT_TRUE(near(*full, 1, 1, Color::blue()));
  EXPECT_TRUE(near(*full, 98, 17, Color::blue()));
  // These points lie outside the 98 × 17 fill rectangle: the left and right columns, the top row,
  // and the two bottom rows.
  EXPECT_TRUE(near(*full, 0, 10, Color::red()));
  EXPECT_TRUE(near(*full, 99, 10, Color::red()));
  EXPECT_TRUE(near(*full, 50, 0, Color::red()));
  EXPECT_TRUE(near(*full, 50, 18, Color::red()));
  EXPECT_TRUE(near(*full, 50, 19, Color::red()));

  // Without its pictures the bar draws nothing and does not fail.
  images.pictures.clear();
  // With the map emptied, both picture loads return null.
  setImageProvider(&images);
  EXPECT_TRUE(near(*renderView(*bar), 50, 10, Color::clear()));
  // Restores the default image provider for the tests that follow.
  setImageProvider(nullptr);
}

// The coloured box is always 40 high at y = 5. The paper starts at y = 45 and takes the rest of
// the height, which is none for a 45-point header and 15 for a 60-point one.
TEST(CustomHeader, LayoutPlacesTheBoxAndThePaper) {
  UiHarness h;
  struct Case {
    float height;
    Rect paper;
  };
  for (const Case& c : {Case{45, Rect(0, 45, 300, 0)}, Case{60, Rect(0, 45, 300, 15)}}) {
    auto header = std::make_shared<CustomHeader>(Rect(0, 0, 300, c.height));
    header->layoutIfNeeded();
    EXPECT_EQ(header->coloredBoxRect(), Rect(0, 5, 300, 40));
    EXPECT_EQ(header->paperRect(), c.paper);
    EXPECT_EQ(header->titleLabel()->frame(), Rect(0, 5, 300, 40));
  }
  // Title font, colour and alignment, and the two default colours, on a header that has not been
  // laid out.
  auto header = std::make_shared<CustomHeader>(Rect(0, 0, 300, 60));
  EXPECT_EQ(header->titleLabel()->font(), Font::boldSystem(20));
  EXPECT_EQ(header->titleLabel()->textColor(), Color::whiteColor());
  EXPECT_EQ(header->titleLabel()->textAlignment(), TextAlignment::Center);
  EXPECT_EQ(header->lightColor(), Color::rgb255(105, 179, 216));
  EXPECT_EQ(header->darkColor(), Color::rgb255(21, 92, 136));
  EXPECT_FALSE(header->isOpaque());
}

TEST(CustomHeader, DrawsPaperThenTheShadowedLightBox) {
  UiHarness h;
  auto header = std::make_shared<CustomHeader>(Rect(0, 0, 100, 60));
  auto px = renderView(*header);
  const Color paper = Color::grey255(50);
  // Row 0 lies above the box, which starts at y = 5, and nothing is drawn there.
  EXPECT_TRUE(near(*px, 50, 0, Color::clear()));  // above the box: nothing
  EXPECT_TRUE(near(*px, 50, 20, Color::rgb255(105, 179, 216)));
  // Row 58 lies in the paper under the box, drawn in grey 50.
  EXPECT_TRUE(near(*px, 50, 58, paper));

  // A 45-point header has no paper: the box reaches the bottom edge.
  auto short_header = std::make_shared<CustomHeader>(Rect(0, 0, 100, 45));
  // Row 44 is the box's last row, with nothing below it.
  EXPECT_TRUE(near(*renderView(*short_header), 50, 44, Color::rgb255(105, 179, 216)));

  // The dark colour is not drawn; the light colour is.
  header->setDarkColor(Color::red());
  header->setLightColor(Color(0, 1, 0, 1));
  auto recoloured = renderView(*header);
  EXPECT_TRUE(near(*recoloured, 50, 20, Color(0, 1, 0, 1)));
  // Changing the colours leaves the paper untouched.
  EXPECT_TRUE(near(*recoloured, 50, 58, paper));
}

// Locations run from the bottom, so location l sits at y = height × (1 − l). The top row is the
// lightest stop and row 199 the darkest.
TEST(NavBarBackgroundGradientView, LightAtTheTopDarkAtTheBottom) {
  UiHarness h;
  auto v = std::make_shared<NavBarBackgroundGradientView>(Rect(0, 0, 50, 200.4f));
  auto px = renderView(*v);
  EXPECT_TRUE(near(*px, 10, 0, Color(0.620f, 0.676f, 0.754f, 1)));
  EXPECT_TRUE(near(*px, 10, 199, Color(0.351f, 0.444f, 0.573f, 1)));
  // Location 0.743 lies 0.257 of the height from the top.
  EXPECT_TRUE(near(*px, 10, int(200 * 0.257f), Color(0.563f, 0.627f, 0.713f, 1), 0.03f));
  // Between the stops at 0.465 and 0.498.
  EXPECT_TRUE(near(*px, 10, int(200 * (1 - 0.48f)), Color(0.45f, 0.53f, 0.645f, 1), 0.03f));
}

// The view's own background is clear, yet each sampled pixel, corners included, is drawn as flat
// grey 50.
TEST(CustomCellBackground, FlatDarkGreyOverATransparentView) {
  UiHarness h;
  auto v = std::make_shared<CustomCellBackground>(Rect(0, 0, 40, 30));
  EXPECT_FALSE(v->isOpaque());
  EXPECT_TRUE(v->backgroundColor().isClear());
  auto px = renderView(*v);
  for (auto [x, y] : {std::pair{0, 0}, {20, 15}, {39, 29}}) EXPECT_TRUE(near(*px, x, y, Color::grey255(50)));
}

// The gradient goes from red on row 10 to blue on row 29, and pixels outside its 20 × 20 rectangle
// stay clear.
TEST(DrawLinearGradient, VerticalInsideTheRectangleOnly) {
  UiHarness h;
  struct Panel : View {
    using View::View;
    void draw(Painter& p, const Rect&) override {
      drawLinearGradient(p, Rect(10, 10, 20, 20), Color::red(), Color::blue());
      // The clip is restored: this fill covers the corner outside the gradient.
      p.fillRect(Rect(0, 35, 5, 5), Color(0, 1, 0, 1));
    }
  };
  auto v = std::make_shared<Panel>(Rect(0, 0, 40, 40));
  auto px = renderView(*v);
  EXPECT_TRUE(near(*px, 5, 5, Color::clear()));
  EXPECT_TRUE(near(*px, 35, 20, Color::clear()));
  EXPECT_TRUE(near(*px, 20, 10, Color::red(), 0.05f));
  EXPECT_TRUE(near(*px, 20, 29, Color::blue(), 0.05f));
  EXPECT_TRUE(near(*px, 2, 37, Color(0, 1, 0, 1)));
}

// Each bar's picture covers the whole bar, from corner to corner, even though the picture is only
// 4 × 4.
TEST(Bars, NavigationBarAndToolbarShowTheirPictures) {
  UiHarness h;
  FlatImages images;
  images.pictures["Bgtop.png"] = {Size{4, 4}, Color(0, 1, 0, 1)};
  images.pictures["Bgbottom.png"] = {Size{4, 4}, Color::blue()};
  setImageProvider(&images);
  auto nav = std::make_shared<CustomNavigationBar>(Rect(0, 0, 320, 44));
  auto tool = std::make_shared<CustomToolBar>(Rect(0, 0, 320, 44));
  auto top = renderView(*nav), bottom = renderView(*tool);
  for (auto [x, y] : {std::pair{0, 0}, {160, 2}, {319, 43}}) {
    EXPECT_TRUE(near(*top, x, y, Color(0, 1, 0, 1)));
    EXPECT_TRUE(near(*bottom, x, y, Color::blue()));
  }
  setImageProvider(nullptr);
}

}  // namespace
}  // namespace velk
