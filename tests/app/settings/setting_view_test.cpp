// The settings screen: sections and rows, every toggle against the store, the seek-step slider,
// the folder-password dialog, the app passcode, the reset, the store page and the style screen.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/passcode/gc_pin_view_controller.h"
#include "app/settings/settings_scene.h"
#include "app/settings/toggle_button.h"
#include "platform/audio/system_sound.h"
#include "platform/device/external_address.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/table_view_cell.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::ui::testing::UiHarness;
using test::SettingsScene;
using D = DataHelper;

// Builds the whole settings table on a phone-sized harness and checks its layout: eight sections
// with row counts 7, 1, 2, 2, 3, 1, 1, 1, and each header 40 high, clear, holding exactly one
// white label. The header texts are expected to be the bare string keys, while the first row shows
// the text set for TxtUseIpod.
TEST(SettingViewController, SectionsRowsAndHeaders) {
  UiHarness h;
  // Only this key is given a text, so the first row reading "System player" shows that its title
  // is looked up; keys left unset, such as the section headers, are expected back as the key
  // itself.
  h.strings().set("TxtUseIpod", "System player");
  SettingsScene s(h);
  TableView& t = s.table();
  ASSERT_EQ(t.numberOfSections(), 8);
  const int rows[] = {7, 1, 2, 2, 3, 1, 1, 1};
  const char* headers[] = {"TxtPlayerSet", "TxtGestureSet", "TxtSubtitleSet", "TxtFirstSet",
                           "TxtSystemSet", "TxtBg",         "TxtSleepSet",    "TxtRateUs"};
  for (int sec = 0; sec < 8; ++sec) {
    EXPECT_EQ(t.numberOfRows(sec), rows[sec]) << sec;
    EXPECT_EQ(t.rectForHeader(sec).height(), 40) << sec;
    // A cell of the section is fetched before its header is read, so the section has been drawn
    // once when headerView is asked for.
    h.cellAt(t, IndexPath{sec, 0});
    View* header = t.headerView(sec);
    ASSERT_NE(header, nullptr) << sec;
    ASSERT_EQ(header->subviews().size(), 1u);
    auto* label = dynamic_cast<Label*>(header->subviews()[0].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), headers[sec]);
    EXPECT_EQ(label->textColor(), Color::whiteColor());
    EXPECT_TRUE(header->backgroundColor().isClear());
  }
  EXPECT_EQ(t.rectForRow(IndexPath{0, 0}).height(), 50);
  TableViewCell* first = h.cellAt(t, IndexPath{0, 0});
  EXPECT_EQ(first->textLabel().text(), "System player");
  EXPECT_EQ(first->textLabel().textColor(), Color::whiteColor());
  EXPECT_EQ(first->textLabel().font().size, 15);
  EXPECT_EQ(first->selectionStyle(), CellSelectionStyle::None);
  EXPECT_TRUE(s.settings->switchDefaultPlayer().isDescendantOf(first));
  // On the 320-wide phone the switch starts 130 from the right edge, is 100 wide and takes the
  // row's full 50 height; the pad test checks the other inset.
  EXPECT_EQ(s.settings->switchDefaultPlayer().frame(), Rect(320 - 130, 0, 100, 50));
  // The style row has no switch and no indicator; the last three rows open something.
  TableViewCell* style = h.cellAt(t, IndexPath{2, 1});
  EXPECT_EQ(style->accessoryType(), CellAccessoryType::None);
  // Either the style row's content view is empty, or its last subview is not a Button, so no
  // toggle was left in this row.
  EXPECT_TRUE(style->contentView().subviews().empty() ||
              !dynamic_cast<Button*>(style->contentView().subviews().back().get()));
  // Sections 5, 6 and 7 are the background, sleep and rate rows, going by their headers; they are
  // tapped to open something, so they carry an indicator and a blue selection.
  for (int sec : {5, 6, 7}) {
    TableViewCell* c = h.cellAt(t, IndexPath{sec, 0});
    EXPECT_EQ(c->accessoryType(), CellAccessoryType::DisclosureIndicator) << sec;
    EXPECT_EQ(c->selectionStyle(), CellSelectionStyle::Blue) << sec;
  }
  EXPECT_TRUE(t.backgroundColor().isClear());
  EXPECT_EQ(t.separatorColor(), Color::lightGray());
}

// For each plain toggle, checks that the drawn picture matches the stored value, that one tap
// flips both the DataHelper getter and the raw store key, and that redrawing the row flips the
// picture.
TEST(SettingViewController, EveryPlainToggleInvertsItsSettingAndShowsIt) {
  UiHarness h;
  SettingsScene s(h);
  SettingViewController& c = *s.settings;
  // One row to check: where it sits in the table, the controller's button in it, the store key it
  // writes, and the DataHelper getter that reads the same setting.
  struct Case {
    IndexPath ip;
    Button& toggle;
    const char* key;
    std::function<bool()> stored;
  } cases[] = {
      {{0, 0}, c.switchDefaultPlayer(), "useipod", D::useIpod},
      {{0, 1}, c.switchRemember(), "remember", D::useRemember},
      {{0, 2}, c.switchConsecutive(), "consecutive", D::useConsecutive},
      {{0, 3}, c.switchLock(), "lockscreen", D::useScreenLock},
      {{0, 4}, c.switchBgPlay(), "bgplay", D::useBgPlay},
      {{0, 5}, c.switchShare(), "share", D::useShare},
      {{1, 0}, c.switchGesture(), "gesture", D::useGesture},
      {{2, 0}, c.switchSubtitle(), "st", D::useSubtitle},
      {{4, 2}, c.switchBackup(), "usebackup", D::useBackup},
  };
  for (const auto& k : cases) {
    // Two rounds, so each toggle is tapped once from its starting value and once back, whichever
    // value it starts with.
    for (int round = 0; round < 2; ++round) {
      const bool before = k.stored();
      // Fetching the cell puts the row on screen so the toggle is laid out; the assert stops a
      // case whose index path the table does not have.
      ASSERT_TRUE(h.cellAt(s.table(), k.ip)) << k.key;
      EXPECT_EQ(SettingsScene::picture(k.toggle), before ? "son.png" : "soff.png") << k.key;
      EXPECT_EQ(toggleIsOn(k.toggle), before) << k.key;
      // The harness description is added to the failure message so a tap that lands nowhere can be
      // traced.
      ASSERT_TRUE(s.tapToggle(k.ip, k.toggle)) << k.key << "\n" << h.describe();
      EXPECT_EQ(k.stored(), !before) << k.key;
      // Reads the raw store as well, so the getter and the key name in the table above agree.
      EXPECT_EQ(SettingsScene::store()->boolForKey(k.key), !before) << k.key;
      // Redraws the row so the picture is taken again from the new stored value.
      h.cellAt(s.table(), k.ip);
      EXPECT_EQ(SettingsScene::picture(k.toggle), before ? "soff.png" : "son.png") << k.key;
      // Turning "bgplay" on warns; off does not.
      if (std::string(k.key) == "bgplay") {
        // The bgplay warning is expected only when the switch goes from off to on (before is
        // false); turning it off must leave no alert.
        AlertView* alert = h.topAlert();
        if (!before) {
          ASSERT_NE(alert, nullptr);
          EXPECT_EQ(alert->title(), "Info");
          EXPECT_EQ(alert->message(), "TxtBgPlayWarning");
          ASSERT_EQ(alert->numberOfButtons(), 1);
          EXPECT_EQ(alert->buttonTitleAtIndex(0), "BtnOK");
          // Tapping OK only closes the warning: background play stays on.
          h.tapAlertButton(0);
          EXPECT_TRUE(D::useBgPlay());
        } else {
          EXPECT_EQ(alert, nullptr);
        }
      }
    }
  }
  // After all cases no alert is left open, so no other toggle raised one.
  EXPECT_EQ(h.topAlert(), nullptr);
}

// Section 3 holds two rows, image first and speed first, that share one flag: image first shows on
// exactly when deblocking is on. Each tap on either row flips the flag, so the two pictures always
// show opposite states.
TEST(SettingViewController, EitherPriorityRowFlipsDeblocking) {
  UiHarness h;
  SettingsScene s(h);
  SettingViewController& c = *s.settings;
  const IndexPath image{3, 0}, speed{3, 1};
  // At the start deblocking is off, so image first is drawn off and speed first on.
  h.cellAt(s.table(), speed);
  EXPECT_FALSE(D::useDeblock());
  EXPECT_EQ(SettingsScene::picture(c.switchImgFirst()), "soff.png");
  EXPECT_EQ(SettingsScene::picture(c.switchSpeedFirst()), "son.png");
  // Tapping the row that is already on still flips the choice.
  ASSERT_TRUE(s.tapToggle(speed, c.switchSpeedFirst()));
  EXPECT_TRUE(D::useDeblock());
  h.cellAt(s.table(), speed);
  EXPECT_EQ(SettingsScene::picture(c.switchImgFirst()), "son.png");
  EXPECT_EQ(SettingsScene::picture(c.switchSpeedFirst()), "soff.png");
  ASSERT_TRUE(s.tapToggle(speed, c.switchSpeedFirst()));
  EXPECT_FALSE(D::useDeblock());
  ASSERT_TRUE(s.tapToggle(image, c.switchImgFirst()));
  EXPECT_TRUE(D::useDeblock());
  ASSERT_TRUE(s.tapToggle(image, c.switchImgFirst()));
  EXPECT_FALSE(D::useDeblock());
}

// The slider's value is the step in seconds divided by 300. The default 30 s gives 0.1; sliding to
// 0, 1 and 0.5 stores 0, 300 and 150, and the label shows the seconds followed by "S".
TEST(SettingViewController, StepSliderRunsFromZeroToThreeHundredSeconds) {
  UiHarness h;
  h.images().setSize("sliderblock.png", Size{20, 20});
  SettingsScene s(h);
  SettingViewController& c = *s.settings;
  h.cellAt(s.table(), IndexPath{0, 6});
  EXPECT_EQ(c.lbStepValue().text(), "30S");
  // 30 / 300 = 0.1, the position drawn for the stored default.
  EXPECT_FLOAT_EQ(c.proStepValue().value(), 0.1f);
  EXPECT_EQ(c.lbStepValue().textColor(), Color(0, 0.79f, 0.99f, 1));
  EXPECT_EQ(c.proStepValue().thumbImage()->name(), "sliderblock.png");
  EXPECT_EQ(c.proStepValue().minimumTrackImage()->leftCapWidth(), 9);
  EXPECT_EQ(c.proStepValue().maximumTrackImage()->leftCapWidth(), 9);
  h.slide(c.proStepValue(), 0);
  EXPECT_EQ(D::getStepValue(), 0);
  // The step is stored as text under "step", not as a number.
  EXPECT_EQ(SettingsScene::store()->stringForKey("step"), "0");
  EXPECT_EQ(c.lbStepValue().text(), "0S");
  h.slide(c.proStepValue(), 1);
  EXPECT_EQ(D::getStepValue(), 300);
  EXPECT_EQ(c.lbStepValue().text(), "300S");
  h.slide(c.proStepValue(), 0.5f);
  EXPECT_EQ(D::getStepValue(), 150);
  EXPECT_EQ(c.lbStepValue().text(), "150S");
  // Drawn again from the store.
  c.reloadInterFace();
  h.cellAt(s.table(), IndexPath{0, 6});
  EXPECT_FLOAT_EQ(c.proStepValue().value(), 0.5f);
}

// The folder-password dialog: answers the alert of the given stage with an entry.
struct PasswordDialog {
  // Shared by both folder-password tests. Each answer checks that the top alert is a secure text
  // entry with message "\n\n", Cancel at index 0 and OK at index 1, and an empty, focused field;
  // it then types the entry and taps OK or Cancel. An assert failing here returns only from
  // answer.
  UiHarness& h;
  void answer(const std::string& entry, bool yes) {
    AlertView* alert = h.topAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->alertViewStyle(), AlertViewStyle::SecureTextInput);
    EXPECT_EQ(alert->message(), "\n\n");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "MenuCancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "BtnOK");
    TextField* field = alert->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    // Each question opens with an empty field, so the first entry is not carried into the second.
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isFirstResponder());
    h.type(entry);
    h.tapAlertButton(yes ? 1 : 0);
  }
};

// The folder password is asked twice. After OK on the first question, the second
// (TxtInputPassword2) appears 500 ms later; both entries must match before the password is stored
// and the switch is drawn on.
TEST(SettingViewController, FolderPasswordDialog) {
  UiHarness h;
  SettingsScene s(h);
  SettingViewController& c = *s.settings;
  const IndexPath row{4, 0};
  auto start = [&] {
    ASSERT_TRUE(s.tapToggle(row, c.switchPassword()));
    ASSERT_NE(h.topAlert(), nullptr);
    EXPECT_EQ(h.topAlert()->title(), "TxtInputPassword1");
  };
  PasswordDialog dialog{h};
  auto password = [] { return SettingsScene::store()->stringForKey("password"); };

  // Two equal entries: stored, and the switch shows on.
  start();
  dialog.answer("secret", true);
  EXPECT_EQ(h.topAlert(), nullptr);
  // At 499 ms there is still no second question, and at exactly 500 it appears.
  h.advance(499);
  EXPECT_EQ(h.topAlert(), nullptr);
  h.advance(1);
  ASSERT_NE(h.topAlert(), nullptr);
  EXPECT_EQ(h.topAlert()->title(), "TxtInputPassword2");
  dialog.answer("secret", true);
  EXPECT_TRUE(D::usePassword());
  EXPECT_EQ(password(), "secret");
  h.cellAt(s.table(), row);
  EXPECT_EQ(SettingsScene::picture(c.switchPassword()), "son.png");

  // Switching it off empties the password at once, with no dialog.
  ASSERT_TRUE(s.tapToggle(row, c.switchPassword()));
  EXPECT_EQ(h.topAlert(), nullptr);
  EXPECT_FALSE(D::usePassword());
  EXPECT_EQ(password(), "");
  EXPECT_EQ(SettingsScene::picture(c.switchPassword()), "soff.png");

  // Different entries: the message, and the switch stays off.
  start();
  dialog.answer("one", true);
  h.advance(500);
  dialog.answer("two", true);
  ASSERT_NE(h.topAlert(), nullptr);
  EXPECT_EQ(h.topAlert()->message(), "TxtPasswordNotMatch");
  EXPECT_EQ(h.topAlert()->numberOfButtons(), 1);
  EXPECT_EQ(h.topAlert()->buttonTitleAtIndex(0), "BtnOK");
  h.tapAlertButton(0);
  EXPECT_FALSE(D::usePassword());
  EXPECT_EQ(password(), "");

  // Cancel at either stage: off.
  start();
  dialog.answer("abc", false);
  EXPECT_FALSE(D::usePassword());
  h.advance(1000);
  EXPECT_EQ(h.topAlert(), nullptr);
  start();
  dialog.answer("abc", true);
  h.advance(500);
  dialog.answer("", false);
  EXPECT_FALSE(D::usePassword());
  EXPECT_EQ(password(), "");
  h.cellAt(s.table(), row);
  EXPECT_EQ(SettingsScene::picture(c.switchPassword()), "soff.png");
}

// Checks the folder password cannot end up on without a password: "pw" stays false while the
// questions are open, an empty first entry is refused, and starting over mid-dialog leaves only
// the new attempt.
TEST(SettingViewController, FolderPasswordIsNeverOnWithoutAPassword) {
  UiHarness h;
  SettingsScene s(h);
  SettingViewController& c = *s.settings;
  const IndexPath row{4, 0};
  PasswordDialog dialog{h};
  // While the dialog asks, the store does not hold the switch on.
  ASSERT_TRUE(s.tapToggle(row, c.switchPassword()));
  // The switch is not stored as on while the dialog is still asking.
  EXPECT_FALSE(SettingsScene::store()->boolForKey("pw"));
  // Two empty entries are refused with a message; nothing is stored as on.
  dialog.answer("", true);
  ASSERT_NE(h.topAlert(), nullptr);
  EXPECT_EQ(h.topAlert()->message(), "TxtPasswordEmpty");
  h.tapAlertButton(0);
  h.advance(1000);
  // An empty first entry gets the TxtPasswordEmpty message instead of the second question, so no
  // alert is left even after 1000 ms.
  EXPECT_EQ(h.topAlert(), nullptr) << "no second question after an empty first entry";
  EXPECT_FALSE(D::usePassword());
  // value_or("") counts a missing "password" key the same as an empty one.
  EXPECT_FALSE(SettingsScene::store()->stringForKey("password").value_or("").size());
  h.cellAt(s.table(), row);
  EXPECT_EQ(SettingsScene::picture(c.switchPassword()), "soff.png");

  // Started over between the two questions: one dialog, and the second question belongs to the
  // new first entry.
  ASSERT_TRUE(s.tapToggle(row, c.switchPassword()));
  dialog.answer("old", true);
  // This tap comes before the 500 ms wait for the second question about "old" has run.
  ASSERT_TRUE(s.tapToggle(row, c.switchPassword()));
  dialog.answer("new", true);
  // After 500 ms the wait started for "old" is also due, but only one second question must appear,
  // and it must compare against "new"; a leftover question would leave an alert open below.
  h.advance(500);
  dialog.answer("new", true);
  EXPECT_EQ(h.topAlert(), nullptr);
  EXPECT_TRUE(D::usePassword());
  EXPECT_EQ(SettingsScene::store()->stringForKey("password"), "new");
}

// The app passcode uses a PIN screen presented by the browser. From off it runs in create mode:
// the same four digits twice turn it on and store the code. From on it runs in verify mode: a
// wrong code shows the error and changes nothing, and the right code turns it off and clears the
// code.
TEST(SettingViewController, AppPasscodeOnThenOffWithAWrongAndARightCode) {
  UiHarness h;
  SettingsScene s(h);
  SettingViewController& c = *s.settings;
  const IndexPath row{4, 1};
  platform::audio::clearPlayedSystemSounds();
  // Returns the PIN screen only when the browser has presented a navigation controller with it on
  // top; otherwise null.
  auto pin = [&]() -> GCPINViewController* {
    auto* nav = dynamic_cast<NavigationController*>(s.browser->presentedViewController());
    return nav ? dynamic_cast<GCPINViewController*>(nav->topViewController()) : nullptr;
  };
  // Types each digit separately, one key at a time.
  auto typeDigits = [&](const std::string& digits) {
    for (char d : digits) h.type(std::string(1, d));
  };

  // Off: a new code, asked twice.
  ASSERT_TRUE(s.tapToggle(row, c.switchAppPwd()));
  ASSERT_NE(pin(), nullptr) << "presented from the browser";
  EXPECT_EQ(pin()->mode(), GCPINViewController::kModeCreate);
  EXPECT_EQ(pin()->title(), "TxtPassword");
  EXPECT_EQ(pin()->messageText(), "TxtInputPassword1");
  EXPECT_EQ(pin()->errorText(), "TxtPasswordNotMatch");
  EXPECT_FALSE(D::useAppPassword());
  typeDigits("2468");
  h.advance(300);
  typeDigits("2468");
  // The code is stored as soon as the second entry matches, before the screen goes away 300 ms
  // later.
  EXPECT_TRUE(D::useAppPassword());
  EXPECT_EQ(D::getAppCode(), "2468");
  h.advance(300);
  EXPECT_EQ(pin(), nullptr);
  h.cellAt(s.table(), row);
  EXPECT_EQ(SettingsScene::picture(c.switchAppPwd()), "son.png");

  // On: the current code switches it off; a wrong one leaves it on.
  ASSERT_TRUE(s.tapToggle(row, c.switchAppPwd()));
  ASSERT_NE(pin(), nullptr);
  EXPECT_EQ(pin()->mode(), GCPINViewController::kModeVerify);
  EXPECT_EQ(pin()->title(), "TxtInputPassword1");
  EXPECT_EQ(pin()->errorText(), "TxtWrongPassword");
  typeDigits("1111");
  // A wrong code shows the error label but leaves the passcode on, with its code kept.
  EXPECT_FALSE(pin()->errorLabel()->isHidden());
  EXPECT_TRUE(D::useAppPassword());
  EXPECT_EQ(D::getAppCode(), "2468");
  h.advance(300);
  ASSERT_NE(pin(), nullptr);
  typeDigits("2468");
  EXPECT_FALSE(D::useAppPassword());
  EXPECT_EQ(D::getAppCode(), "");
  h.advance(300);
  EXPECT_EQ(pin(), nullptr);
  h.cellAt(s.table(), row);
  EXPECT_EQ(SettingsScene::picture(c.switchAppPwd()), "soff.png");
  // The played sounds were cleared at the start, and here the test waits for sounds from this
  // test, with a 5000 limit.
  platform::audio::waitForSystemSounds(5000);
}

// Moves every setting away from its reset value, then checks that cancelling the reset sheet
// changes nothing, and that the reset writes only the keys it lists, adds "retina", and keeps
// everything else, such as the app passcode, the background, subtitle style and a folder's own
// password.
TEST(SettingViewController, ResetStoresExactlyItsKeysAndKeepsTheOthers) {
  UiHarness h;
  SettingsScene s(h);
  // Every key away from what the reset stores.
  D::setUseIpod(false);
  D::setUseSubtitle(false);
  D::setUseDeblock(true);
  D::setUseSleep(true);
  D::setUseGesture(false);
  D::setNewPassword("folder");
  D::setUsePassword(true);
  D::setUseRemember(false);
  D::setUseConsecutive(true);
  D::setStepValue(5);
  D::setSleepValue(5400);
  D::setUseScreenLock(true);
  D::setUseBackup(true);
  D::setUseBgPlay(true);
  D::setUseShare(true);
  D::setUseAppPassword(true);
  D::setAppCode("1357");
  D::setSortType(2);
  D::setBgIndex(4);
  D::setFontSize(33);
  D::setFontOffset(-7);
  D::setShadowRadius(9);
  D::setBorderSize(8);
  D::setFontColor({1, 1, 0, 1});
  D::setShadowColor({0, 1, 0, 1});
  D::setBorderColor({0, 0, 1, 1});
  // A password kept under a folder's path as its key; it is not a reset key, so it must survive
  // the reset.
  SettingsScene::store()->setString("/var/mobile/Media/Private", "folder-pw");
  auto store = SettingsScene::store();
  std::map<std::string, platform::defaults::Value> before;
  // A copy of every key and value before the reset, to compare with afterwards.
  for (const auto& k : store->keys()) before.emplace(k, *store->objectForKey(k));

  // Any choice but the destructive one changes nothing.
  s.settings->resetConfig();
  ASSERT_NE(h.topSheet(), nullptr);
  EXPECT_EQ(h.topSheet()->title(), "");
  EXPECT_EQ(h.topSheet()->destructiveButtonIndex(), 0);
  EXPECT_EQ(h.topSheet()->buttonTitleAtIndex(0), "BtnReset");
  EXPECT_EQ(h.topSheet()->buttonTitleAtIndex(1), "MenuCancel");
  h.tapSheetButton(1);
  for (const auto& [k, v] : before) EXPECT_EQ(*store->objectForKey(k), v) << k;

  s.settings->resetConfig();
  h.tapSheetButton(0);
  using platform::defaults::Value;
  const std::map<std::string, Value> reset = {
      {"useipod", Value::ofBool(true)},    {"st", Value::ofBool(true)},          {"retina", Value::ofBool(true)},
      {"db", Value::ofBool(false)},        {"usesleep", Value::ofBool(false)},   {"gesture", Value::ofBool(true)},
      {"pw", Value::ofBool(false)},        {"remember", Value::ofBool(true)},    {"consecutive", Value::ofBool(false)},
      {"step", Value::ofString("30")},     {"sleep", Value::ofString("600")},    {"lockscreen", Value::ofBool(false)},
      {"usebackup", Value::ofBool(false)}, {"bgplay", Value::ofBool(false)},     {"share", Value::ofBool(false)},
  };
  for (const auto& [k, v] : reset) EXPECT_EQ(store->objectForKey(k), v) << k;
  for (const auto& [k, v] : before) {
    if (reset.count(k)) continue;
    EXPECT_EQ(*store->objectForKey(k), v) << k << " must be kept";
  }
  // Every reset key except "retina" was already stored by the setters above, so the store grows by
  // exactly one key.
  EXPECT_EQ(store->keys().size(), before.size() + 1);  // "retina" is new
  // The table shows the new values, the app passcode still on.
  h.cellAt(s.table(), IndexPath{4, 1});
  EXPECT_EQ(SettingsScene::picture(s.settings->switchAppPwd()), "son.png");
  EXPECT_EQ(SettingsScene::picture(s.settings->switchPassword()), "soff.png");
}

// The rate row opens the app store page and leaves no row selected. The style row does nothing
// without a factory; with one, it pushes the style screen with animation, the screen pops itself
// through subtitleSet, and a second visit shows the same controller without calling the factory
// again.
TEST(SettingViewController, RateRowOpensTheStorePageAndStyleRowPushesTheStyleScreen) {
  UiHarness h;
  SettingsScene s(h);
  platform::device::clearOpenedExternalAddresses();
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{7, 0}));
  EXPECT_EQ(platform::device::openedExternalAddresses(), std::vector<std::string>{AppConfig::kAppStorePage});
  EXPECT_FALSE(s.table().indexPathForSelectedRow());

  // Without a style screen registered the row does nothing.
  setSubtitleControllerFactory({});
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{2, 1}));
  EXPECT_EQ(s.nav->viewControllers().size(), 2u);

  int made = 0;
  setSubtitleControllerFactory([&made] {
    ++made;
    return std::make_shared<test::StyleScreen>();
  });
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{2, 1}));
  ASSERT_EQ(s.nav->viewControllers().size(), 3u);
  auto* style = dynamic_cast<test::StyleScreen*>(s.nav->topViewController());
  ASSERT_NE(style, nullptr);
  // The style screen gets the settings controller as its parent, so it can report back to it.
  EXPECT_EQ(style->parent, s.settings.get());
  EXPECT_EQ(h.app().transitions().back().kind, Transition::Kind::Push);
  EXPECT_TRUE(h.app().transitions().back().animated);
  // The screen reports back: popped, animated; the next visit shows the same screen again.
  style->parent->subtitleSet();
  EXPECT_EQ(s.nav->viewControllers().size(), 2u);
  EXPECT_EQ(h.app().transitions().back().kind, Transition::Kind::Pop);
  EXPECT_TRUE(h.app().transitions().back().animated);
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{2, 1}));
  // The second visit shows the same object the controller kept, so the factory ran only once.
  EXPECT_EQ(s.nav->topViewController(), s.settings->sc());
  EXPECT_EQ(made, 1);
  // The factory is cleared so this registration does not carry over to other tests.
  setSubtitleControllerFactory({});
}

// On a pad, toggles sit 250 from the table's right edge, the table gets a background view, the
// sleep row shows the browser's back button, and the sleep toggle is at x 350.
TEST(SettingViewController, OnAPadTheTogglesSitFurtherInAndOverlaysShowTheBackButton) {
  UiHarness h(platform::device::DeviceKind::Pad);
  SettingsScene s(h);
  const float width = s.table().bounds().width();
  h.cellAt(s.table(), IndexPath{0, 0});
  EXPECT_EQ(s.settings->switchDefaultPlayer().frame().x(), width - 250);
  EXPECT_NE(s.table().backgroundView(), nullptr);
  // The back button is hidden first, so finding it shown afterwards proves the sleep row showed
  // it.
  s.browser->showBackBtn(false);
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{6, 0}));
  EXPECT_FALSE(s.browser->btnBackOrigin().isHidden());
  h.cellAt(s.settings->sleepSetting()->sleepTable(), IndexPath{0, 0});
  EXPECT_EQ(s.settings->sleepSetting()->switchSleep().frame().x(), 350);
}

}  // namespace
}  // namespace velk
