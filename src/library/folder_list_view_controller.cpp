/*
 * Builds the folder picker's screen in code and fills its table from the media factory. The
 * background, bar, info line and table are sized from the screen bounds and stretch with it. Each
 * time the screen appears, the media factory rescans the folders under the home directory and the
 * table reloads. Rows are counted and drawn straight from the factory's folderItems, not from
 * folderList_. Tapping a row moves every path in filesToMove_ into that folder, then tells the
 * parent the move is finished; the return button tells the parent the same without moving
 * anything.
 */
#include "library/folder_list_view_controller.h"

#include "app/data_helper.h"
#include "app/widgets/custom_navigation_bar.h"
#include "library/media_factory.h"
#include "library/screen_parts.h"
#include "platform/fs/entry_names.h"
#include "platform/ui/image_store.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {
constexpr float kBarHeight = 44;
constexpr float kInfoHeight = 30;
constexpr float kRowHeight = 40;
// Rows are indented 30 points per level up to level 7, which gives 210; every deeper level sits at
// a flat 240.
constexpr int kMaxIndentedLevel = 7;
constexpr float kIndentPerLevel = 30;
constexpr float kDeepIndent = 240;
}  // namespace

// The table starts below the bar and the info line, at 44 + 30 = 74, and takes the rest of the
// screen's height.
void FolderListViewController::loadView() {
  const Size size = Screen::main().bounds().size;
  auto root = std::make_shared<View>(Rect(Point{}, size));
  root->setBackgroundColor(Color::black());
  viewBg_ = std::make_shared<ImageView>(Rect(Point{}, size));
  viewBg_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->addSubview(viewBg_);
  customNavBar_ = std::make_shared<CustomNavigationBar>(Rect(0, 0, size.width, kBarHeight));
  customNavBar_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  root->addSubview(customNavBar_);
  lbInfo_ = std::make_shared<Label>(Rect(10, kBarHeight, size.width - 20, kInfoHeight));
  lbInfo_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  lbInfo_->setTextColor(Color::whiteColor());
  lbInfo_->setBackgroundColor(Color::clear());
  lbInfo_->setOpaque(false);
  root->addSubview(lbInfo_);
  const float top = kBarHeight + kInfoHeight;
  folderTable_ = std::make_shared<TableView>(Rect(0, top, size.width, size.height - top));
  folderTable_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  folderTable_->setBackgroundColor(Color::clear());
  folderTable_->setOpaque(false);
  folderTable_->setDataSource(this);
  folderTable_->setDelegate(this);
  root->addSubview(folderTable_);
  customNavBar_->setIdentifier("customNavBar");
  lbInfo_->setIdentifier("lbInfo");
  folderTable_->setIdentifier("folderTable");
  setView(root);
}

void FolderListViewController::viewDidLoad() {
  // The bar item's custom view is taken to be a Button; btnReturnButton() dereferences the cast
  // result, so it must not be null.
  btnReturn_ = setUpModalBar(*customNavBar_, navigationItem(), [this] { btnReturnClick(); });
  btnReturnOrigin_ = std::static_pointer_cast<Button>(btnReturn_->customView());
  lbInfo_->setText(localizedString("TxtMoveToFolder"));
  navigationItem().setTitle(localizedString("TxtMoveFolder"));
  folderTable_->setRowHeight(kRowHeight);
  folderTable_->setSeparatorStyle(SeparatorStyle::None);
}

// Calling view() first loads the screen, so folderTable_ exists before it is dereferenced.
TableView& FolderListViewController::folderTable() {
  view();
  return *folderTable_;
}

// Rescanning on every appearance shows folders made or moved since the last visit. With no
// factory, folderList_ keeps its old contents and the table shows zero rows.
void FolderListViewController::viewWillAppear(bool) {
  viewBg_->setImage(appBackgroundImage());
  if (MediaFactory* factory = DataHelper::getMediaFactory()) {
    factory->scanAllFolders(DataHelper::getHomeDirectory(), 1);
    folderList_ = factory->folderItems();
  }
  folderTable_->reloadData();
}

void FolderListViewController::btnReturnClick() {
  if (parentDel_) parentDel_->moveFinished();
}

// The count comes from the same factory list that cellForRow and didSelectRow index, so the row
// count and the cells always agree.
int FolderListViewController::numberOfRows(TableView&, int) {
  MediaFactory* factory = DataHelper::getMediaFactory();
  return factory ? static_cast<int>(factory->folderItems().size()) : 0;
}

// A new cell gets its label and image once, tagged; a reused cell already has both, and they are
// found again by tag below.
TableViewCellPtr FolderListViewController::cellForRow(TableView& table, const IndexPath& ip) {
  TableViewCellPtr cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
    cell->setBackgroundColor(Color::clear());
    cell->setOpaque(false);
    auto label = std::make_shared<Label>();
    label->setTag(kTagLabel);
    label->setTextColor(Color::lightGray());
    label->setBackgroundColor(Color::clear());
    label->setOpaque(false);
    cell->contentView().addSubview(label);
    auto image = std::make_shared<ImageView>();
    image->setTag(kTagImage);
    cell->contentView().addSubview(image);
  }
  MediaFactory* factory = DataHelper::getMediaFactory();
  // A row outside the factory's list comes back as is: blank when new, or still showing a reused
  // cell's old content.
  if (!factory || ip.row < 0 || ip.row >= static_cast<int>(factory->folderItems().size())) return cell;
  const auto& folder = factory->folderItems()[ip.row];
  const int level = folder->indexLevel();
  // For example, level 3 gives 30 × 3 = 90, and level 9 gives 240.
  const float indent = level <= kMaxIndentedLevel ? kIndentPerLevel * static_cast<float>(level) : kDeepIndent;
  auto* image = static_cast<ImageView*>(cell->contentView().viewWithTag(kTagImage));
  auto* label = static_cast<Label*>(cell->contentView().viewWithTag(kTagLabel));
  image->setImage(imageNamed(folder->itemImage()));
  image->setFrame(Rect(indent + 5, 4, 32, 32));
  label->setText(platform::fs::printableEntryName(folder->itemName()));
  // The label starts 42 points past the indent, just right of the 32-point icon at indent + 5, and
  // keeps a fixed 275-point width.
  label->setFrame(Rect(indent + 42, 10, 275, 20));
  return cell;
}

void FolderListViewController::didSelectRow(TableView& table, const IndexPath& ip) {
  table.deselectRow(ip, true);
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (!factory || ip.row < 0 || ip.row >= static_cast<int>(factory->folderItems().size())) return;
  // The target path is copied before the loop, so it stays the same while moveFile changes the
  // tree.
  const std::string target = factory->folderItems()[ip.row]->mediaPath();
  // moveFile keeps each entry's name, never replaces an entry, never puts a folder into itself
  // or below itself, and carries the folder passwords along.
  for (const auto& path : filesToMove_) factory->moveFile(path, target, true);
  // The parent is told the move is finished whatever each moveFile returned. filesToMove_ is not
  // cleared here.
  if (parentDel_) parentDel_->moveFinished();
}

}  // namespace velk
