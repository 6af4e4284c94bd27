/*
 * Builds the favourite-streams screen and routes its buttons. loadView lays out a bar, a content
 * view and a bottom toolbar. viewDidLoad adds the back, edit and delete buttons and embeds the
 * list controller in the content view. The edit button toggles the list's edit mode and swaps the
 * toolbar items. Delete confirms through an action sheet, then removes the marked titles from the
 * favourites file and from the list. A tapped row comes back through startPlayStreamMedia to
 * player_, and every outlet accessor loads the view first so its pointer is set.
 */
#include "network/screens/stream_fav_controller.h"

#include "app/widgets/custom_navigation_bar.h"
#include "app/widgets/custom_tool_bar.h"
#include "library/list_edit_bar.h"
#include "library/media_item.h"
#include "library/screen_parts.h"
#include "network/resource_object.h"
#include "network/screens/stream_fav_list_view_controller.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {

constexpr float kBarHeight = 44;
constexpr float kBarButtonSize = 30;

// A square bar-sized button whose action ignores the Control it is handed; the action is moved
// into the handler, so the caller's copy is left empty.
std::shared_ptr<Button> makeImageButton(const char* image, const char* id, std::function<void()> action) {
  auto button = std::make_shared<Button>(Rect(0, 0, kBarButtonSize, kBarButtonSize));
  button->setImage(imageNamed(image));
  button->setShowsTouchWhenHighlighted(true);
  button->addAction(kControlEventTouchUpInside, [action = std::move(action)](Control&) { action(); });
  button->setIdentifier(id);
  return button;
}

}  // namespace

StreamFavController::StreamFavController() = default;

StreamFavController::~StreamFavController() {
  // The bar may outlive this screen in the view tree: it must not point at the screen's item.
  if (customNavBar_) customNavBar_->setItems({});
  // A sheet still on screen must not report a tap to a destroyed screen.
  if (sheet_) sheet_->setDelegate(nullptr);
  // The list holds these as raw pointers, so they are cleared before this object goes.
  if (favListController_) {
    favListController_->setVideoControllerDelegate(nullptr);
    favListController_->setParentDel(nullptr);
  }
}

void StreamFavController::loadView() {
  const Size size = Screen::main().bounds().size;
  auto root = std::make_shared<View>(Rect(Point{}, size));
  root->setBackgroundColor(Color::black());
  root->setAutoresizesSubviews(true);
  customNavBar_ = std::make_shared<CustomNavigationBar>(Rect(0, 0, size.width, kBarHeight));
  customNavBar_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  // The content sits between the bar and the toolbar: on a 480-point-high screen it is 480 - 44 -
  // Toolbar::kHeight high, and it stretches with the root.
  contentView_ = std::make_shared<View>(
      Rect(0, kBarHeight, size.width, size.height - kBarHeight - Toolbar::kHeight));
  contentView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  contentView_->setBackgroundColor(Color::clear());
  toolBar_ = std::make_shared<CustomToolBar>(Rect(0, size.height - Toolbar::kHeight, size.width, Toolbar::kHeight));
  // The flexible top margin keeps the toolbar pinned to the bottom edge when the root is resized.
  toolBar_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  root->addSubview(customNavBar_);
  root->addSubview(contentView_);
  root->addSubview(toolBar_);
  customNavBar_->setIdentifier("customNavBar");
  contentView_->setIdentifier("contentView");
  toolBar_->setIdentifier("toolBar");
  setView(root);
}

void StreamFavController::viewDidLoad() {
  // 1. A clear background; the bar's picture comes with the back button.
  view().setBackgroundColor(Color::clear());

  // 2. The back button, the navigation item's left item.
  btnBack_ = setUpModalBar(*customNavBar_, navItem_, [this] { btnBackClick(); });
  // Keeps the back item's custom view as a Button for the btnBackOrigin outlet.
  btnBackOrigin_ = std::static_pointer_cast<Button>(btnBack_->customView());
  btnBackOrigin_->setIdentifier("btnBackOrigin");

  // 3. The edit button, the right item.
  btnEditOrigin_ = makeImageButton("edit.png", "btnEditOrigin", [this] { switchEditMode(); });
  btnEdit_ = BarButtonItem::withCustomView(btnEditOrigin_);
  navItem_.setRightBarButtonItem(btnEdit_);

  // 4. The delete button, on the toolbar in edit mode only.
  btnDeleteOrigin_ = makeImageButton("remove.png", "btnDeleteOrigin", [this] { btnDeleteClick(); });
  // Made once and reused; setEditingToolbar decides whether it is shown.
  btnDelete_ = BarButtonItem::withCustomView(btnDeleteOrigin_);

  // 5. The list fills the content view.
  favListController_ = std::make_shared<StreamFavListViewController>();
  // A tapped row comes back through startPlayStreamMedia; both pointers are cleared in the
  // destructor.
  favListController_->setVideoControllerDelegate(this);
  favListController_->setParentDel(this);
  addChildViewController(favListController_);
  View& list = favListController_->view();
  // The list takes the content view's full bounds at load time, and its autoresizing keeps it
  // filling that view later.
  list.setFrame(Rect(0, 0, contentView_->bounds().width(), contentView_->bounds().height()));
  list.setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  list.setIdentifier("favListController");
  contentView_->addSubview(favListController_->viewPtr());
}

void StreamFavController::btnBackClick() {
  // Outside a navigation controller the button does nothing.
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

void StreamFavController::switchEditMode() {
  // The result of toggleListEditMode is taken as the new editing state, so the toolbar follows the
  // list.
  setEditingToolbar(toggleListEditMode(favListController(), *btnEditOrigin_));
}

void StreamFavController::setEditingToolbar(bool editing) {
  // The flexible space pushes the delete button to the toolbar's right end; outside edit mode the
  // space alone leaves the toolbar without buttons.
  auto space = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace);
  if (editing)
    swapToolbarItems(*toolBar_, {space, btnDelete_});
  else
    swapToolbarItems(*toolBar_, {space});
}

void StreamFavController::btnDeleteClick() {
  // With nothing marked, no sheet is shown.
  if (favListController().getSelectedFilePath().empty()) return;
  // A previous sheet stops reporting to this screen, so only the newest sheet's answer counts.
  if (sheet_) sheet_->setDelegate(nullptr);
  sheet_ = std::make_shared<ActionSheet>("", this, localizedString("MenuCancel"), localizedString("MenuDelete"));
  sheet_->setActionSheetStyle(ActionSheetStyle::Default);
  sheet_->showFromToolbar(toolBar_.get());
}

void StreamFavController::actionSheetClickedButtonAtIndex(ActionSheet&, int index) {
  // Any other button index changes nothing.
  if (index != 0) return;
  StreamFavListViewController& list = favListController();
  std::vector<std::string> titles;
  // A row's item name is its favourite's title, the key removeFavouriteStreams erases by.
  for (const auto& item : list.getSelectedMediaItem()) titles.push_back(item->itemName());
  removeFavouriteStreams(titles);
  // The favourites file is written before the rows leave the list.
  list.removeSelected();
}

void StreamFavController::startPlayStreamMedia(const std::shared_ptr<ResourceObject>& entry) {
  // The player screen is presented over this screen.
  player_.play(*this, entry);
}

// Every end of playback dismisses the player, whatever reachedEnd says.
void StreamFavController::playEnded(bool) { player_.dismiss(); }

StreamFavListViewController& StreamFavController::favListController() {
  // Loads the view on first use; before that the pointer is null.
  view();
  return *favListController_;
}
Toolbar& StreamFavController::toolBar() {
  view();
  return *toolBar_;
}
Button& StreamFavController::btnBackOrigin() {
  view();
  return *btnBackOrigin_;
}
Button& StreamFavController::btnEditOrigin() {
  view();
  return *btnEditOrigin_;
}
Button& StreamFavController::btnDeleteOrigin() {
  view();
  return *btnDeleteOrigin_;
}

}  // namespace velk
