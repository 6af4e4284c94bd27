/*
 * Shows the sleep timer as a two-section table: section 0 holds the one usesleep toggle, section 1
 * a row per kLengths entry. viewDidLoad makes the toggle before installing the data source, so
 * cellForRow can place it. Picking a length stores its seconds through DataHelper and returns
 * control to the settings screen via setSleepFinished.
 */
#include "app/settings/sleep_setting_controller.h"

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/settings/screen_layout.h"
#include "app/settings/setting_view_controller.h"
#include "app/settings/toggle_button.h"
#include "platform/ui/image_store.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

using namespace platform::ui;

namespace {
constexpr float kPadToggleX = 350;
constexpr float kPhoneToggleRightDistance = 130;
}  // namespace

void SleepSettingController::loadView() {
  auto root = makeScreenRoot("SleepSettingView");
  sleepTable_ = addFillingTable(*root, "sleepTable");
  setView(root);
}

void SleepSettingController::viewDidLoad() {
  sleepTable_->setRowHeight(kRowHeight);
  sleepTable_->setSeparatorStyle(SeparatorStyle::SingleLine);
  sleepTable_->setBackgroundColor(Color::clear());
  sleepTable_->setOpaque(false);
  auto background = std::make_shared<ImageView>(sleepTable_->bounds());
  background->setImage(imageNamed("Background0.png"));
  background->setContentMode(ContentMode::ScaleToFill);
  sleepTable_->setBackgroundView(background);
  switchSleep_ = makeToggleButton("switchSleep", [this](Button& b) { SwitchChangeClick(b); });
  sleepTable_->setDataSource(this);
  sleepTable_->setDelegate(this);
}

TableView& SleepSettingController::sleepTable() {
  // view() is called first so that loadView has built the table before it is dereferenced.
  view();
  return *sleepTable_;
}

Button& SleepSettingController::switchSleep() {
  view();
  return *switchSleep_;
}

void SleepSettingController::adjustFrameSize(float width, float height) {
  View& v = view();
  v.setFrame(Rect(v.frame().origin, Size{width, height}));
}

void SleepSettingController::SwitchChangeClick(Button& sender) {
  // The button is redrawn from the store rather than from its tag, and then the rows are rebuilt.
  DataHelper::setUseSleep(!DataHelper::useSleep());
  showToggle(sender, DataHelper::useSleep());
  sleepTable_->reloadData();
}

int SleepSettingController::numberOfRows(TableView&, int section) {
  return section == 0 ? 1 : static_cast<int>(std::size(kLengths));
}

TableViewCellPtr SleepSettingController::cellForRow(TableView& table, const IndexPath& ip) {
  TableViewCellPtr cell = clearCell(table, kCellIdentifier);
  // The toggle is one shared view, so a reused cell that last held it must drop it before it draws
  // a length row.
  if (switchSleep_->superview() && switchSleep_->isDescendantOf(cell.get())) switchSleep_->removeFromSuperview();
  if (ip.section == 0) {
    cell->textLabel().setText(platform::ui::localizedString("TxtUseSleep"));
    cell->setSelectionStyle(CellSelectionStyle::None);
    // On the phone the toggle keeps its distance from the row's right edge as the row's width
    // follows the table's (a turn); on the pad it stands at a fixed x.
    const bool pad = AppConfig::isPad();
    // On a phone, a 320-point content width puts the toggle at x 190, and the flexible left margin
    // keeps its right edge 30 points from the row's edge.
    const float x = pad ? kPadToggleX : cell->contentView().bounds().width() - kPhoneToggleRightDistance;
    switchSleep_->setAutoresizingMask(pad ? kAutoresizingNone : kAutoresizingFlexibleLeftMargin);
    switchSleep_->setFrame(Rect(x, 0, kToggleWidth, kToggleHeight));
    showToggle(*switchSleep_, DataHelper::useSleep());
    cell->contentView().addSubview(switchSleep_);
  } else {
    cell->textLabel().setText(kLengths[ip.row].text);
    cell->setSelectionStyle(CellSelectionStyle::Blue);
  }
  return cell;
}

void SleepSettingController::didSelectRow(TableView& table, const IndexPath& ip) {
  table.deselectRow(ip, true);
  // The toggle row is only deselected, and the range check keeps a stray index out of kLengths.
  if (ip.section != 1 || ip.row < 0 || ip.row >= static_cast<int>(std::size(kLengths))) return;
  DataHelper::setSleepValue(kLengths[ip.row].seconds);
  // Without a parent the value is still stored, but the screen stays up.
  if (parentDel_) parentDel_->setSleepFinished();
}

}  // namespace velk
