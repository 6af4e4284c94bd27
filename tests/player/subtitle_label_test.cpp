// The outlined subtitle label drawn headless with Cairo and Pango; one snapshot for a person to
// look at is kept in the build tree (snapshots/subtitle_label.png).
#include "player/subtitle_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/render.h"
#include "platform/ui/text_metrics.h"
#include "support/paths.h"

namespace {

using velk::SubtitleLabel;
using namespace velk::platform::ui;

std::shared_ptr<SubtitleLabel> makeLabel(int border_size) {
  auto label = std::make_shared<SubtitleLabel>(Rect(0, 0, 320, 80));
  label->setText("Outline");
  label->setFont(Font::system(40));
  label->setTextAlignment(TextAlignment::Center);
  label->setTextColor(Color::whiteColor());
  label->setBorderSize(border_size);
  return label;
}

int count(const Bitmap& bmp, const std::function<bool(const Color&)>& is) {
  int n = 0;
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      Color c = bmp.colorAt(x, y);
      if (c.a > 0.5f && is(c)) ++n;
    }
  return n;
}

bool near(const Color& c, const Color& want) {
  return std::abs(c.r - want.r) < 0.1f && std::abs(c.g - want.g) < 0.1f &&
         std::abs(c.b - want.b) < 0.1f;
}

TEST(SubtitleLabelDrawing, OutlineOnlyWithAWidth) {
  const Color red = Color::red();
  const Color white = Color::whiteColor();
  auto thin = makeLabel(0);
  thin->setBorderColor(red);
  auto without = renderView(*thin);
  auto outlined_label = makeLabel(2);
  outlined_label->setBorderColor(red);
  auto outlined = renderView(*outlined_label);

  auto is_red = [&](const Color& c) { return near(c, red); };
  auto is_white = [&](const Color& c) { return near(c, white); };
  EXPECT_EQ(count(*without, is_red), 0);
  EXPECT_GT(count(*without, is_white), 300);
  EXPECT_GT(count(*outlined, is_red), 300);
  EXPECT_GT(count(*outlined, is_white), 100);  // the fill stays on top of the stroke
}

TEST(SubtitleLabelDrawing, UnsetOutlineColourBecomesDarkGreyAndShadowFollowsTheStroke) {
  auto label = makeLabel(2);
  label->setShadowColor(Color::blue());
  label->setShadowOffset(Size{4, 4});
  auto bmp = renderView(*label);
  ASSERT_TRUE(label->borderColor());
  EXPECT_EQ(*label->borderColor(), Color::darkGray());
  EXPECT_GT(count(*bmp, [](const Color& c) { return near(c, Color::darkGray()); }), 300);
  EXPECT_GT(count(*bmp, [](const Color& c) { return near(c, Color::blue()); }), 100);
  EXPECT_EQ(label->shadowOffset(), (Size{4, 4}));
  EXPECT_EQ(label->textColor(), Color::whiteColor());
}

TEST(SubtitleLabelDrawing, FittedTextShowsEveryWrappedLine) {
  // A cue three times wider than the label: fitted over a bottom edge, the label draws as much
  // of it as a label three times as high does (nothing cut at the sides, below or past a line).
  const std::string cue = "When the night comes down over the harbour we walk along the quay and "
                          "the lights of the ferries go out one by one, gypsy queue";
  auto styled = [&](const std::shared_ptr<SubtitleLabel>& label) {
    label->setText(cue);
    label->setFont(Font::system(24));
    label->setTextAlignment(TextAlignment::Center);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setTextColor(Color::whiteColor());
    label->setBorderSize(0);
    return label;
  };
  auto fitted = styled(std::make_shared<SubtitleLabel>(Rect(0, 0, 10, 10)));
  fitted->fitTextAbove(0, 240, 400);
  const Rect frame = fitted->frame();
  EXPECT_EQ(frame.maxY(), 400);
  EXPECT_EQ(frame.width(), 240);
  EXPECT_GT(frame.height(), 3 * 24);  // at least four lines
  auto tall = styled(std::make_shared<SubtitleLabel>(Rect(0, 0, 240, 3 * frame.height())));
  tall->setNumberOfLines(0);
  auto is_white = [](const Color& c) { return near(c, Color::whiteColor()); };
  const int whole = count(*renderView(*tall), is_white);
  const auto shown = renderView(*fitted);
  EXPECT_GT(whole, 1000);
  EXPECT_NEAR(count(*shown, is_white), whole, whole / 50);
  // The descenders of the last line ("gypsy queue") lie inside the label.
  int lowest = -1;
  for (int y = 0; y < shown->height; ++y)
    for (int x = 0; x < shown->width; ++x)
      if (shown->colorAt(x, y).a > 0.5f) lowest = y;
  EXPECT_GT(lowest, shown->height - 8);
  EXPECT_LT(lowest, shown->height);
}

// ---- fitting the text to its room (exact metrics: a glyph is half the font size wide, a line
// the font size high) ----

// Installs the exact metrics for one test.
struct ExactMetrics {
  FakeTextMetrics fake;
  ExactMetrics() { setTextMetrics(&fake); }
  ~ExactMetrics() { setTextMetrics(nullptr); }
};

// n words of four letters: at font f a line of width w holds floor(floor(w / (f / 2)) / 5) words.
std::string words(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i ? " abcd" : "abcd";
  return text;
}

TEST(SubtitleLabelFit, GrowsUpToItsTopThenSetsTheTextSmaller) {
  ExactMetrics metrics;
  struct Case {
    const char* what;
    int words;
    float top_y, bottom_y;
    float font, height, y;  // expected
  };
  // Width 480: at 40 points a line holds 4 words, at 10 points 19.
  const Case cases[] = {
      {"fits: the font given, the bottom where asked", 20, 0, 320, 40, 200, 120},
      {"no top given: runs above the screen", 60, -std::numeric_limits<float>::infinity(), 320, 40, 600, -280},
      // 60 words: 15 lines of 40 (600) do not fit in 320; 10 lines of 6 words do at 32 points
      // (320), not 12 lines of 5 at 33 (396).
      {"too tall: the largest font that fits", 60, 0, 320, 32, 320, 0},
      {"a room lower than the smallest font needs: the top kept", 60, 300, 320, 10, 40, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SubtitleLabel label(Rect(0, 0, 10, 10));
    label.setText(words(c.words));
    label.setFont(Font::system(40));
    label.setLineBreakMode(LineBreakMode::WordWrap);
    label.fitTextAbove(0, 480, c.bottom_y, c.top_y);
    EXPECT_EQ(label.font().size, c.font);
    EXPECT_EQ(label.frame(), Rect(0, c.y, 480, c.height));
    EXPECT_EQ(label.numberOfLines(), 0);
  }
}

TEST(SubtitleLabelFit, FitsAgainWhenTurnedWithoutANewText) {
  // A fitted label over a landscape picture, its superview then turned to portrait and back by
  // autoresizing alone: each time every line shows, the bottom stays as far above the
  // superview's bottom, and the font given comes back where the room allows it.
  ExactMetrics metrics;
  auto screen = std::make_shared<View>(Rect(0, 0, 480, 320));
  auto label = std::make_shared<SubtitleLabel>(Rect(0, 260, 480, 40));
  label->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  screen->addSubview(label);
  label->setText(words(30));
  label->setFont(Font::system(30));
  label->setLineBreakMode(LineBreakMode::WordWrap);
  label->fitTextAbove(0, 480, 300, 0);
  EXPECT_EQ(label->frame(), Rect(0, 300 - 5 * 30, 480, 5 * 30));  // 6 words a line
  struct Turn {
    Size size;
    float font;
    Rect frame;
  };
  const Turn turns[] = {
      // 320 wide: 4 words a line at 30 points, 8 lines (240) in a room of 460.
      {{320, 480}, 30, Rect(0, 460 - 240, 320, 240)},
      {{480, 320}, 30, Rect(0, 300 - 150, 480, 150)},
  };
  for (const Turn& t : turns) {
    screen->setFrame(Rect(Point{}, t.size));
    screen->layoutIfNeeded();
    EXPECT_EQ(label->font().size, t.font);
    EXPECT_EQ(label->frame(), t.frame);
  }
  // Narrower and lower: the text shrinks to fit, and grows back once wider.
  label->setText(words(20));
  label->setFont(Font::system(40));
  label->fitTextAbove(0, 480, 300, 0);
  screen->setFrame(Rect(0, 0, 320, 200));
  screen->layoutIfNeeded();
  const float font = label->font().size;
  EXPECT_LT(font, 40);
  EXPECT_EQ(label->frame().maxY(), 180);
  EXPECT_GE(label->frame().minY(), 0);
  EXPECT_EQ(label->frame().height(), sizeWithFont(words(20), label->font(), Size{320, 9999}).height);
  EXPECT_GT(sizeWithFont(words(20), Font::system(font + 1), Size{320, 9999}).height, 180);
  screen->setFrame(Rect(0, 0, 480, 320));
  screen->layoutIfNeeded();
  EXPECT_EQ(label->font().size, 40);
  EXPECT_EQ(label->frame(), Rect(0, 300 - 5 * 40, 480, 5 * 40));
}

TEST(SubtitleLabelDrawing, Snapshot) {
  // A subtitle as the player shows it: outlined text over a picture, casting the layer shadow.
  auto scene = std::make_shared<View>(Rect(0, 0, 480, 120));
  scene->setBackgroundColor(Color::rgb255(40, 90, 140));
  auto label = std::make_shared<SubtitleLabel>(Rect(0, 20, 480, 80));
  label->setText("Hello\r\nWorld — Grüße");
  label->setNumberOfLines(2);
  label->setFont(Font::system(28));
  label->setTextAlignment(TextAlignment::Center);
  label->setTextColor(Color::rgb255(255, 240, 80));
  label->setBorderSize(3);
  label->setBorderColor(Color::black());
  label->layer().shadowColor = Color::black();
  label->layer().shadowOffset = Size{2, 2};
  label->layer().shadowRadius = 3;
  label->layer().shadowOpacity = 1;
  scene->addSubview(label);
  auto bmp = renderView(*scene);
  const std::string dir = velk::test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(bmp->writePNG(dir + "/subtitle_label.png"));
  EXPECT_GT(count(*bmp, [](const Color& c) { return near(c, Color::rgb255(255, 240, 80)); }), 200);
  EXPECT_GT(count(*bmp, [](const Color& c) { return near(c, Color::black()); }), 200);
}

}  // namespace
