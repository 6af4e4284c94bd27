// The passcode view drawn headless to PNG after a wrong code (snapshots/passcode_view.png).
#include <gtest/gtest.h>

#include "app/passcode/passcode_scene.h"
#include "app/snapshot_support.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(PasscodeSnapshot, WrongCodeShowsFourDotsAndTheError) {
  platform::ui::testing::UiHarness h;
  test::drawLikeTheApp(h, false);
  test::PasscodeScene s(h, GCPINViewController::kModeVerify);
  s.pin->setTitle(localizedString("TxtInputPassword1"));
  s.pin->setMessageText(localizedString("TxtInputPassword1"));
  s.pin->setErrorText(localizedString("TxtWrongPassword"));
  s.typeDigits("9999");
  auto png = test::snapshotWindow(h, "passcode_view.png");
  ASSERT_NE(png, nullptr);

  // Each place is a white box with a dark dot in its middle.
  for (Label* place : {s.pin->fieldOneLabel(), s.pin->fieldFourLabel()}) {
    EXPECT_GT(test::pixelOf(*png, *place, Point{5, place->bounds().midY()}).r, 0.95f);
    EXPECT_LT(test::pixelOf(*png, *place, Point{place->bounds().midX(), place->bounds().midY()}).r, 0.5f)
        << "no dot drawn";
  }
  // The error shows as white text on red.
  Label& error = *s.pin->errorLabel();
  const Color edge = test::pixelOf(*png, error, Point{20, 3});
  EXPECT_GT(edge.r, 0.6f);
  EXPECT_LT(edge.g, 0.3f);
  EXPECT_GT(test::countPixels(*png, error.convertRectTo(error.bounds(), nullptr), [](Color c) { return c.g > 0.9f; }), 30)
      << "no error text drawn";
}

}  // namespace
}  // namespace velk
