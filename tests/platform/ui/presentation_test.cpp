// Controllers: lazy loading, appearance calls, nested modal presentation, navigation, rotation.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/logged_controller.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;
using test::Logged;

bool contains(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(Presentation, ViewLoadsLazilyOnce) {
  std::vector<std::string> log;
  UiHarness h;
  auto a = std::make_shared<Logged>("A", log);
  EXPECT_FALSE(a->isViewLoaded());
  EXPECT_TRUE(log.empty());
  a->view();
  a->view();
  EXPECT_EQ(log, (std::vector<std::string>{"A.loadView", "A.viewDidLoad"}));
}

TEST(Presentation, NestedPresentAndDismissGoToThePresenter) {
  std::vector<std::string> log;
  UiHarness h;
  auto a = std::make_shared<Logged>("A", log);
  auto b = std::make_shared<Logged>("B", log);
  auto c = std::make_shared<Logged>("C", log);
  h.show(a);
  h.present(b);
  h.present(c);
  EXPECT_EQ(a->presentedViewController(), b.get());
  EXPECT_EQ(b->presentedViewController(), c.get());
  EXPECT_EQ(c->presentingViewController(), b.get());
  EXPECT_EQ(h.top(), c.get());
  EXPECT_TRUE(c->view().isDescendantOf(&h.window()));

  // A second presentation over a controller that already presents is ignored, and reported.
  velk::setLogEnabled(false);
  a->presentViewController(std::make_shared<ViewController>(), false);
  velk::setLogEnabled(true);
  EXPECT_EQ(a->presentedViewController(), b.get());
  EXPECT_EQ(h.takeFaults().size(), 1u);

  // Dismissing on the presented controller goes to its presenter: only C leaves.
  log.clear();
  c->dismissViewController(false);
  EXPECT_EQ(h.top(), b.get());
  EXPECT_EQ(b->presentedViewController(), nullptr);
  EXPECT_TRUE(contains(log, "C.didDisappear"));
  EXPECT_TRUE(contains(log, "B.didAppear"));
  EXPECT_FALSE(c->view().isDescendantOf(&h.window()));

  // Dismissing on a presenter takes down everything above it.
  h.present(c);
  log.clear();
  a->dismissViewController(false);
  EXPECT_EQ(h.top(), a.get());
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_TRUE(contains(log, "B.didDisappear"));
  EXPECT_TRUE(contains(log, "C.didDisappear"));
  EXPECT_TRUE(contains(log, "A.didAppear"));
  EXPECT_EQ(c->presentingViewController(), nullptr);
}

TEST(Presentation, NavigationPushPopAndPresentFromAChild) {
  std::vector<std::string> log;
  UiHarness h;
  auto root = std::make_shared<Logged>("R", log);
  auto nav = std::make_shared<NavigationController>(root);
  h.show(nav);
  auto next = std::make_shared<Logged>("N", log);
  next->setTitle("Next");
  log.clear();
  nav->pushViewController(next, false);
  EXPECT_EQ(h.top(), next.get());
  EXPECT_EQ(next->navigationController(), nav.get());
  EXPECT_TRUE(contains(log, "R.didDisappear"));
  EXPECT_TRUE(contains(log, "N.didAppear"));
  EXPECT_EQ(nav->navigationBar().topItem(), &next->navigationItem());
  // The pushed view sits below the bar.
  EXPECT_GE(next->view().convertRectTo(next->view().bounds(), nullptr).minY(), 20 + NavigationBar::kHeight - 0.5f);

  // A child presents through its navigation controller, and dismisses back to it.
  auto modal = std::make_shared<Logged>("M", log);
  next->presentViewController(modal, false);
  EXPECT_EQ(nav->presentedViewController(), modal.get());
  EXPECT_EQ(h.top(), modal.get());
  modal->dismissViewController(false);
  EXPECT_EQ(h.top(), next.get());

  log.clear();
  EXPECT_EQ(nav->popViewController(false), next);
  EXPECT_EQ(h.top(), root.get());
  EXPECT_TRUE(contains(log, "R.didAppear"));
  // The root is never popped.
  EXPECT_EQ(nav->popViewController(false), nullptr);

  nav->setNavigationBarHidden(true);
  nav->view().layoutIfNeeded();
  EXPECT_NEAR(root->view().convertRectTo(root->view().bounds(), nullptr).minY(), 20, 0.5f);
}

TEST(Presentation, RotationAsksTheTopControllerAndTurnsTheViews) {
  std::vector<std::string> log;
  UiHarness h;
  auto a = std::make_shared<Logged>("A", log);
  h.show(a);
  a->mask = kOrientationMaskPortrait;
  EXPECT_FALSE(h.rotate(kOrientationLandscapeRight));
  EXPECT_EQ(h.window().interfaceOrientation(), kOrientationPortrait);

  a->mask = kOrientationMaskAllButUpsideDown;
  EXPECT_TRUE(h.rotate(kOrientationLandscapeRight));
  EXPECT_TRUE(contains(log, "A.didRotate"));
  EXPECT_EQ(h.app().statusBarOrientation(), kOrientationLandscapeRight);
  // The view takes the landscape size under the status bar.
  EXPECT_EQ(a->view().bounds().size, (Size{480, 300}));
  EXPECT_EQ(a->interfaceOrientation(), kOrientationLandscapeRight);

  // Touches follow the turned interface: a button at the far right of the landscape view.
  auto b = std::make_shared<Button>(Rect(400, 10, 70, 40));
  int taps = 0;
  b->addAction(kControlEventTouchUpInside, [&](Control&) { ++taps; });
  a->view().addSubview(b);
  EXPECT_TRUE(h.tap(*b)) << h.describe();
  EXPECT_EQ(taps, 1);
  const Point c = testing::windowCenter(*b);
  EXPECT_TRUE(h.window().bounds().contains(c));
}

// A screen that held the interface still while the device turned lets it follow afterwards: the
// interface takes the device's orientation, and stays where it is for a device lying flat.
TEST(Presentation, AfterAHoldTheInterfaceTakesTheDeviceOrientation) {
  std::vector<std::string> log;
  UiHarness h;
  auto a = std::make_shared<Logged>("A", log);
  h.show(a);
  a->mask = kOrientationMaskPortrait;
  Device::current().setOrientation(kDeviceOrientationLandscapeLeft);
  EXPECT_FALSE(h.window().attemptRotationToDeviceOrientation());
  EXPECT_EQ(h.window().interfaceOrientation(), kOrientationPortrait);

  a->mask = kOrientationMaskAll;
  EXPECT_TRUE(h.window().attemptRotationToDeviceOrientation());
  EXPECT_EQ(h.window().interfaceOrientation(), kOrientationLandscapeRight);  // the device turned left
  EXPECT_EQ(a->view().bounds().size, (Size{480, 300}));

  Device::current().setOrientation(kDeviceOrientationFaceUp);
  EXPECT_FALSE(h.window().attemptRotationToDeviceOrientation());
  EXPECT_EQ(h.window().interfaceOrientation(), kOrientationLandscapeRight);
  for (InterfaceOrientation o : {kOrientationPortrait, kOrientationPortraitUpsideDown, kOrientationLandscapeLeft,
                                 kOrientationLandscapeRight})
    EXPECT_EQ(interfaceOrientationFor(deviceOrientationFor(o)), o);
}

// A screen that does not turn with the device is shown in an orientation it supports: the device's
// when it supports it, else its first of portrait, landscape right, landscape left. A device
// turned while it is up is refused; once it closes, the interface takes the device's
// orientation, and the next turn goes exactly one quarter on from there.
TEST(Presentation, AScreenThatDoesNotTurnIsShownInAnOrientationItSupports) {
  struct Case {
    const char* name;
    unsigned mask;
    bool turns;
    InterfaceOrientation before;   // the interface when it is presented (the device held so)
    InterfaceOrientation shown;    // the interface while it is up
    InterfaceOrientation turnTo;   // the device turned to this while it is up
  };
  const Case cases[] = {
      {"portrait only, presented in landscape", kOrientationMaskPortrait, false, kOrientationLandscapeLeft,
       kOrientationPortrait, kOrientationLandscapeRight},
      {"landscape only, presented in portrait", kOrientationMaskLandscape, false, kOrientationPortrait,
       kOrientationLandscapeRight, kOrientationLandscapeLeft},
      {"landscape only, presented in landscape", kOrientationMaskLandscape, false, kOrientationLandscapeLeft,
       kOrientationLandscapeLeft, kOrientationPortrait},
      // One that turns with the device is left to the device's turns.
      {"landscape only but turning, in portrait", kOrientationMaskLandscape, true, kOrientationPortrait,
       kOrientationPortrait, kOrientationLandscapeLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    UiHarness h;
    auto root = std::make_shared<Logged>("Root", log);
    root->mask = kOrientationMaskAll;
    h.show(root);
    Device::current().setOrientation(deviceOrientationFor(c.before));
    ASSERT_TRUE(h.window().attemptRotationToDeviceOrientation() || c.before == kOrientationPortrait);
    auto modal = std::make_shared<Logged>("Modal", log);
    modal->mask = c.mask;
    modal->turns = c.turns;
    h.present(modal);
    EXPECT_EQ(h.window().interfaceOrientation(), c.shown);
    EXPECT_EQ(h.app().statusBarOrientation(), c.shown);
    const Size portrait = h.window().bounds().size;
    const Size interface = isLandscape(c.shown) ? Size{portrait.height, portrait.width} : portrait;
    EXPECT_EQ(modal->view().bounds().width(), interface.width);
    if (c.shown != c.before) {
      EXPECT_TRUE(contains(log, "Root.didRotate"));
    }

    Device::current().setOrientation(deviceOrientationFor(c.turnTo));
    if (!c.turns) {
      EXPECT_FALSE(h.window().attemptRotationToDeviceOrientation());
      EXPECT_EQ(h.window().interfaceOrientation(), c.shown);
    }
    modal->dismissViewController(false);
    EXPECT_EQ(h.window().interfaceOrientation(), c.turnTo);
    EXPECT_EQ(h.app().statusBarOrientation(), h.window().interfaceOrientation());
    const Size now = root->view().bounds().size;
    EXPECT_EQ(now.width > now.height, isLandscape(h.window().interfaceOrientation()));
    // A further turn of the device: the interface follows it, not the turn before it.
    const InterfaceOrientation next = c.turnTo == kOrientationPortrait ? kOrientationLandscapeLeft : kOrientationPortrait;
    Device::current().setOrientation(deviceOrientationFor(next));
    EXPECT_TRUE(h.window().attemptRotationToDeviceOrientation());
    EXPECT_EQ(h.window().interfaceOrientation(), next);
  }
}

// The interface never turns upside down, on the phone and on the pad, whatever the top screen
// allows: a device turned twice from landscape (through upside down) leaves it where it was, and
// a screen presented while the device is upside down, that does not turn by itself, is shown in
// one of its other orientations.
TEST(Presentation, TheInterfaceNeverTurnsUpsideDown) {
  for (auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::vector<std::string> log;
    UiHarness h(kind);
    auto root = std::make_shared<Logged>("Root", log);
    root->mask = kOrientationMaskAll;
    h.show(root);
    EXPECT_FALSE(h.rotate(kOrientationPortraitUpsideDown));
    Device::current().setOrientation(kDeviceOrientationLandscapeLeft);
    ASSERT_TRUE(h.window().attemptRotationToDeviceOrientation());
    log.clear();
    Device::current().setOrientation(kDeviceOrientationPortraitUpsideDown);
    EXPECT_FALSE(h.window().attemptRotationToDeviceOrientation());
    EXPECT_EQ(h.window().interfaceOrientation(), kOrientationLandscapeRight);
    EXPECT_EQ(h.app().statusBarOrientation(), kOrientationLandscapeRight);
    EXPECT_FALSE(contains(log, "Root.didRotate"));

    auto modal = std::make_shared<Logged>("Modal", log);
    modal->mask = kOrientationMaskPortrait | kOrientationMaskPortraitUpsideDown;
    modal->turns = false;
    h.present(modal);
    EXPECT_EQ(h.window().interfaceOrientation(), kOrientationPortrait);
    modal->dismissViewController(false);
    EXPECT_EQ(h.window().interfaceOrientation(), kOrientationPortrait);
  }
}

TEST(Presentation, FullScreenLayoutAndTheStatusBar) {
  UiHarness h;
  auto a = std::make_shared<ViewController>();
  h.show(a);
  EXPECT_EQ(a->view().frame(), Rect(0, 20, 320, 460));
  h.app().setStatusBarHidden(true);
  EXPECT_EQ(h.app().statusBarHeight(), 0);
  h.window().layoutControllerViews();
  EXPECT_EQ(a->view().frame(), Rect(0, 0, 320, 480));
}

// The bar's title: centred when it fits beside the items, moved off the centre into the room
// between them when that lets it show whole, and cut only when wider than all of that room.
TEST(NavigationBarTitle, CentredWhenItFitsElseMovedBesideTheItems) {
  FakeTextMetrics metrics;  // bold 20: 10 points a letter
  setTextMetrics(&metrics);
  struct Case {
    const char* title;
    Rect frame;
  } cases[] = {
      {"Settings", Rect(95, 0, 130, 44)},                           // 80 wide: centred room of 130
      {"Subtitle style", Rect(95, 0, 141, 44)},                     // 140 wide: moved right
      {"A title far too long for any bar", Rect(95, 0, 220, 44)},  // the whole room, cut
  };
  for (const Case& c : cases) {
    NavigationBar bar(Rect(0, 0, 320, NavigationBar::kHeight));
    NavigationItem item;
    item.setTitle(c.title);
    item.setLeftBarButtonItem(BarButtonItem::withCustomView(std::make_shared<View>(Rect(0, 0, 85, 34))));
    bar.pushNavigationItem(&item);
    bar.layoutSubviews();
    const Label* title = nullptr;
    for (const auto& v : bar.subviews())
      if (auto* label = dynamic_cast<const Label*>(v.get()); label && label->text() == c.title) title = label;
    ASSERT_NE(title, nullptr) << c.title;
    EXPECT_EQ(title->frame(), c.frame) << c.title;
  }
  setTextMetrics(nullptr);
}

}  // namespace
}  // namespace velk::platform::ui
