/*
 * Builds and runs the background chooser. loadView makes a root holding a full-size backdrop image
 * under a transparent table, and viewDidLoad wires the table to this controller and shows the
 * current background. Each row is a reused cell with a tagged number label and thumbnail, and the
 * cell's own layout pass shifts that pair toward the middle on a pad. Selecting a row stores the
 * index, passes it to the hub if there is one, repaints the backdrop and reloads the rows.
 */
#include "app/settings/bg_list_controller.h"

#include <algorithm>
#include <cmath>

#include "app/app_config.h"
#include "app/app_hub.h"
#include "app/data_helper.h"
#include "app/settings/screen_layout.h"
#include "library/screen_parts.h"
#include "platform/core/strformat.h"
#include "platform/ui/image_store.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

using namespace platform::ui;

namespace {
// Tags let a reused cell find its number and thumbnail again without fields of its own.
constexpr int kNumberTag = 1;
constexpr int kThumbnailTag = 2;
// The number and the thumbnail side by side; on a phone at the row's left, on a pad in the middle
// of the row, whichever way the pad is turned.
const Rect kNumberFrame(20, 0, 70, BgListController::kRowHeight);
const Rect kThumbnailFrame(100, 2, 64, 96);
constexpr float kPairWidth = 184;  // the number and the thumbnail with the phone's left margin on each side
constexpr float kThumbnailCornerRadius = 5;
constexpr float kThumbnailBorderWidth = 2;
const Color kNumberColor = Color::lightGray();

// How far right of the phone's place the pair sits in a row of that width.
float pairX(float row_width) {
  if (!AppConfig::isPad()) return 0;
  // Example on a pad: a 768-wide row gives floor((768 - 184) / 2) = 292, so the number starts at
  // 312 and the thumbnail at 392. A row narrower than 184 gives 0 rather than a negative shift.
  return std::max(0.0f, std::floor((row_width - kPairWidth) / 2));
}

class BgCell : public TableViewCell {
 public:
  BgCell() : TableViewCell(CellStyle::Default, BgListController::kCellIdentifier) {}
  // The frames are set again on every layout pass, so a turned pad or a reused cell of another
  // width recentres the pair; a view missing from the cell is skipped.
  void layoutSubviews() override {
    TableViewCell::layoutSubviews();
    const float x = pairX(contentView().bounds().width());
    if (View* number = contentView().viewWithTag(kNumberTag)) number->setFrame(kNumberFrame.offsetBy(x, 0));
    if (View* thumbnail = contentView().viewWithTag(kThumbnailTag)) thumbnail->setFrame(kThumbnailFrame.offsetBy(x, 0));
  }
};

}  // namespace

void BgListController::loadView() {
  auto root = makeScreenRoot("BgListView");
  // The backdrop fills root and grows with it; it is added before the table, so the transparent
  // table draws over it.
  viewBg_ = std::make_shared<ImageView>(Rect(Point{}, root->bounds().size));
  viewBg_->setIdentifier("viewBg");
  viewBg_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->addSubview(viewBg_);
  bgTable_ = addFillingTable(*root, "bgTable");
  bgTable_->setBackgroundColor(Color::clear());
  bgTable_->setOpaque(false);
  setView(root);
}

void BgListController::viewDidLoad() {
  bgTable_->setRowHeight(kRowHeight);
  bgTable_->setSeparatorStyle(SeparatorStyle::None);
  bgTable_->setDataSource(this);
  bgTable_->setDelegate(this);
  viewBg_->setImage(appBackgroundImage());
}

TableView& BgListController::bgTable() {
  // view() is called for its loading of the view, so bgTable_ is set before it is dereferenced;
  // viewBg() does the same.
  view();
  return *bgTable_;
}

ImageView& BgListController::viewBg() {
  view();
  return *viewBg_;
}

void BgListController::adjustFrameSize(float width, float height) {
  View& v = view();
  v.setFrame(Rect(v.frame().origin, Size{width, height}));
}

TableViewCellPtr BgListController::cellForRow(TableView& table, const IndexPath& ip) {
  // Only a newly made cell gets its subviews; a reused one keeps them and only has its text and
  // image replaced below.
  TableViewCellPtr cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<BgCell>();
    cell->setBackgroundColor(Color::clear());
    cell->setOpaque(false);
    auto number = std::make_shared<Label>(kNumberFrame);
    number->setTag(kNumberTag);
    number->setFont(Font::boldSystem(40));
    number->setTextColor(kNumberColor);
    number->setBackgroundColor(Color::clear());
    number->setOpaque(false);
    cell->contentView().addSubview(number);
    auto thumbnail = std::make_shared<ImageView>(kThumbnailFrame);
    thumbnail->setTag(kThumbnailTag);
    thumbnail->layer().cornerRadius = kThumbnailCornerRadius;
    thumbnail->layer().masksToBounds = true;
    thumbnail->layer().borderWidth = kThumbnailBorderWidth;
    thumbnail->layer().borderColor = Color::whiteColor();
    thumbnail->setUserInteractionEnabled(false);
    cell->contentView().addSubview(thumbnail);
  }
  if (auto* number = dynamic_cast<Label*>(cell->contentView().viewWithTag(kNumberTag)))
    number->setText(strformat("%d", ip.row + 1));
  if (auto* thumbnail = dynamic_cast<ImageView*>(cell->contentView().viewWithTag(kThumbnailTag)))
    thumbnail->setImage(imageNamed(strformat("Background%d.png", ip.row)));
  return cell;
}

void BgListController::didSelectRow(TableView& table, const IndexPath& ip) {
  table.deselectRow(ip, true);
  // The index is stored first, so appBackgroundImage below reads the new choice; reloadData then
  // redraws the rows over the new backdrop.
  DataHelper::setBgIndex(ip.row);
  if (AppHub* hub = AppConfig::getCurrentInstance()) hub->selectBgByIndex(ip.row);
  viewBg_->setImage(appBackgroundImage());
  table.reloadData();
}

}  // namespace velk
