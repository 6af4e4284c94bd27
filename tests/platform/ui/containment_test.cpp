// Child screens shown inside a parent's view, tables in them, presented screens that place
// themselves, recorded transitions and the status bar a top screen prefers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/ui/color.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/logged_controller.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;
using test::Logged;

// A menu at the root of a navigation stack on screen.
struct NavScene {
  std::vector<std::string> log;
  UiHarness h;
  std::shared_ptr<Logged> menu = std::make_shared<Logged>("Menu", log);
  std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(menu);
  NavScene() { h.show(nav); }
};

// A child screen with a list, as the file list and the settings screen are.
class ListChild : public Logged, public TableViewDataSource {
 public:
  using Logged::Logged;
  std::shared_ptr<TableView> table;
  int numberOfRows(TableView&, int) override { return 3; }
  TableViewCellPtr cellForRow(TableView& t, const IndexPath& ip) override {
    auto cell = t.dequeueReusableCell("c");
    if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, "c");
    cell->textLabel().setText("item " + std::to_string(ip.row));
    return cell;
  }

 protected:
  void loadView() override {
    ViewController::loadView();
    table = std::make_shared<TableView>(view().bounds());
    table->setDataSource(this);
    view().addSubview(table);
  }
};

int count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

TEST(Containment, ChildAppearsWithItsViewAndPresentsThroughTheWindow) {
  NavScene scene;
  auto& [log, h, menu, nav] = scene;
  auto parent = std::make_shared<Logged>("Parent", log);
  nav->pushViewController(parent, false);
  auto child = std::make_shared<ListChild>("Child", log);
  parent->addChildViewController(child);
  EXPECT_EQ(child->parentViewController(), parent.get());
  EXPECT_EQ(child->navigationController(), nav.get());

  // Putting the child's view into the shown parent makes it appear, once; and its table loads on
  // the first layout, without a reloadData.
  child->view();
  log.clear();
  parent->view().addSubview(child->viewPtr());
  EXPECT_EQ(log, (std::vector<std::string>{"Child.willAppear", "Child.didAppear"}));
  EXPECT_FALSE(child->table->hasLoaded());
  ASSERT_NE(h.findText("item 0"), nullptr) << h.describe();
  EXPECT_TRUE(child->table->hasLoaded());
  // Moving it within the window is no appearance change.
  log.clear();
  parent->view().insertSubview(child->viewPtr(), 0);
  EXPECT_TRUE(log.empty());

  // The child gets the parent's appearance and rotation calls.
  log.clear();
  nav->popViewController(false);
  EXPECT_EQ(count(log, "Child.willDisappear"), 1);
  EXPECT_EQ(count(log, "Child.didDisappear"), 1);
  nav->pushViewController(parent, false);
  EXPECT_EQ(count(log, "Child.didAppear"), 1);
  ASSERT_TRUE(h.rotate(kOrientationLandscapeRight));
  EXPECT_EQ(count(log, "Child.didRotate"), 1);
  ASSERT_TRUE(h.rotate(kOrientationPortrait));

  // What the child presents goes to the window, and the window's top screen sees it.
  auto modal = std::make_shared<Logged>("Modal", log);
  child->presentViewController(modal, false);
  EXPECT_EQ(h.top(), modal.get());
  EXPECT_TRUE(modal->view().isDescendantOf(&h.window()));
  EXPECT_EQ(child->presentedViewController(), modal.get());
  modal->dismissViewController(false);
  EXPECT_EQ(h.top(), parent.get());

  // Taking the view out makes it disappear; leaving the parent unlinks it.
  log.clear();
  child->view().removeFromSuperview();
  EXPECT_EQ(log, (std::vector<std::string>{"Child.willDisappear", "Child.didDisappear"}));
  child->removeFromParentViewController();
  EXPECT_EQ(child->parentViewController(), nullptr);
  EXPECT_TRUE(parent->childViewControllers().empty());
}

// A screen that reads its own size when told it appears, turned or laid out, as screens that lay
// themselves out do.
class SizeReader : public ViewController {
 public:
  std::vector<std::string> seen;
  void viewWillAppear(bool) override { note("willAppear"); }
  void didRotateFromInterfaceOrientation(InterfaceOrientation) override { note("didRotate"); }
  void viewDidLayoutSubviews() override { note("didLayout"); }

 private:
  void note(const char* when) {
    const Size s = view().bounds().size;
    seen.push_back(std::string(when) + " " + std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)));
  }
};

TEST(Containment, AScreenInANavigationStackReadsItsNewSizeWhenItAppearsAndWhenTurned) {
  NavScene scene;
  auto screen = std::make_shared<SizeReader>();
  scene.nav->setNavigationBarHidden(true);
  scene.h.rotate(kOrientationLandscapeLeft);  // pushed while turned: its view is made for portrait
  scene.nav->pushViewController(screen, false);
  ASSERT_FALSE(screen->seen.empty());
  EXPECT_EQ(screen->seen.back(), "willAppear 480x300");
  screen->seen.clear();
  ASSERT_TRUE(scene.h.rotate(kOrientationPortrait));
  EXPECT_EQ(screen->seen, (std::vector<std::string>{"didLayout 320x460", "didRotate 320x460"}));
  screen->seen.clear();
  ASSERT_TRUE(scene.h.rotate(kOrientationLandscapeRight));
  EXPECT_EQ(screen->seen, (std::vector<std::string>{"didLayout 480x300", "didRotate 480x300"}));
}

TEST(Containment, AChildOutsideItsParentsViewGetsNoCalls) {
  std::vector<std::string> log;
  UiHarness h;
  auto parent = std::make_shared<Logged>("Parent", log);
  auto child = std::make_shared<Logged>("Child", log);
  parent->addChildViewController(child);
  parent->addChildViewController(child);  // once only
  EXPECT_EQ(parent->childViewControllers().size(), 1u);
  h.show(parent);
  EXPECT_EQ(count(log, "Child.willAppear"), 0);
  // A controller in a navigation stack cannot become someone's child.
  auto pushed = std::make_shared<ViewController>();
  auto nav = std::make_shared<NavigationController>(pushed);
  velk::setLogEnabled(false);
  parent->addChildViewController(pushed);
  velk::setLogEnabled(true);
  EXPECT_EQ(pushed->parentViewController(), nav.get());
  EXPECT_EQ(h.takeFaults().size(), 1u);
}

// A screen that turns itself a quarter (the player's fixed landscape).
class TurnsItself : public ViewController {
 protected:
  void viewDidLoad() override { setWantsFullScreenLayout(true); }
  void viewWillAppear(bool) override {
    view().setTransformAngle(static_cast<float>(M_PI / 2));
    view().setBounds(Rect(0, 0, 480, 320));
    view().setCenter(Point{160, 240});
  }
};

TEST(Presentation, APresentedScreenKeepsTheGeometryItGaveItself) {
  UiHarness h;
  auto root = std::make_shared<ViewController>();
  h.show(root);
  auto player = std::make_shared<TurnsItself>();
  h.present(player);
  const float angle = static_cast<float>(M_PI / 2);
  EXPECT_EQ(player->view().transformAngle(), angle);
  EXPECT_EQ(player->view().bounds().size, (Size{480, 320}));
  // A status-bar change, a new layout and a presentation over it leave it as it is.
  h.app().setStatusBarHidden(true);
  h.app().setStatusBarHidden(false);
  h.window().layoutControllerViews();
  auto over = std::make_shared<ViewController>();
  h.present(over);
  EXPECT_EQ(player->view().transformAngle(), angle);
  EXPECT_EQ(player->view().bounds().size, (Size{480, 320}));
  EXPECT_EQ(player->view().center(), (Point{160, 240}));
  // A presented screen that leaves its geometry to the window follows the status bar.
  EXPECT_EQ(over->view().frame(), Rect(0, 20, 320, 460));
  h.app().setStatusBarHidden(true);
  EXPECT_EQ(over->view().frame(), Rect(0, 0, 320, 480));
  // Presented again after a dismissal, the view is placed afresh.
  over->dismissViewController(false);
  h.app().setStatusBarHidden(false);
  h.present(over);
  EXPECT_EQ(over->view().frame(), Rect(0, 20, 320, 460));
  // A turn of the interface places every screen for the new orientation, its own turn replaced.
  ASSERT_TRUE(h.rotate(kOrientationLandscapeLeft));
  EXPECT_EQ(player->view().transformAngle(), -angle);
  EXPECT_EQ(player->view().bounds().size, (Size{480, 320}));
  EXPECT_EQ(player->view().center(), (Point{160, 240}));
}

TEST(Transitions, AreRecordedWithTheirAnimatedFlag) {
  NavScene scene;
  auto& [log, h, menu, nav] = scene;
  auto next = std::make_shared<Logged>("Next", log);
  nav->pushViewController(next, true);
  auto modal = std::make_shared<Logged>("Modal", log);
  next->presentViewController(modal, false);
  modal->dismissViewController(true);
  nav->popViewController(false);
  auto child = std::make_shared<ListChild>("List", log);
  h.show(child);
  h.window().layoutIfNeeded();
  child->table->deleteRows({IndexPath{0, 0}}, RowAnimation::Fade);  // the count did not change
  h.takeFaults();

  const auto& t = h.app().transitions();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].kind, Transition::Kind::Push);
  EXPECT_EQ(t[0].subject, next.get());
  EXPECT_EQ(t[0].name, "Logged");
  EXPECT_TRUE(t[0].animated);
  EXPECT_EQ(t[1].kind, Transition::Kind::Present);
  EXPECT_FALSE(t[1].animated);
  EXPECT_EQ(t[2].kind, Transition::Kind::Dismiss);
  EXPECT_EQ(t[2].subject, modal.get());
  EXPECT_TRUE(t[2].animated);
  EXPECT_EQ(t[3].kind, Transition::Kind::Pop);
  EXPECT_EQ(t[3].subject, next.get());
  EXPECT_FALSE(t[3].animated);
  EXPECT_EQ(t[4].kind, Transition::Kind::DeleteRows);
  EXPECT_EQ(t[4].subject, child->table.get());
  EXPECT_EQ(t[4].row_animation, static_cast<int>(RowAnimation::Fade));
}

TEST(StatusBar, FollowsTheTopScreensPreferenceWithoutUndoingTheAppsOwnChoice) {
  NavScene scene;
  auto& [log, h, menu, nav] = scene;
  auto browser = std::make_shared<Logged>("Browser", log);
  browser->hideStatusBar = true;
  nav->pushViewController(browser, false);
  EXPECT_TRUE(h.app().isStatusBarHidden());
  nav->popViewController(false);
  EXPECT_FALSE(h.app().isStatusBarHidden());
  // Hidden by the app itself: a screen without the preference does not show it again.
  h.app().setStatusBarHidden(true);
  nav->pushViewController(std::make_shared<Logged>("Plain", log), false);
  EXPECT_TRUE(h.app().isStatusBarHidden());
}

TEST(Color, HueSaturationBrightnessBothWays) {
  struct Case {
    Color rgb;
    float h, s, b;
  };
  const Case cases[] = {
      {Color(1, 0, 0), 0, 1, 1},           {Color(0, 1, 0), 1.0f / 3, 1, 1},
      {Color(0, 0, 1), 2.0f / 3, 1, 1},    {Color(1, 1, 1), 0, 0, 1},
      {Color(0, 0, 0), 0, 0, 0},           {Color(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
      {Color(1, 0, 1), 5.0f / 6, 1, 1},    {Color(0.5f, 0.25f, 0), 1.0f / 12, 1, 0.5f},
  };
  for (const Case& c : cases) {
    const Color::HSB hsb = c.rgb.toHSB();
    EXPECT_NEAR(hsb.hue, c.h, 1e-5f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
    EXPECT_NEAR(hsb.saturation, c.s, 1e-5f);
    EXPECT_NEAR(hsb.brightness, c.b, 1e-5f);
    const Color back = Color::fromHSB(c.h, c.s, c.b, 0.5f);
    EXPECT_NEAR(back.r, c.rgb.r, 1e-5f);
    EXPECT_NEAR(back.g, c.rgb.g, 1e-5f);
    EXPECT_NEAR(back.b, c.rgb.b, 1e-5f);
    EXPECT_EQ(back.a, 0.5f);
  }
  // Hue 1 is red again; out-of-range saturation and brightness are clamped.
  EXPECT_EQ(Color::fromHSB(1, 2, 3), Color(1, 0, 0));
}

}  // namespace
}  // namespace velk::platform::ui
