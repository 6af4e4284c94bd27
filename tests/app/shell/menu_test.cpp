// The menu: its four entries, the captions' styles, the version text, the rating row, and the
// passcode prompt 0.1 s after the view loads.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_helper.h"
#include "app/passcode/gc_pin_view_controller.h"
#include "app/shell/menu_view_controller.h"
#include "library/library_test_hub.h"
#include "library/start_view_controller.h"
#include "platform/audio/system_sound.h"
#include "platform/defaults/user_defaults.h"
#include "platform/device/external_address.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/text_metrics.h"
#include "shell_scene.h"

namespace velk {
namespace {

using namespace platform::ui;
using test::ShellScene;

// The stream page double (the stream catalogue page comes with its own screens).
class FakeStreamPage : public BrowserChildScreen {
 public:
  // The browser only calls these two hooks on its child screens, so empty bodies are enough for
  // the stream page double.
  void setParentDel(StartViewController_IP*) override {}
  void adjustFrameSize(Size) override {}
};

// The menu at the root of a navigation stack, as the app shows it.
struct MenuScene : ShellScene {
  // The factory is installed before the menu is created. Without a stream maker the menu gets no
  // stream page, which is what the test without a stream page relies on.
  explicit MenuScene(bool with_stream_page = true) {
    BrowserScreenFactory factory;
    if (with_stream_page) factory.makeStream = [] { return std::make_shared<FakeStreamPage>(); };
    setBrowserScreenFactory(std::move(factory));
    menu = std::make_shared<MenuViewController>();
    nav = std::make_shared<NavigationController>(menu);
    nav->setNavigationBarHidden(true);
  }
  // Clears the process-wide factory so that a later scene does not inherit this scene's stream
  // page maker.
  ~MenuScene() { setBrowserScreenFactory({}); }
  void show() { h.show(nav); }
  // Looks a button up by its identifier. When it is missing, the failure message carries the
  // harness's description of the view tree.
  Button& button(const char* id) {
    Button* b = h.find<Button>(id);
    EXPECT_NE(b, nullptr) << id << "\n" << h.describe();
    return *b;
  }
  test::TestHub hub;
  std::shared_ptr<MenuViewController> menu;
  std::shared_ptr<NavigationController> nav;
};

// Document, Wi-Fi and Settings all push the same StartViewController_IP, each on its own page
// index. Streams push the menu's own stream page instead.
TEST(Menu, FourEntriesOpenTheirScreensAndReuseTheBrowser) {
  MenuScene s;
  s.show();
  StartViewController_IP* browser = s.menu->startViewController();
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(s.menu->streamWebViewController(), nullptr);

  struct Case {
    const char* button;
    int index;
  };
  // Document comes again after Settings, so the browser must go back from index 4 to index 0 and
  // still be the same instance.
  for (const Case& c : {Case{"btnDocument", 0}, Case{"btnWifi", 3}, Case{"btnSetting", 4}, Case{"btnDocument", 0}}) {
    SCOPED_TRACE(c.button);
    // Clearing the record makes each case see exactly the one push its tap causes.
    s.h.app().clearTransitions();
    ASSERT_TRUE(s.h.tap(s.button(c.button)));
    EXPECT_EQ(s.nav->topViewController(), browser);
    EXPECT_EQ(browser->curViewIndex(), c.index);
    ASSERT_EQ(s.h.app().transitions().size(), 1u);
    EXPECT_EQ(s.h.app().transitions()[0].kind, Transition::Kind::Push);
    EXPECT_TRUE(s.h.app().transitions()[0].animated);
    // Popping without animation puts the menu back on top before the next case taps.
    s.nav->popViewController(false);
  }
  EXPECT_EQ(s.menu->startViewController(), browser);  // one browser for every visit

  // Streams: the menu's own stream page; the browser is not involved.
  const int index = browser->curViewIndex();
  // The stream tap must leave the browser's page index as it was.
  ASSERT_TRUE(s.h.tap(s.button("btnStream")));
  EXPECT_EQ(s.nav->topViewController(), s.menu->streamWebViewController());
  EXPECT_EQ(browser->curViewIndex(), index);
}

// With no stream page the tap is still handled, but the menu stays on top of the stack.
TEST(Menu, WithoutAStreamPageTheStreamsButtonDoesNothing) {
  MenuScene s(false);
  s.show();
  EXPECT_EQ(s.menu->streamWebViewController(), nullptr);
  EXPECT_TRUE(s.h.tap(s.button("btnStream")));
  EXPECT_EQ(s.nav->topViewController(), s.menu.get());
}

// The Wi-Fi caption starts white, bold 18, with an opaque zero-radius shadow. A touch-down turns
// its text and shadow the pressed blue with a 10-point glow.
TEST(Menu, CaptionsTakeThePressedStyleOnTouchDownAndTheReleasedOneOnReturn) {
  MenuScene s;
  s.show();
  Label& caption = s.menu->lbWifi();
  EXPECT_EQ(caption.textColor(), Color::whiteColor());
  EXPECT_EQ(caption.font(), Font::boldSystem(18));
  EXPECT_EQ(caption.layer().shadowOpacity, 1);
  EXPECT_EQ(caption.layer().shadowRadius, 0);
  EXPECT_FALSE(caption.layer().masksToBounds);

  // The touch is sent at the button's centre, converted to window coordinates.
  const Point p = testing::windowCenter(s.menu->btnWifi());
  s.h.window().sendTouch(TouchPhase::Began, p);
  const Color pressed = Color::rgb255(3, 199, 240);
  EXPECT_EQ(caption.textColor(), pressed);
  EXPECT_EQ(caption.layer().shadowColor, pressed);
  EXPECT_EQ(caption.layer().shadowRadius, 10);
  EXPECT_EQ(s.menu->lbDoc().textColor(), Color::whiteColor());  // only the touched button's caption
  // Ending the touch on the button completes the tap, which pushes the browser. The pop below then
  // returns to the menu.
  s.h.window().sendTouch(TouchPhase::Ended, p);
  // Back on the menu, every caption is released.
  s.nav->popViewController(false);
  EXPECT_EQ(caption.textColor(), Color::whiteColor());
  EXPECT_EQ(caption.layer().shadowRadius, 0);
}

// The version label is built as "V", then the bundle version, then "Plus". For "1.80" that gives
// "V1.80Plus".
TEST(Menu, TextsAndTheVersionLabel) {
  MenuScene s;
  // Set before show so that the label is filled from it when the view loads.
  platform::device::setBundleVersion("1.80");
  s.show();
  EXPECT_EQ(s.menu->lbVersion().text(), "V1.80Plus");
  EXPECT_EQ(s.menu->lbVersion().textColor(), Color::lightGray());
  EXPECT_EQ(s.menu->lblTwitter().text(), "TxtSite");
  EXPECT_EQ(s.menu->lblName().font(), Font::boldSystem(36));
  // No string table is loaded here, so the captions show their localisation keys.
  for (const char* key : {"BtnDocument", "BtnWifi", "BtnSetting", "BtnStream"}) EXPECT_NE(s.h.findText(key), nullptr) << key;
  // The buttons show the pressed picture while highlighted.
  auto pressed = s.menu->btnSetting().backgroundImageForState(kControlStateHighlighted);
  ASSERT_NE(pressed, nullptr);
  EXPECT_EQ(pressed->name(), "Bgmenubtnclick.png");
  // Resets the process-wide bundle version so that later tests start without one.
  platform::device::setBundleVersion("");
}

// Only the first preferred language counts: with English first the rating row shows, and with
// Simplified Chinese first it is hidden.
TEST(Menu, RatingRowOpensTheReviewPageAndIsAbsentInSimplifiedChinese) {
  {
    MenuScene s;
    platform::defaults::UserDefaults::standard()->setStringArray("AppleLanguages", {"en", "zh-Hans"});
    s.show();
    EXPECT_FALSE(s.menu->ratingView().isHidden());
    // Clears the record so that the only address checked is the one this tap opens.
    platform::device::clearOpenedExternalAddresses();
    ASSERT_TRUE(s.h.tap(s.button("btnRating")));
    EXPECT_EQ(platform::device::openedExternalAddresses(), std::vector<std::string>{"https://velkplayer.org/store/app/review"});
  }
  {
    MenuScene s;
    platform::defaults::UserDefaults::standard()->setStringArray("AppleLanguages", {"zh-Hans", "en"});
    s.show();
    EXPECT_TRUE(s.menu->ratingView().isHidden());
    EXPECT_EQ(s.h.findText("TxtRateUs"), nullptr);
  }
}

// At 99 ms nothing is presented, and at 100 ms the passcode view is. With the setting off, nothing
// appears even 1 s later, and no transition at all is recorded.
TEST(Menu, PasscodeIsAskedATenthOfASecondAfterLoadingOnlyWhenSwitchedOn) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "apppw on" : "apppw off");
    MenuScene s;
    DataHelper::setUseAppPassword(on);
    // The stored code that the verify step below has to accept.
    DataHelper::setAppCode("4321");
    s.show();
    s.h.advance(99);
    EXPECT_EQ(s.menu->presentedViewController(), nullptr);
    s.h.advance(1);
    if (!on) {
      // Waiting well past the 100 ms mark shows that the off case never presents late.
      s.h.advance(1000);
      EXPECT_EQ(s.menu->presentedViewController(), nullptr);
      EXPECT_TRUE(s.h.app().transitions().empty());
      continue;
    }
    // The passcode view in verify mode, presented without animation.
    ASSERT_NE(s.menu->presentedViewController(), nullptr);
    // The passcode view comes wrapped in its own navigation controller, presented by the menu.
    auto* wrapper = dynamic_cast<NavigationController*>(s.menu->presentedViewController());
    ASSERT_NE(wrapper, nullptr);
    auto* pin = dynamic_cast<GCPINViewController*>(wrapper->topViewController());
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->mode(), GCPINViewController::kModeVerify);
    EXPECT_EQ(pin->messageText(), "TxtInputPassword1");
    EXPECT_EQ(pin->title(), "TxtInputPassword1");
    EXPECT_EQ(pin->errorText(), "TxtWrongPassword");
    ASSERT_FALSE(s.h.app().transitions().empty());
    EXPECT_EQ(s.h.app().transitions().back().kind, Transition::Kind::Present);
    EXPECT_FALSE(s.h.app().transitions().back().animated);

    // A wrong code is refused; the stored one lets the user in.
    ASSERT_TRUE(s.h.type("1111"));
    // Entry is checked only after the view's entry delay, so the test waits that long plus a small
    // margin.
    s.h.advance(GCPINViewController::kEntryDelay_ms + 10);
    // After the wrong code the passcode view is still presented.
    EXPECT_NE(s.menu->presentedViewController(), nullptr);
    ASSERT_TRUE(s.h.type("4321"));
    s.h.advance(GCPINViewController::kEntryDelay_ms + 10);
    EXPECT_EQ(s.menu->presentedViewController(), nullptr);

    // Asked once per launch: not again on return from the background or to the menu.
    s.h.resignActive();
    // A trip to the background and back, then a push and pop from the menu, must not start the
    // prompt again.
    s.h.becomeActive();
    ASSERT_TRUE(s.h.tap(s.button("btnDocument")));
    s.nav->popViewController(false);
    s.h.advance(1000);
    EXPECT_EQ(s.menu->presentedViewController(), nullptr);
  }
}

TEST(Menu, Snapshot) {
  MenuScene s;
  setTextMetrics(nullptr);  // Pango, as the app measures
  ASSERT_TRUE(s.h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  setImageProvider(nullptr);  // the app's own pictures
  // The window is given the app's background picture so that the snapshot looks like the app.
  s.h.window().setBackgroundPattern(imageNamed("Background0.png"));
  s.show();
  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(snapshot(s.h.window(), dir + "/menu.png"));
  // Puts the harness's own image store back before the scene is destroyed.
  setImageProvider(&s.h.images());
}

}  // namespace
}  // namespace velk
