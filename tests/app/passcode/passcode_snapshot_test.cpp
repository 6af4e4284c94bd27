// The passcode view drawn headless to PNG after a wrong code (snapshots/passcode_view.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/passcode/passcode_scene.h"
#include "platform/ui/render.h"
#include "platform/ui/text_metrics.h"
#include "support/paths.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(PasscodeSnapshot, WrongCodeShowsFourDotsAndTheError) {
  platform::ui::testing::UiHarness h;
  setTextMetrics(nullptr);  // Pango, as the app measures
  ASSERT_TRUE(h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  test::PasscodeScene s(h, GCPINViewController::kModeVerify);
  s.pin->setTitle(localizedString("TxtInputPassword1"));
  s.pin->setMessageText(localizedString("TxtInputPassword1"));
  s.pin->setErrorText(localizedString("TxtWrongPassword"));
  s.typeDigits("9999");
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();

  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/passcode_view.png";
  ASSERT_TRUE(snapshot(h.window(), path));
  auto png = Bitmap::readPNG(path);
  ASSERT_NE(png, nullptr);

  // Each place is a white box with a dark dot in its middle.
  for (Label* place : {s.pin->fieldOneLabel(), s.pin->fieldFourLabel()}) {
    const Rect r = place->convertRectTo(place->bounds(), nullptr);
    EXPECT_GT(png->colorAt(int(r.minX()) + 5, int(r.midY())).r, 0.95f);
    EXPECT_LT(png->colorAt(int(r.midX()), int(r.midY())).r, 0.5f) << "no dot drawn";
  }
  // The error shows as white text on red.
  const Rect e = s.pin->errorLabel()->convertRectTo(s.pin->errorLabel()->bounds(), nullptr);
  const Color edge = png->colorAt(int(e.minX()) + 20, int(e.minY()) + 3);
  EXPECT_GT(edge.r, 0.6f);
  EXPECT_LT(edge.g, 0.3f);
  int white = 0;
  for (int y = int(e.minY()); y < int(e.maxY()); ++y)
    for (int x = int(e.minX()); x < int(e.maxX()); ++x)
      if (png->colorAt(x, y).g > 0.9f) ++white;
  EXPECT_GT(white, 30) << "no error text drawn";
}

}  // namespace
}  // namespace velk
