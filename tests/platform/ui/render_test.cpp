// Headless drawing of a window to pixels and PNG, and describe() of the visible tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/ui/action_sheet.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/describe.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/label.h"
#include "platform/ui/painter.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"
#include "support/paths.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

void expectColor(const Bitmap& b, int x, int y, Color want, float tolerance = 0.02f) {
  Color c = b.colorAt(x, y);
  EXPECT_NEAR(c.r, want.r, tolerance) << x << "," << y;
  EXPECT_NEAR(c.g, want.g, tolerance) << x << "," << y;
  EXPECT_NEAR(c.b, want.b, tolerance) << x << "," << y;
  EXPECT_NEAR(c.a, want.a, tolerance) << x << "," << y;
}

struct Scene {
  std::shared_ptr<ViewController> vc = std::make_shared<ViewController>();
  std::shared_ptr<View> red = std::make_shared<View>(Rect(0, 0, 100, 100));
  std::shared_ptr<View> hidden_blue = std::make_shared<View>(Rect(0, 0, 50, 50));
  std::shared_ptr<View> half_green = std::make_shared<View>(Rect(100, 0, 100, 100));
  std::shared_ptr<Label> label = std::make_shared<Label>(Rect(0, 200, 320, 40));
  Scene() {
    vc->view().setBackgroundColor(Color::whiteColor());
    red->setBackgroundColor(Color::red());
    hidden_blue->setBackgroundColor(Color::blue());
    hidden_blue->setHidden(true);
    half_green->setBackgroundColor(Color(0, 1, 0, 1));
    half_green->setAlpha(0.5f);
    label->setText("Hello \xE4\xBD\xA0\xE5\xA5\xBD");  // a script DejaVu lacks: font fallback
    label->setTag(9);
    red->addSubview(hidden_blue);
    for (auto& v : {red, half_green, std::static_pointer_cast<View>(label)}) vc->view().addSubview(v);
  }
};

TEST(Render, SnapshotDrawsTheVisibleTreeWithoutADisplay) {
  UiHarness h;
  setTextMetrics(nullptr);  // real text
  Scene s;
  h.show(s.vc);
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();
  test::TempDir dir;
  ASSERT_TRUE(snapshot(h.window(), dir / "w.png"));
  auto png = Bitmap::readPNG(dir / "w.png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->width, 320);
  EXPECT_EQ(png->height, 480);
  expectColor(*png, 10, 10, Color::red());          // the hidden blue view is not drawn
  expectColor(*png, 150, 50, Color(0.5f, 1, 0.5f, 1));  // half green over white
  expectColor(*png, 300, 150, Color::whiteColor());

  // Text leaves dark pixels in the label, also where the fallback font draws.
  int dark_left = 0, dark_right = 0;
  for (int y = 200; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (png->colorAt(x, y).r < 0.5f) ++(x < 60 ? dark_left : dark_right);
  EXPECT_GT(dark_left, 20);
  EXPECT_GT(dark_right, 20);
  setTextMetrics(nullptr);
}

// A label no higher than its font size (a list row's bold name): its line is taller than the
// label and centred on it, and the marks over a capital (the dots of "Ü") still show above its
// frame; a label that clips to its bounds cuts them off.
TEST(Render, ALabelShorterThanItsLineKeepsTheMarksAboveItsCapitals) {
  UiHarness h;
  setTextMetrics(nullptr);
  auto vc = std::make_shared<ViewController>();
  vc->view().setBackgroundColor(Color::black());
  const Rect frame(20, 100, 200, 16);
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::boldSystem(16));
  label->setTextColor(Color::whiteColor());
  label->setShadowColor(Color::black());
  label->setShadowOffset(Size{2, 2});
  vc->view().addSubview(label);
  h.show(vc);
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();
  // The brightest pixel of the rows just above the label's frame.
  auto brightestAbove = [&] {
    const auto bmp = renderWindow(h.window());
    float brightest = 0;
    for (int y = static_cast<int>(frame.y()) - 4; y < static_cast<int>(frame.y()); ++y)
      for (int x = static_cast<int>(frame.x()); x < static_cast<int>(frame.maxX()); ++x)
        brightest = std::max(brightest, bmp->colorAt(x, y).r);
    return brightest;
  };
  label->setText("Ubung");
  EXPECT_LT(brightestAbove(), 0.1f);  // nothing reaches above a plain capital
  for (const char* text : {"\xC3\x9C" "bung", "\xC3\x84rger", "\xC3\x96l"}) {
    SCOPED_TRACE(text);
    label->setText(text);
    EXPECT_GT(brightestAbove(), 0.5f);
    label->layer().masksToBounds = true;
    EXPECT_LT(brightestAbove(), 0.1f);
    label->layer().masksToBounds = false;
  }
  setTextMetrics(nullptr);
}

TEST(Render, StretchedImageKeepsItsCaps) {
  // A 3x3 image whose centre pixel is a different colour: drawn stretchable with caps of 1, the
  // edges stay one pixel wide and the centre colour fills the middle.
  Bitmap b(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      uint32_t v = (x == 1 && y == 1) ? 0xff0000ffu : 0xffff0000u;
      std::memcpy(b.pixels.data() + y * b.stride + 4 * x, &v, 4);
    }
  auto img = std::make_shared<Image>(std::make_shared<Bitmap>(b))->stretchable(1, 1);
  auto v = std::make_shared<View>(Rect(0, 0, 30, 20));
  struct Drawn : View {
    ImagePtr img;
    using View::View;
    void draw(Painter& p, const Rect& r) override { p.drawImage(*img, r); }
  };
  auto d = std::make_shared<Drawn>(Rect(0, 0, 30, 20));
  d->img = img;
  auto out = renderView(*d);
  expectColor(*out, 0, 10, Color::red());
  expectColor(*out, 15, 0, Color::red());
  expectColor(*out, 15, 10, Color::blue());
  expectColor(*out, 28, 10, Color::blue(), 0.5f);  // next to the cap the middle still shows
  expectColor(*out, 29, 19, Color::red());
}

TEST(Render, EveryStandardWidgetHasADefaultDrawing) {
  UiHarness h;
  setTextMetrics(nullptr);
  struct Names : PickerViewDataSource, PickerViewDelegate {
    int numberOfRowsInComponent(PickerView&, int) override { return 5; }
    std::string titleForRow(PickerView&, int row, int) override { return "Row " + std::to_string(row); }
  } names;
  const std::vector<std::pair<const char*, std::function<std::shared_ptr<View>()>>> widgets = {
      {"button", [] {
         auto b = std::make_shared<Button>(Rect(0, 0, 120, 40));
         b->setTitle("Press");
         b->setTitleColor(Color::black());
         return b;
       }},
      {"label", [] {
         auto l = std::make_shared<Label>(Rect(0, 0, 120, 30));
         l->setText("Text");
         return l;
       }},
      {"slider", [] {
         auto s = std::make_shared<Slider>(Rect(0, 0, 200, 23));
         s->setValue(0.5f);
         return s;
       }},
      {"text field", [] {
         auto f = std::make_shared<TextField>(Rect(0, 0, 200, 31));
         f->setBorderStyle(TextBorderStyle::RoundedRect);
         f->setText("typed");
         return f;
       }},
      {"text view", [] {
         auto t = std::make_shared<TextView>(Rect(0, 0, 200, 60));
         t->setText("Some lines of text that wrap inside the view.");
         return t;
       }},
      {"activity indicator", [] {
         auto a = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
         a->startAnimating();
         return a;
       }},
      {"progress", [] {
         auto p = std::make_shared<ProgressView>();
         p->setProgress(0.5f);
         return p;
       }},
      {"segmented", [] { return std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B", "C"}); }},
      {"picker", [&names] {
         auto p = std::make_shared<PickerView>();
         p->setDataSource(&names);
         p->setDelegate(&names);
         p->selectRow(2);
         return p;
       }},
      {"navigation bar", [] { return std::make_shared<NavigationBar>(); }},
      {"toolbar", [] { return std::make_shared<Toolbar>(); }},
      {"cell", [] {
         auto c = std::make_shared<TableViewCell>(CellStyle::Default, "c");
         c->setFrame(Rect(0, 0, 320, 44));
         c->textLabel().setText("Row");
         c->setAccessoryType(CellAccessoryType::DisclosureIndicator);
         return c;
       }},
      {"alert", [] { return std::make_shared<AlertView>("Title", "Message", nullptr, "Cancel", std::vector<std::string>{"OK"}); }},
      {"action sheet", [] { return std::make_shared<ActionSheet>("Title", nullptr, "Cancel", "Delete"); }},
  };
  for (const auto& [name, make] : widgets) {
    SCOPED_TRACE(name);
    std::shared_ptr<View> v = make();
    if (v->bounds().isEmpty()) v->sizeToFit();
    ASSERT_FALSE(v->bounds().isEmpty());
    auto px = renderView(*v);
    int drawn = 0;
    for (int y = 0; y < px->height; ++y)
      for (int x = 0; x < px->width; ++x) drawn += px->colorAt(x, y).a > 0.1f;
    EXPECT_GT(drawn, 20);
  }
  setTextMetrics(nullptr);
}

// The window's video goes where its view lies in the window painted upright, through the
// interface's orientation and a screen's own quarter turn alike. The view here covers the left
// half of its screen, so that a wrong turn or a mirror shows.
TEST(Render, TheWindowVideoFollowsItsViewThroughEveryTurn) {
  struct Case {
    const char* name;
    InterfaceOrientation interface;
    bool turnsItself;  // the screen turns its own view a quarter (+90 degrees) in portrait
    Point bl, br, tl, tr;  // fractions of the painted window
  };
  const Case cases[] = {
      {"portrait", kOrientationPortrait, false, {0, 1}, {0.5f, 1}, {0, 0}, {0.5f, 0}},
      {"landscape right", kOrientationLandscapeRight, false, {0, 1}, {0.5f, 1}, {0, 0}, {0.5f, 0}},
      {"landscape left", kOrientationLandscapeLeft, false, {0, 1}, {0.5f, 1}, {0, 0}, {0.5f, 0}},
      // Its top edge runs down the right side of the upright window.
      {"portrait, the screen turned", kOrientationPortrait, true, {0, 0}, {0, 0.5f}, {1, 0}, {1, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness h;
    h.show(std::make_shared<ViewController>());
    auto screen = std::make_shared<ViewController>();
    screen->setWantsFullScreenLayout(true);
    h.present(screen);
    if (c.interface != kOrientationPortrait) {
      ASSERT_TRUE(h.rotate(c.interface));
    }
    View& root = screen->view();
    if (c.turnsItself) {
      root.setTransformAngle(static_cast<float>(M_PI / 2));
      root.setBounds(Rect(0, 0, 480, 320));
    }
    h.window().layoutControllerViews();
    auto video = std::make_shared<View>(Rect(0, 0, root.bounds().width() / 2, root.bounds().height()));
    video->setShowsWindowVideo(true);
    root.addSubview(video);
    Point corners[4];
    ASSERT_TRUE(uprightVideoCorners(h.window(), corners));
    const Point want[4] = {c.bl, c.br, c.tl, c.tr};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(corners[i].x, want[i].x, 1e-4f) << "corner " << i;
      EXPECT_NEAR(corners[i].y, want[i].y, 1e-4f) << "corner " << i;
    }
    video->setHidden(true);
    EXPECT_FALSE(uprightVideoCorners(h.window(), corners));
  }
}

// The status bar lies along the top of its own orientation: a screen that turns itself a quarter
// in a portrait interface sets it to landscape right, and it then runs down the right edge.
TEST(Render, TheStatusBarFollowsItsOwnOrientation) {
  UiHarness h;
  auto vc = std::make_shared<ViewController>();
  vc->setWantsFullScreenLayout(true);
  vc->view().setBackgroundColor(Color::whiteColor());
  h.show(vc);
  h.app().setStatusBarHidden(false);
  h.app().setStatusBarStyle(kStatusBarStyleBlackOpaque, false);
  h.window().layoutControllerViews();
  for (InterfaceOrientation o : {kOrientationPortrait, kOrientationLandscapeRight}) {
    h.app().setStatusBarOrientation(o);
    auto bmp = renderWindow(h.window());
    const bool right = o == kOrientationLandscapeRight;
    expectColor(*bmp, 160, 300, Color::whiteColor());
    expectColor(*bmp, 110, 3, right ? Color::whiteColor() : Color::black());
    expectColor(*bmp, 316, 300, right ? Color::black() : Color::whiteColor());
  }
}

TEST(Describe, ListsVisibleViewsWithTextAndTags) {
  UiHarness h;
  Scene s;
  h.show(s.vc);
  const std::string d = h.describe();
  EXPECT_NE(d.find("Label (0,200,320,40) tag=9 \"Hello"), std::string::npos) << d;
  EXPECT_NE(d.find("alpha=0.5"), std::string::npos) << d;
  // Hidden views are left out: the red view has no subview line under it.
  EXPECT_EQ(d.find("(0,0,50,50)"), std::string::npos) << d;
  // A turned view says which way: its frame alone reads like an unturned one's.
  s.red->setTransformAngle(static_cast<float>(-M_PI / 2));
  EXPECT_NE(h.describe().find("(0,0,100,100) turned=-90"), std::string::npos) << h.describe();
}

}  // namespace
}  // namespace velk::platform::ui
