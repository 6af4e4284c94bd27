// The outlined subtitle label drawn headless with Cairo and Pango; one snapshot for a person to
// look at is kept in the build tree (snapshots/subtitle_label.png).
#include "player/subtitle_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/render.h"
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
