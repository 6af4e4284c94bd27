/*
 * Runs the library browser screen, or a pick-only subtitle chooser when `loadFileMode_` is set.
 * `loadView` builds the tree: a navigation bar, a clipped content area, a strip holding home,
 * update time and spinner, the toolbar, a sort panel resting left of the view, a playlist panel
 * resting right of it, and the entry box. `viewDidLoad` titles these views and fills the bar
 * items. The file list and the factory-made side pages are created on demand inside the content
 * area; `curViewIndex_` picks which one `toggleController` shows, and `positionAll` resizes them.
 * The playlist, `playList_` with `curPlaylistIndex_`, feeds the player, and `playEnded` moves on
 * to the next entry.
 */
#include "library/start_view_controller.h"

#include <algorithm>
#include <ctime>

#include "app/app_config.h"
#include "app/data_helper.h"
#include "app/widgets/custom_navigation_bar.h"
#include "library/file_detail_view_controller.h"
#include "library/folder_list_view_controller.h"
#include "library/list_edit_bar.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "library/screen_parts.h"
#include "platform/core/path_util.h"
#include "platform/core/strformat.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {

// Height of the navigation bar; the content area and the playlist panel both start below it.
constexpr float kBarHeight = 44;
// Height of the strip above the toolbar that holds the home button, the update-time label and the
// spinner.
constexpr float kUpdateLineHeight = 20;
constexpr float kBarButtonSize = 30;
constexpr float kPanelShift = 320;        // the sort and playlist panels slide by this
constexpr float kPanelBottomGap = 4;      // between the playlist panel and the update line
// Duration of each sort or playlist panel slide, in milliseconds.
constexpr int64_t kPanelSlide_ms = 300;
// Duration of each half of the update label's fade-out-then-in, in milliseconds.
constexpr int64_t kUpdateFade_ms = 500;
// Alpha the sort panel takes each time its button is pressed.
constexpr float kPanelAlphaSort = 0.8f;
constexpr float kPlaylistRowHeight = 25;
// Buffer for the strftime text; "%Y-%m-%d-%H:%M:%S" yields 19 characters for four-digit years,
// well inside 80.
constexpr size_t kUpdateTimeBytes = 80;
constexpr int kPlayerStatusBarStyle = 1;  // black, over the player
// The sort panel: opened, it sits just above the toolbar's left end, where its button is.
constexpr float kSortViewWidth = 300, kSortViewHeight = 84;
// The open sort panel sits this far from the left edge (x 10), and half of it (5) separates its
// bottom from the update line.
constexpr float kSortViewMargin = 10;
// The height 260 is an upper bound; placePlaylistPanel trims it on views too short to hold it
// above the update line.
const Rect kPlaylistViewFrame(10, kBarHeight + 4, 300, 260);  // x is set beyond the view's width
// Index i is a sort type: chooseSort(i) stores i, viewDidLoad highlights sortButtons_[stored
// type], and the button ids become "btnSort" plus this entry, so every per-sort array here and in
// buildSortView must keep this order.
const char* const kSortIds[4] = {"Name", "Size", "Ext", "Date"};
const char* const kSortTitleKeys[4] = {"BtnSortName", "BtnSortSize", "BtnSortExt", "BtnSortDate"};

// A 30-by-30 image button that glows on touch and runs `action` on touch-up-inside, ignoring the
// sender; used as the custom view of each edit-mode bar item.
std::shared_ptr<Button> makeBarButton(const char* image, std::function<void()> action) {
  auto button = std::make_shared<Button>(Rect(0, 0, kBarButtonSize, kBarButtonSize));
  button->setImage(imageNamed(image));
  button->setShowsTouchWhenHighlighted(true);
  button->addAction(kControlEventTouchUpInside, [action = std::move(action)](Control&) { action(); });
  return button;
}

// The content area lies below the navigation bar and reaches down to the update line above the
// toolbar while the toolbar shows, else to the view's bottom.
Rect contentAreaFrame(Size view, bool toolbar_shown) {
  // Without the toolbar on a 480-tall view, bottom is 480 and the area is Rect(0, 44, w, 436);
  // with it, the toolbar and the 20-point strip are taken off the bottom first.
  const float bottom = toolbar_shown ? view.height - Toolbar::kHeight - kUpdateLineHeight : view.height;
  return Rect(0, kBarHeight, view.width, bottom - kBarHeight);
}

// Moves a view by `dx` inside an animation block; callers decide the direction from the panel's
// current x and its open flag.
void slideX(View& view, float dx, int64_t duration_ms) {
  beginAnimations("");
  setAnimationDuration_ms(duration_ms);
  Rect frame = view.frame();
  frame.origin.x += dx;
  view.setFrame(frame);
  commitAnimations();
}

}  // namespace

StartViewController_IP::StartViewController_IP() = default;
StartViewController_IP::~StartViewController_IP() = default;

// Sizes everything from the main screen's bounds; the autoresizing masks set here keep each part
// in place when the view later changes size on rotation.
void StartViewController_IP::loadView() {
  const Rect frame = Screen::main().bounds();
  const float w = frame.width(), h = frame.height();
  auto root = std::make_shared<View>(frame);
  root->setAutoresizesSubviews(true);

  // The background fills the root and is sent behind every sibling again in viewDidLoad.
  background_ = std::make_shared<ImageView>(Rect(0, 0, w, h));
  background_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->addSubview(background_);
  customNavBar_ = std::make_shared<CustomNavigationBar>(Rect(0, 0, w, kBarHeight));
  customNavBar_->setIdentifier("customNavBar");
  customNavBar_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  root->addSubview(customNavBar_);
  // In loadFileMode_ the toolbar is never shown, so the content area reaches the view's bottom
  // from the start.
  contentView_ = std::make_shared<View>(contentAreaFrame(Size{w, h}, !loadFileMode_));
  contentView_->setIdentifier("contentView");
  contentView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  // A child draws only where it can be touched.
  contentView_->setClipsToBounds(true);
  root->addSubview(contentView_);

  // Top of the strip between the content area and the toolbar; the home button, label and spinner
  // share it and keep to the bottom through their flexible top margins.
  const float strip_y = h - Toolbar::kHeight - kUpdateLineHeight;
  btnHome_ = makeTitleButton(Rect(4, strip_y, 60, kUpdateLineHeight), localizedString("BtnHome"));
  btnHome_->titleLabel().setFont(Font::system(12));
  btnHome_->setAutoresizingMask(kAutoresizingFlexibleTopMargin);
  btnHome_->addAction(kControlEventTouchUpInside, [this](Control&) { btnHomeClick(); });
  btnHome_->setIdentifier("btnHome");
  // The label starts where the 60-wide home button at x 4 ends (64) and leaves the same 64 on the
  // right, so its centred text stays clear of both ends.
  lbUpdate_ = makeClearLabel(Rect(64, strip_y, w - 128, kUpdateLineHeight), 12, Color::lightGray());
  lbUpdate_->setTextAlignment(TextAlignment::Center);
  lbUpdate_->setIdentifier("lbUpdate");
  lbUpdate_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  loadingView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::White);
  // A 20-by-20 spinner 24 points from the right edge, kept there by the flexible left margin.
  loadingView_->setFrame(Rect(w - 24, strip_y, kUpdateLineHeight, kUpdateLineHeight));
  loadingView_->setIdentifier("loadingView");
  loadingView_->setAutoresizingMask(kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleTopMargin);
  toolBar_ = std::make_shared<Toolbar>(Rect(0, h - Toolbar::kHeight, w, Toolbar::kHeight));
  toolBar_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  toolBar_->setBarStyle(1);
  toolBar_->setIdentifier("toolBar");
  root->addSubview(btnHome_);
  root->addSubview(lbUpdate_);
  root->addSubview(loadingView_);
  root->addSubview(toolBar_);

  // Must run before viewDidLoad, which titles sortButtons_[0..3] and indexes them by sort type.
  buildSortView(*root);

  // The playlist panel rests right of the view and slides in.
  Rect playlist_frame = kPlaylistViewFrame;
  // Worked example: on a 320-wide view the panel rests at x 330, beyond the width;
  // btnPlaylistClick slides it by -320 to x 10, so its 300 width ends 10 from the right edge.
  playlist_frame.origin.x = w + 10;
  playlistView_ = std::make_shared<View>(playlist_frame);
  playlistView_->setIdentifier("playlistView");
  // Open or closed, the panel keeps its distance from the right edge when the view turns; its
  // height follows the view's (placePlaylistPanel).
  playlistView_->setAutoresizingMask(kAutoresizingFlexibleLeftMargin);
  // Opaque: the list's rows must not show through the playlist's own rows.
  playlistView_->setBackgroundColor(Color::white(0.1f));
  playlistView_->layer().cornerRadius = 8;
  lbPlaylist_ = makeClearLabel(Rect(10, 4, 280, 20), 14, Color::whiteColor());
  // The table fills the panel below the 28-point title, less 4 at the bottom; its flexible height
  // lets it follow placePlaylistPanel's trimming.
  tbPlaylist_ = std::make_shared<TableView>(Rect(0, 28, playlist_frame.width(), playlist_frame.height() - 32));
  tbPlaylist_->setBackgroundColor(Color::clear());
  tbPlaylist_->setOpaque(false);
  // numberOfRows, cellForRow and didSelectRow below serve this table from playList_.
  tbPlaylist_->setDataSource(this);
  tbPlaylist_->setIdentifier("tbPlaylist");
  tbPlaylist_->setAutoresizingMask(kAutoresizingFlexibleHeight);
  tbPlaylist_->setDelegate(this);
  playlistView_->addSubview(lbPlaylist_);
  playlistView_->addSubview(tbPlaylist_);
  root->addSubview(playlistView_);
  // Trims the panel's height to the view that has just been built.
  placePlaylistPanel(h);

  // The entry box for new folder names; placed above the keyboard while shown.
  inputBox_ = makeEntryBox(w, [this] { btnInputDoneClick(); });
  root->addSubview(inputBox_.view);

  // Items for both toolbars; viewDidLoad puts the first four up, and btnAddToPlaylist_ appears
  // only in the edit toolbar that setEditingToolbar swaps in.
  btnRefresh_ = BarButtonItem::withTitle(localizedString("BtnRefresh"), BarButtonItem::Style::Bordered,
                                         [this](BarButtonItem&) { btnRefreshClick(); });
  btnOrder_ = BarButtonItem::withTitle(localizedString("TxtSort"), BarButtonItem::Style::Bordered,
                                       [this](BarButtonItem&) { btnOrderClick(); });
  btnPlaylist_ = BarButtonItem::withTitle(localizedString("TxtPlayList"), BarButtonItem::Style::Bordered,
                                          [this](BarButtonItem&) { btnPlaylistClick(); });
  btnNewFolder_ = BarButtonItem::withTitle(localizedString("BtnNewFolder"), BarButtonItem::Style::Bordered,
                                           [this](BarButtonItem&) { btnFolderClick(); });
  btnAddToPlaylist_ = BarButtonItem::withTitle(localizedString("TxtAddToPlayList"), BarButtonItem::Style::Bordered,
                                               [this](BarButtonItem&) { btnAddToPlaylistClick(); });
  setView(root);
}

// Depends on every member loadView set, including the four sort buttons and the entry box.
void StartViewController_IP::viewDidLoad() {
  customNavBar_->setBackgroundImage(imageNamed("topbar.png"));
  contentView_->setBackgroundColor(Color::clear());
  contentView_->setOpaque(false);
  view().setBackgroundColor(Color::clear());
  view().setOpaque(false);
  background_->setImage(imageNamed("Background0.png"));
  view().sendSubviewToBack(background_.get());

  // The playlist starts empty, with the playing position at its first row.
  playList_.clear();
  tbPlaylist_->setRowHeight(kPlaylistRowHeight);
  curPlaylistIndex_ = 0;
  inputBox_.done->setTitle(localizedString("BtnDone"));

  // btnBackClick compares this button's normal title with "BtnBack", so the custom button and the
  // bar item are always titled together, here and in updateBackBtnText and btnHomeClick.
  btnBackOrigin_ = makeBackButton(EdgeInsets{2, 2, 0, 0}, [this] { btnBackClick(); });
  btnBackOrigin_->setIdentifier("btnBackOrigin");
  btnBack_ = BarButtonItem::withCustomView(btnBackOrigin_);
  btnBack_->setTitle(localizedString("BtnBack"));

  // Five custom-view items for edit mode and the settings page; each button's action calls the
  // matching click method.
  btnEditOrigin_ = makeBarButton("edit.png", [this] { btnEditClick(); });
  btnEditOrigin_->setIdentifier("btnEditOrigin");
  btnEdit_ = BarButtonItem::withCustomView(btnEditOrigin_);
  btnSelectOrigin_ = makeBarButton("unchecked.png", [this] { btnSelectClick(); });
  btnSelectOrigin_->setIdentifier("btnSelectOrigin");
  btnSelect_ = BarButtonItem::withCustomView(btnSelectOrigin_);
  btnMoveOrigin_ = makeBarButton("movefolder.png", [this] { btnMoveClick(); });
  btnMoveOrigin_->setIdentifier("btnMoveOrigin");
  btnMove_ = BarButtonItem::withCustomView(btnMoveOrigin_);
  btnDeleteOrigin_ = makeBarButton("remove.png", [this] { btnDeleteClick(); });
  btnDeleteOrigin_->setIdentifier("btnDeleteOrigin");
  btnDelete_ = BarButtonItem::withCustomView(btnDeleteOrigin_);
  btnResetOrigin_ = makeBarButton("reset.png", [this] { btnResetClick(); });
  btnResetOrigin_->setIdentifier("btnResetOrigin");
  btnReset_ = BarButtonItem::withCustomView(btnResetOrigin_);

  // Relies on buildSortView having pushed exactly four buttons, in kSortTitleKeys' order.
  for (int i = 0; i < 4; ++i) sortButtons_[i]->setTitle(localizedString(kSortTitleKeys[i]));
  lbSort_->setText(localizedString("TxtSort"));
  lbPlaylist_->setText(localizedString("TxtPlayList"));

  // As a subtitle picker the screen only lists and picks: no toolbar, no home button and no edit
  // item.
  if (loadFileMode_) {
    toolBar_->setHidden(true);
    btnHome_->setHidden(true);
    navItem_.setRightBarButtonItem(nullptr);
  } else {
    navItem_.setRightBarButtonItem(btnEdit_);
  }
  navItem_.setLeftBarButtonItem(btnBack_);
  // The single navigation item is pushed once; later code changes its title and bar items in
  // place.
  customNavBar_->pushNavigationItem(&navItem_);
  // The same five items that setEditingToolbar(false) restores.
  toolBar_->setItems({btnOrder_, btnRefresh_, BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace),
                      btnPlaylist_, btnNewFolder_});

  // A stored sort outside 0..3 leaves every sort button unhighlighted.
  const int sort = DataHelper::getSortType();
  if (sort >= 0 && sort < 4) sortButtons_[sort]->setBackgroundImage(imageNamed("btnbg.png"));
}

// On each appearance the spinner stops and refresh is enabled again, the layout follows the
// current size, and the page chosen by curViewIndex_ is shown.
void StartViewController_IP::viewWillAppear(bool) {
  stopLoading();
  positionAll();
  toggleController();
}

// ---- children ----

void StartViewController_IP::fillContentArea(View& child) {
  // A screen's root is made for the application frame, whose origin lies below the status bar:
  // the child sits at the content area's origin and follows its size.
  child.setFrame(Rect(Point{}, contentView_->bounds().size));
  // The child then tracks the content area as fitContentArea resizes it.
  child.setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
}

// Creates the file list once; later calls return at once. It is sized to the content area before
// its view is added.
void StartViewController_IP::ensureFileList() {
  if (videoListViewController_) return;
  videoListViewController_ = std::make_shared<VideoListViewController_IP>();
  videoListViewController_->setVideoControllerDelegate(this);
  videoListViewController_->setParentDel(this);
  addChildViewController(videoListViewController_);
  videoListViewController_->adjustFrameSize(contentView_->bounds().size);
  videoListViewController_->view().setIdentifier("videoListViewController");
  fillContentArea(videoListViewController_->view());
  contentView_->addSubview(videoListViewController_->viewPtr());
}

// A factory may lack a maker or return null; the member then stays null and each later call tries
// to create it again.
void StartViewController_IP::ensureSideChildren(bool with_stream_page) {
  const BrowserScreenFactory& factory = browserScreenFactory();
  // Each new page becomes a child controller, takes this screen as its parent, and is sized and
  // fitted to the content area before its view joins it.
  auto add = [this](const std::shared_ptr<BrowserChildScreen>& screen) {
    BrowserChildScreen& child = *screen;
    addChildViewController(screen);
    child.setParentDel(this);
    child.adjustFrameSize(contentView_->bounds().size);
    fillContentArea(child.view());
    contentView_->addSubview(child.viewPtr());
  };
  if (!wifiViewController_ && factory.makeWifi && (wifiViewController_ = factory.makeWifi())) add(wifiViewController_);
  if (!settingViewController_ && factory.makeSettings && (settingViewController_ = factory.makeSettings()))
    add(settingViewController_);
  // The stream page fetches the catalogue as its view loads: it is made only to be shown, so that a
  // hidden one never fetches (the menu's own page fetches it at the first press of Streams).
  if (with_stream_page && !streamWebViewController_ && factory.makeStream &&
      (streamWebViewController_ = factory.makeStream()))
    add(streamWebViewController_);
}

// Shows one side page: hides the file list and every other side page, then updates the bar. A null
// child leaves all pages hidden, while the title and bar items still change.
template <class Screen>
void StartViewController_IP::showChild(const std::shared_ptr<Screen>& child, const std::string& title_key,
                                       BarButtonItemPtr right) {
  ensureSideChildren();
  if (videoListViewController_) videoListViewController_->view().setHidden(true);
  for (ViewController* other : std::initializer_list<ViewController*>{
           wifiViewController_.get(), settingViewController_.get(), streamWebViewController_.get()})
    if (other) other->view().setHidden(other != child.get());
  if (child) {
    contentView_->bringSubviewToFront(&child->view());
    child->view().setHidden(false);
  }
  navItem_.setTitle(localizedString(title_key));
  // A null `right` removes the right bar item, as for the wifi and stream pages.
  navItem_.setRightBarButtonItem(std::move(right));
  navItem_.setLeftBarButtonItem(btnBack_);
  // Side pages have neither the toolbar nor the update line, so fitContentArea stretches the area
  // to the bottom.
  toolBar_->setHidden(true);
  lbUpdate_->setHidden(true);
  fitContentArea();
}

// Shows the page that curViewIndex_ names; an unknown index changes nothing.
void StartViewController_IP::toggleController() {
  // Touches view() before using the members loadView sets.
  view();
  switch (curViewIndex_) {
    case kFileList: {
      ensureFileList();
      // The list is brought to the front and shown, and the side pages are hidden, so only it is
      // visible.
      contentView_->bringSubviewToFront(&videoListViewController_->view());
      videoListViewController_->view().setHidden(false);
      ensureSideChildren();
      for (ViewController* other : std::initializer_list<ViewController*>{
               wifiViewController_.get(), settingViewController_.get(), streamWebViewController_.get()})
        if (other) other->view().setHidden(true);
      // In loadFileMode_ the toolbar and update line stay hidden, as viewDidLoad left them.
      if (!loadFileMode_) {
        toolBar_->setHidden(false);
        lbUpdate_->setHidden(false);
      }
      videoListViewController_->doPosition();
      if (!loadFileMode_) navItem_.setRightBarButtonItem(btnEdit_);
      navItem_.setLeftBarButtonItem(btnBack_);
      // The list shown receives the library's updates again: a second browser (the player's
      // subtitle picker) may have taken them over while it listed, and its list would be the
      // one told of this browser's rescans.
      MediaFactory* factory = DataHelper::getMediaFactory();
      if (factory) factory->setMfDel(videoListViewController_.get());
      // The title and the back button name the listed folder again (another child's title may be
      // shown, and the home button leaves "Back"), also when no rescan follows to say so.
      updateBackBtnText(backTextForListedFolder(MediaFactory::currentPath()));
      // A folder that changed on disk since its scan (an upload, another program) is rescanned
      // even while rescans are off after a playback: it lists what arrived.
      if (!disableRefresh_ || (factory && factory->scannedFolderChanged())) DataHelper::refreshCurrentDirectory();
      fitContentArea();
      break;
    }
    case kWifi:
      ensureSideChildren();
      showChild(wifiViewController_, "BtnWifi", nullptr);
      break;
    case kSettings:
      ensureSideChildren();
      showChild(settingViewController_, "BtnSetting", btnReset_);
      break;
    case kStream:
      // Only this case passes true, so the stream page is created only when it is about to be
      // shown.
      ensureSideChildren(true);
      showChild(streamWebViewController_, "BtnStream", nullptr);
      break;
    default:
      break;
  }
}

// For the four known pages the toolbar state is fixed: the list shows it unless in loadFileMode_,
// and side pages never do. Any other index falls back to the toolbar's hidden flag.
void StartViewController_IP::fitContentArea() {
  bool toolbar_shown = !toolBar_->isHidden();
  if (curViewIndex_ == kFileList) toolbar_shown = !loadFileMode_;
  if (curViewIndex_ == kWifi || curViewIndex_ == kSettings || curViewIndex_ == kStream) toolbar_shown = false;
  // The children follow the area's size (fillContentArea).
  contentView_->setFrame(contentAreaFrame(view().bounds().size, toolbar_shown));
}

void StartViewController_IP::placePlaylistPanel(float view_height) {
  // As tall as its resting frame, less where the view is too short to hold that above the
  // update line.
  Rect frame = playlistView_->frame();
  // Room runs from the panel's top down to 4 points above the update line; on a tall view it
  // exceeds 260 and the panel stays 260 high, and a negative room gives height 0.
  const float room = view_height - Toolbar::kHeight - kUpdateLineHeight - kPanelBottomGap - frame.y();
  frame.size.height = std::max(0.0f, std::min(kPlaylistViewFrame.height(), room));
  playlistView_->setFrame(frame);
}

// Recomputes the content area, the playlist panel height and the home button, then resizes only
// the page currently shown to the new content size.
void StartViewController_IP::positionAll() {
  view();
  fitContentArea();
  placePlaylistPanel(view().bounds().height());
  // The home button shows only on the file list outside loadFileMode_.
  btnHome_->setHidden(true);
  if (curViewIndex_ == kFileList && !loadFileMode_) btnHome_->setHidden(false);
  const Size size = contentView_->bounds().size;
  switch (curViewIndex_) {
    case kFileList:
      if (videoListViewController_) videoListViewController_->adjustFrameSize(size);
      break;
    case kWifi:
      if (wifiViewController_) wifiViewController_->adjustFrameSize(size);
      break;
    case kSettings:
      if (settingViewController_) {
        settingViewController_->adjustFrameSize(size);
        // The settings page also reloads its interface after each resize.
        settingViewController_->reloadInterFace();
      }
      break;
    case kStream:
      if (streamWebViewController_) streamWebViewController_->adjustFrameSize(size);
      break;
    default:
      break;
  }
}

// Creates the folder picker once, with its data loaded and this screen as its parent; btnMoveClick
// relies on this call having set folderListViewController_ before presenting it.
FolderListViewController& StartViewController_IP::folderPicker() {
  if (!folderListViewController_) {
    folderListViewController_ = std::make_shared<FolderListViewController>();
    folderListViewController_->initData();
    folderListViewController_->setParentDel(this);
  }
  return *folderListViewController_;
}

// ---- back, home, title ----

void StartViewController_IP::closePanels() {
  // Closes the entry box and any open panel. btnPlaylistClick sets the playlist panel's alpha to
  // 1, so alpha is cleared again after it, which keeps the panel's slide out unseen.
  closeInputBox();
  playlistView_->setAlpha(0);
  if (showPlaylist_) btnPlaylistClick();
  playlistView_->setAlpha(0);
  // btnOrderClick toggles showSort_ back off and slides the panel left; it is then hidden whether
  // or not it was open.
  if (showSort_) btnOrderClick();
  sortView_->setHidden(true);
}

// A title other than "BtnBack" means the list is in a subfolder (updateBackBtnText uses "BtnBack"
// only at "/"), so back lists the parent folder and stays on this screen.
void StartViewController_IP::btnBackClick() {
  if (btnBackOrigin_->titleForState(kControlStateNormal) != localizedString("BtnBack")) {
    if (videoListViewController_) videoListViewController_->reloadMediaDataWithDirectory(MediaFactory::parentPath());
    return;
  }
  // On the settings page, a fully shown background chooser or sleep panel is closed first and the
  // screen stays.
  if (curViewIndex_ == kSettings && settingViewController_) {
    View* chooser = settingViewController_->bgListSelectorView();
    View* sleep = settingViewController_->sleepSettingView();
    if (chooser && chooser->alpha() == 1) {
      settingViewController_->selectBgFinished();
      return;
    }
    if (sleep && sleep->alpha() == 1) {
      settingViewController_->setSleepFinished();
      return;
    }
  }
  // Leaving in edit mode first restores the edit icon and the default toolbar.
  if (videoListViewController_ && videoListViewController_->checkMode()) {
    videoListViewController_->setEditMode(false);
    btnEditOrigin_->setImage(imageNamed("edit.png"));
    setEditingToolbar(false);
  }
  closePanels();
  // A picker closes through its subtitle parent's dismissal; the browser pops from its navigation
  // controller, if any.
  if (loadFileMode_) {
    if (subtitleParent_) subtitleParent_->dismissViewController(true);
  } else if (NavigationController* nav = navigationController()) {
    nav->popViewController(true);
  }
}

void StartViewController_IP::btnHomeClick() {
  // Resets both back titles so a later back press leaves the screen instead of going up a folder.
  btnBackOrigin_->setTitle(localizedString("BtnBack"));
  btnBack_->setTitle(localizedString("BtnBack"));
  closePanels();
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

void StartViewController_IP::updateBackBtnText(const std::string& text) {
  view();
  // At the root "/" the button reads "BtnBack", which btnBackClick takes as leave the screen;
  // elsewhere it shows the caller's text.
  const std::string title = MediaFactory::currentPath() == "/" ? localizedString("BtnBack") : text;
  btnBackOrigin_->setTitle(title);
  btnBack_->setTitle(title);
  // The title names the listed folder only while the file list is the current page.
  if (curViewIndex_ == kFileList) navItem_.setTitle(lastPathComponent(MediaFactory::currentPath()));
}

void StartViewController_IP::showBackBtn(bool shown) {
  view();
  // Only the custom button hides; the bar item itself stays in place.
  btnBackOrigin_->setHidden(!shown);
}

void StartViewController_IP::reloadMedia() {
  if (videoListViewController_) videoListViewController_->reloadMediaDataWithDirectory(std::nullopt);
}

// ---- check mode ----

void StartViewController_IP::btnEditClick() {
  if (!videoListViewController_) return;
  // Uses the editing state returned by the toggle to pick the toolbar's item set.
  setEditingToolbar(toggleListEditMode(*videoListViewController_, *btnEditOrigin_));
}

void StartViewController_IP::setEditingToolbar(bool editing) {
  // The update label is cleared on each toolbar swap; showUpdateTime fades it back in.
  lbUpdate_->setAlpha(0);
  auto space = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace);
  if (editing)
    swapToolbarItems(*toolBar_, {btnSelect_, btnMove_, space, btnAddToPlaylist_, btnDelete_});
  else
    swapToolbarItems(*toolBar_, {btnOrder_, btnRefresh_, space, btnPlaylist_, btnNewFolder_});
}

void StartViewController_IP::btnSelectClick() {
  if (!videoListViewController_) return;
  // With every item selected the press clears all, otherwise it selects all; the checkbox image
  // follows the new state.
  const bool value = !videoListViewController_->allSelected();
  videoListViewController_->selectAll(value);
  btnSelectOrigin_->setImage(imageNamed(value ? "checked.png" : "unchecked.png"));
}

void StartViewController_IP::btnMoveClick() {
  if (!videoListViewController_) return;
  std::vector<std::string> paths = videoListViewController_->getSelectedFilePath();
  // Without a selection the folder picker is not shown.
  if (paths.empty()) return;
  folderPicker().setFilesToMove(std::move(paths));
  // Presented without animation; moveFinished dismisses it and rescans the listed folder.
  presentViewController(folderListViewController_, false);
}

void StartViewController_IP::moveFinished() {
  if (presentedViewController()) dismissViewController(false);
  DataHelper::refreshCurrentDirectory();
}

// The sheet's tag tells actionSheetClickedButtonAtIndex which action was asked for; only its
// button at index 0 acts.
void StartViewController_IP::showSheet(int tag, const std::string& destructive_key) {
  sheet_ = std::make_shared<ActionSheet>("", this, localizedString("MenuCancel"), localizedString(destructive_key));
  sheet_->setTag(tag);
  sheet_->showFromToolbar(toolBar_.get());
}

void StartViewController_IP::btnDeleteClick() {
  if (!videoListViewController_ || videoListViewController_->getSelectedMediaItem().empty()) return;
  // A selection holding a private folder gets a message instead of the delete sheet.
  if (videoListViewController_->hasSelectedPrivateFolder()) {
    videoListViewController_->showConfirmMessage(localizedString("TxtRemovePwd"));
    return;
  }
  showSheet(kSheetDelete, "MenuDelete");
}

void StartViewController_IP::btnAddToPlaylistClick() {
  if (!videoListViewController_ || videoListViewController_->getSelectedMediaItem().empty()) return;
  showSheet(kSheetAddToPlaylist, "TxtAddToPlayList");
}

void StartViewController_IP::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  // Any other button, or the lack of a file list, does nothing.
  if (index != 0 || !videoListViewController_) return;
  if (sheet.tag() == kSheetDelete) {
    videoListViewController_->removeSelected();
  } else if (sheet.tag() == kSheetAddToPlaylist) {
    // Appends each selected media item whose path is not listed yet, in selection order; with A
    // already listed, selecting A and B appends only B. Entries that are not MediaItem are
    // skipped.
    for (const auto& entry : videoListViewController_->getSelectedMediaItem()) {
      auto item = std::dynamic_pointer_cast<MediaItem>(entry);
      if (!item) continue;
      const std::string path = item->mediaPath();
      bool present = false;
      for (const auto& listed : playList_) present = present || listed->mediaPath() == path;
      if (!present) playList_.push_back(item);
    }
    tbPlaylist_->reloadData();
  }
}

void StartViewController_IP::btnResetClick() {
  if (settingViewController_) settingViewController_->resetConfig();
}

// ---- sort ----

void StartViewController_IP::buildSortView(View& root) {
  // It rests left of the view (x between -320 and 0) and slides in by 320; its bottom keeps its
  // distance above the toolbar and the update line when the device turns.
  const float bottom = root.bounds().height() - Toolbar::kHeight - kUpdateLineHeight - kSortViewMargin / 2;
  // Worked example: x is 10 - 320 = -310 at rest and 10 once slid in; its bottom is 25 points
  // above the toolbar (20 for the strip plus 5).
  sortView_ = std::make_shared<View>(
      Rect(kSortViewMargin - kPanelShift, bottom - kSortViewHeight, kSortViewWidth, kSortViewHeight));
  sortView_->setIdentifier("sortView");
  sortView_->setAutoresizingMask(kAutoresizingFlexibleTopMargin);
  sortView_->setBackgroundColor(Color::black());
  sortView_->layer().cornerRadius = 8;
  lbSort_ = makeClearLabel(Rect(10, 4, 280, 20), 14, Color::whiteColor());
  sortView_->addSubview(lbSort_);
  // Same order as kSortIds, so button i runs sort i.
  const std::function<void()> sort_actions[4] = {[this] { btnOrderNameClick(); }, [this] { btnOrderSizeClick(); },
                                                 [this] { btnOrderExtClick(); }, [this] { btnOrderDateClick(); }};
  for (int i = 0; i < 4; ++i) {
    // 66-wide buttons 72 apart at x 6, 78, 150 and 222; the last ends at 288, inside the 300-wide
    // panel.
    auto button = makeTitleButton(Rect(6 + 72.0f * static_cast<float>(i), 32, 66, 40), "");
    button->addAction(kControlEventTouchUpInside, [action = sort_actions[i]](Control&) { action(); });
    button->setIdentifier(std::string("btnSort") + kSortIds[i]);
    sortView_->addSubview(button);
    sortButtons_.push_back(button);
  }
  root.addSubview(sortView_);
}

// Toggles the panel: at rest x is negative, so opening slides it right by 320; open, x is 10, so
// closing slides it back. On a pad it is hidden at once on closing.
void StartViewController_IP::btnOrderClick() {
  sortView_->setAlpha(kPanelAlphaSort);
  showSort_ = !showSort_;
  sortView_->setHidden(false);
  const float x = sortView_->frame().x();
  if (showSort_ && x < 0) slideX(*sortView_, kPanelShift, kPanelSlide_ms);
  if (!showSort_ && x > 0) slideX(*sortView_, -kPanelShift, kPanelSlide_ms);
  if (!showSort_ && AppConfig::isPad()) sortView_->setHidden(true);
}

// Only the chosen button keeps the highlight image; the choice is stored before the listed folder
// is rescanned in that order.
void StartViewController_IP::chooseSort(int sort) {
  for (int i = 0; i < 4; ++i) sortButtons_[i]->setBackgroundImage(i == sort ? imageNamed("btnbg.png") : nullptr);
  DataHelper::setSortType(sort);
  DataHelper::refreshCurrentDirectory();
}

// ---- playlist ----

void StartViewController_IP::btnPlaylistClick() {
  // Alpha is restored here because closePanels sets it to 0.
  playlistView_->setAlpha(1);
  showPlaylist_ = !showPlaylist_;
  playlistView_->setHidden(false);
  const float x = playlistView_->frame().x();
  const float width = view().bounds().width();
  // Checked against the view's width: at rest x is beyond it and the panel slides left 320, open x
  // is inside it and it slides back.
  if (showPlaylist_ && x > width) slideX(*playlistView_, -kPanelShift, kPanelSlide_ms);
  if (!showPlaylist_ && x < width) slideX(*playlistView_, kPanelShift, kPanelSlide_ms);
}

int StartViewController_IP::numberOfRows(TableView&, int) { return static_cast<int>(playList_.size()); }

// Reused cells already hold the label and remove button; they are found by tag and refilled on
// each call.
TableViewCellPtr StartViewController_IP::cellForRow(TableView& table, const IndexPath& ip) {
  TableViewCellPtr cell = table.dequeueReusableCell(kPlaylistCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(CellStyle::Default, kPlaylistCellIdentifier);
    cell->setBackgroundColor(Color::clear());
    cell->setOpaque(false);
    auto label = makeClearLabel(Rect(30, 2, table.bounds().width() - 30, 20), 14, Color::lightGray());
    label->setTag(kTagPlaylistLabel);
    cell->contentView().addSubview(label);
    auto remove = std::make_shared<Button>(Rect(2, 0, 20, 20));
    remove->setTag(kTagPlaylistDelete);
    remove->setBackgroundImage(imageNamed("undo.png"));
    remove->addAction(kControlEventTouchUpInside,
                      [this](Control& sender) { deleteFromPlaylist(static_cast<Button&>(sender)); });
    cell->contentView().addSubview(remove);
  }
  // Only a row inside the playlist gets its name, shown through printableEntryName.
  if (ip.row >= 0 && ip.row < static_cast<int>(playList_.size()))
    static_cast<Label*>(cell->contentView().viewWithTag(kTagPlaylistLabel))
        ->setText(platform::fs::printableEntryName(playList_[ip.row]->itemName()));
  // The row number is kept as the remove button's disabled-state title; deleteFromPlaylist reads
  // it back through rowFromButtonTitle, and reused cells are renumbered on each call.
  static_cast<Button*>(cell->contentView().viewWithTag(kTagPlaylistDelete))
      ->setTitle(strformat("%d", ip.row), kControlStateDisabled);
  return cell;
}

void StartViewController_IP::deleteFromPlaylist(Button& sender) {
  const auto row = rowFromButtonTitle(sender);
  // A missing or out-of-range row, as from a stale cell, removes nothing.
  if (!row || *row >= static_cast<int>(playList_.size())) return;
  playList_.erase(playList_.begin() + *row);
  tbPlaylist_->reloadData();
}

// Playing from a row makes it the current entry, so playEnded continues from the row after it.
void StartViewController_IP::didSelectRow(TableView& table, const IndexPath& ip) {
  table.deselectRow(ip, true);
  if (ip.row < 0 || ip.row >= static_cast<int>(playList_.size())) return;
  curPlaylistIndex_ = ip.row;
  startPlayMedia(playList_[ip.row]);
}

// ---- refresh ----

void StartViewController_IP::btnRefreshClick() {
  view();
  // Ignored while the spinner runs; stopLoading enables refresh again. A press also lifts the
  // rescan stop that playEnded sets.
  if (!btnRefresh_->isEnabled()) return;
  disableRefresh_ = false;
  startLoading();
  if (curViewIndex_ == kFileList) {
    DataHelper::refreshCurrentDirectory();
    showUpdateTime();
  }
}

void StartViewController_IP::startLoading() {
  btnRefresh_->setEnabled(false);
  loadingView_->setHidden(false);
  loadingView_->startAnimating();
}

void StartViewController_IP::stopLoading() {
  view();
  btnRefresh_->setEnabled(true);
  loadingView_->setHidden(true);
  loadingView_->stopAnimating();
}

void StartViewController_IP::showUpdateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Local time, so the stamp matches the device's clock.
  localtime_r(&now, &tm);
  char when[kUpdateTimeBytes];
  std::strftime(when, sizeof when, "%Y-%m-%d-%H:%M:%S", &tm);
  // Two blocks: the label fades out, its text is replaced between them, then it fades back in over
  // another 500 ms.
  beginAnimations("showUpdate1");
  setAnimationDuration_ms(kUpdateFade_ms);
  lbUpdate_->setAlpha(0);
  commitAnimations();
  lbUpdate_->setText(strformat("%s: %s", localizedString("TxtUpdate").c_str(), when));
  beginAnimations("showUpdate2");
  setAnimationDuration_ms(kUpdateFade_ms);
  lbUpdate_->setAlpha(1);
  commitAnimations();
}

// ---- new folder ----

void StartViewController_IP::btnFolderClick() {
  // The playlist panel is hidden first so it cannot cover the box.
  playlistView_->setHidden(true);
  openEntryBox(inputBox_, localizedString("TxtFolderName"), "", interfaceOrientation());
}

void StartViewController_IP::closeInputBox() { closeEntryBox(inputBox_, interfaceOrientation()); }

void StartViewController_IP::btnInputDoneClick() {
  closeInputBox();
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (!factory) return;
  // A name that would leave the listed folder (holding "/", or "." or "..") makes nothing; one
  // holding control characters makes nothing and says why.
  const std::string name = inputBox_.field->text();
  // A non-empty refusal only comes for control characters; it is shown and nothing is created.
  if (const std::string refusal = entryNameRefusal(name); !refusal.empty()) {
    if (videoListViewController_) videoListViewController_->showConfirmMessage(refusal);
    return;
  }
  // A name that is not a plain entry name creates nothing, yet the folders are still rescanned
  // from home at depth 1 and the folder picker, if made, gets the new list.
  if (platform::fs::isPlainEntryName(name)) factory->createDirectory(name);
  factory->scanAllFolders(DataHelper::getHomeDirectory(), 1);
  if (folderListViewController_) folderListViewController_->setFolderList(factory->folderItems());
}

// ---- playing ----

void StartViewController_IP::startPlayMedia(const std::shared_ptr<MediaItem>& item) {
  if (!item) return;
  // As a picker, the chosen file becomes the parent's external subtitle, after which the picker
  // closes.
  if (loadFileMode_) {
    if (!subtitleParent_) return;
    subtitleParent_->setExternalSubtitle(item->mediaPath());
    subtitleParent_->loadSubtitleFileFinished();
    subtitleParent_->dismissViewController(true);
    return;
  }
  if (!platform::fs::fileExists(item->mediaPath())) {
    reloadMedia();  // the file went away: back to the media home
    return;
  }
  // The status bar is hidden and set to the player's style before the player appears.
  Application::shared().setStatusBarHidden(true, false);
  Application::shared().setStatusBarStyle(kPlayerStatusBarStyle, false);
  if (!videoDisplayViewController_) {
    const BrowserScreenFactory& factory = browserScreenFactory();
    // The player is made once through the factory and keeps this screen as its video delegate;
    // without a maker or player nothing is presented.
    if (factory.makePlayer) videoDisplayViewController_ = factory.makePlayer();
    if (!videoDisplayViewController_) return;
    videoDisplayViewController_->setVideoDelegate(this);
  }
  presentViewController(videoDisplayViewController_, false);
  videoDisplayViewController_->StartPlayvideoUsingTimer(item);
}

// Saves the media, stops automatic rescans (toggleController honours the flag), and dismisses the
// player. At a natural end the next playlist entry plays, else consecutive play may start the
// list's next video.
void StartViewController_IP::playEnded(bool reachedEnd) {
  DataHelper::saveAllMedia();
  disableRefresh_ = true;
  if (presentedViewController()) dismissViewController(false);
  if (reachedEnd) {
    if (hasNextPlaylistEntry()) {
      ++curPlaylistIndex_;
      startPlayMedia(playList_[curPlaylistIndex_]);
      return;
    }
    if (DataHelper::useConsecutive() && videoListViewController_) videoListViewController_->playNextVideo();
  }
  positionAll();
}

bool StartViewController_IP::hasNextPlaylistEntry() const {
  // With 3 entries, index 1 gives true and index 2 gives false.
  return !playList_.empty() && curPlaylistIndex_ < static_cast<int>(playList_.size()) - 1;
}

bool StartViewController_IP::playsOnAfterEnd() { return hasNextPlaylistEntry() || DataHelper::useConsecutive(); }

// ---- details ----

void StartViewController_IP::showDetailForItem(const std::shared_ptr<MediaItem>& item) {
  // The detail screen is made once and reused with this screen as its parent.
  if (!fileDetailViewController_) {
    fileDetailViewController_ = std::make_shared<FileDetailViewController>();
    fileDetailViewController_->setParentDel(this);
  }
  fileDetailViewController_->setCurMedia(item);
  presentViewController(fileDetailViewController_, false);
  // Parses only after presenting, with the item set first.
  fileDetailViewController_->parseData();
}

void StartViewController_IP::updateMediaItem(const std::shared_ptr<MediaItem>& item) {
  if (!item) return;
  if (videoListViewController_ && videoListViewController_->listItems()) {
    const std::string name = item->itemName();
    // Every listed entry with the same name is replaced by the updated item before all media are
    // saved.
    for (auto& entry : *videoListViewController_->listItems())
      if (entry->itemName() == name) entry = item;
  }
  DataHelper::saveAllMedia();
}

// After a turn the layout is redone and the entry box is placed again for the new orientation.
void StartViewController_IP::didRotateFromInterfaceOrientation(InterfaceOrientation) {
  positionAll();
  placeEntryBox(inputBox_, interfaceOrientation());
}

}  // namespace velk
