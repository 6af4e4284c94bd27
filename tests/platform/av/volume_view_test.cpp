// The volume view over a system volume of its own, driven through the UI harness.
#include <gtest/gtest.h>

#include <thread>

#include "platform/av/volume_view.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"

namespace {

using velk::platform::av::SystemVolume;
using velk::platform::av::VolumeView;
using velk::platform::ui::Control;
using velk::platform::ui::kControlEventValueChanged;
using velk::platform::ui::Rect;
using velk::platform::ui::Slider;
using velk::platform::ui::View;
using velk::platform::ui::ViewController;
using velk::platform::ui::testing::UiHarness;

class VolumeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    volume.setValue(0.5f);
    auto vc = std::make_shared<ViewController>();
    ui.show(vc);
    view = std::make_shared<VolumeView>(Rect{20, 100, 280, 40}, volume);
    vc->view().addSubview(view);
    // What a screen does: find the slider by its class name and listen to it.
    for (const auto& sub : view->subviews())
      if (sub->className() == "MPVolumeSlider") slider = static_cast<Slider*>(sub.get());
    ASSERT_NE(slider, nullptr);
    slider->addAction(kControlEventValueChanged, [this](Control& c) {
      heard.push_back(static_cast<Slider&>(c).value());
      volume_when_heard.push_back(volume.value());
    });
  }

  SystemVolume volume;
  UiHarness ui;
  std::shared_ptr<VolumeView> view;
  Slider* slider = nullptr;
  std::vector<float> heard;             // the values the screen's action received
  std::vector<float> volume_when_heard;  // the system volume at those moments
};

TEST_F(VolumeViewTest, SliderStartsAtTheSystemVolumeAndTheRouteButtonTakesItsPlace) {
  EXPECT_FLOAT_EQ(slider->value(), 0.5f);
  EXPECT_TRUE(view->showsRouteButton());
  ui.window().layoutIfNeeded();
  EXPECT_FLOAT_EQ(slider->frame().size.width, 280 - VolumeView::kRouteButtonWidth);
  EXPECT_TRUE(ui.tap(view->routeButton()));

  view->setShowsRouteButton(false);
  ui.window().layoutIfNeeded();
  EXPECT_FLOAT_EQ(slider->frame().size.width, 280);
  EXPECT_FALSE(ui.tap(view->routeButton()));
  EXPECT_EQ(ui.find("routeButton"), &view->routeButton());
}

TEST_F(VolumeViewTest, MovingTheSliderSetsTheSystemVolumeBeforeTheScreenHearsIt) {
  ui.slide(*slider, 0.9f);
  EXPECT_NEAR(volume.value(), 0.9f, 0.02f);
  EXPECT_FLOAT_EQ(volume.value(), slider->value());
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard, volume_when_heard);  // each change heard once, with the volume already set
  for (size_t i = 1; i < heard.size(); ++i) EXPECT_NE(heard[i], heard[i - 1]);
}

TEST_F(VolumeViewTest, SystemVolumeChangeMovesTheSliderAndIsHeardOnce) {
  volume.setValue(0.2f);
  EXPECT_FLOAT_EQ(slider->value(), 0.2f);
  volume.setValue(1.5f);  // clamped by the system volume
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  volume.setValue(1.0f);  // no change, nothing heard
  EXPECT_EQ(heard, (std::vector<float>{0.2f, 1.0f}));

  // A screen that sets the slider and then the volume itself hears nothing back.
  slider->setValue(0.4f);
  volume.setValue(0.4f);
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(VolumeViewTest, ChangeFromAnotherThreadArrivesThroughTheMainLoop) {
  std::thread([&] { volume.setValue(0.3f); }).join();
  EXPECT_FLOAT_EQ(slider->value(), 0.5f);
  ui.advance(0);
  EXPECT_FLOAT_EQ(slider->value(), 0.3f);
  EXPECT_EQ(heard, (std::vector<float>{0.3f}));
}

// A change posted for a view that goes before it arrives, and changes after the view went, reach
// nothing (the sanitizers would see a view used after it was freed).
TEST_F(VolumeViewTest, NothingReachesAViewThatIsGone) {
  std::thread([&] { volume.setValue(0.7f); }).join();
  view->removeFromSuperview();
  view.reset();
  ui.advance(0);
  volume.setValue(0.1f);
  EXPECT_TRUE(heard.empty());
}

}  // namespace
