/*
 * Runs the Wi-Fi sharing screen: a table whose first section's row holds a panel and whose second
 * section's row opens the UPnP browser. The panel has the HTTP and FTP switches, their addresses,
 * and an upload progress display. loadView builds every view. viewDidLoad configures them, creates
 * the HTTP server with this controller as its file service, and subscribes to upload
 * notifications. Each switch keeps its state in its tag; starting a server shows its address, or
 * why it failed. The file-service callbacks work on names within the media home folder and refill
 * fileList_ after changes.
 */
#include "network/screens/wifi_view_controller.h"

#include <cstdlib>

#include <boost/asio/error.hpp>

#include "app/data_helper.h"
#include "app/widgets/custom_progress_view.h"
#include "library/start_view_controller.h"
#include "network/screens/upnp_view_controller.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/strformat.h"
#include "platform/fs/file_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/string_table.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

using namespace platform::ui;
namespace fs = platform::fs;

namespace {

// The screen's own layout in phone points. The panel is as wide as its row, and the switches keep
// their distance from its right edge, on either device and in either orientation.
const Rect kInitialFrame(0, 0, 320, 416);
// The panel in the first row: moved to y = 50 once set up.
const Rect kWifiViewFrame(0, 0, 320, 230);
// Only the panel's y changes in viewDidLoad; its x, width and height stay as in kWifiViewFrame
// until cellForRow widens it.
constexpr float kWifiViewY = 50;
const Rect kWifiLabelFrame(10, 0, 300, 50);
const Rect kULabelFrame(10, 58, 200, 20);
// x 230 plus width 79 ends at 309, leaving 11 points to the 320-wide panel's right edge. The
// flexible left margin keeps that gap when the panel widens.
const Rect kServiceSwitchFrame(230, 55, 79, 27);
const Rect kUrlLabelFrame(10, 82, 300, 20);
const Rect kFtpUrlLabelFrame(10, 122, 210, 20);
const Rect kFtpServiceSwitchFrame(230, 118, 79, 27);
const Rect kFileNameFrame(10, 160, 300, 20);
const Rect kProgressFrame(10, 192, 200, 9);
const Rect kProgressLabelFrame(218, 186, 92, 20);
// The bar ends at 192 + 9 = 201, so this label starts 7 points below it. Its bottom, at 228, stays
// inside the panel's 230 height.
const Rect kUploadOutcomeFrame(10, 208, 300, 20);

// The table reserves 40 points per header, while viewForHeader makes a view only 30 high.
constexpr float kHeaderHeight = 40;
constexpr float kHeaderViewHeight = 30;
const Rect kHeaderLabelFrame(15, 10, 0, 18);  // width: the table's less 10
// Exactly fits the panel, which is moved to y 50 and is 230 high: 50 + 230 = 280.
constexpr float kPanelRowHeight = 280;
constexpr float kUpnpRowHeight = 40;
// Each cell's own label: blank in the panel row and reading UPNP in the other row.
const Rect kCellLabelFrame(20, 10, 275, 20);

// The address labels' colour.
const Color kAddressColor(0, 202.0f / 255, 252.0f / 255, 1);
// The colour of the text that says why a service did not start or an upload was not stored.
const Color kFailureColor(1, 110.0f / 255, 90.0f / 255, 1);
const Color kSeparatorColor = Color::lightGray();

// The switch pictures; showSwitch picks one of them by state.
constexpr const char* kSwitchOnImage = "son.png";
constexpr const char* kSwitchOffImage = "soff.png";
// The name under which the HTTP service is advertised, with the _http._tcp. type.
constexpr const char* kBonjourName = "VelkPlayer";

// Every plain label here is white on clear; callers change the colour where needed.
std::shared_ptr<Label> makeLabel(const Rect& frame) {
  auto label = std::make_shared<Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::whiteColor());
  return label;
}

// Sets a switch's tag and picture.
void showSwitch(Button& sender, bool on) {
  // The tag is the switch's only record of its state, 1 for on and 0 for off; flipSwitch reads it
  // back.
  sender.setTag(on ? 1 : 0);
  sender.setImage(imageNamed(on ? kSwitchOnImage : kSwitchOffImage), kControlStateNormal);
}

// Flips a switch's tag and picture; answers its new state.
bool flipSwitch(Button& sender) {
  // A tag of 0 means off, so the new state is on; any other tag counts as on and flips to off.
  const bool on = sender.tag() == 0;
  showSwitch(sender, on);
  return on;
}

// Why a service did not start, in the address label's place.
std::string startFailureText(const boost::system::error_code& error, uint16_t port) {
  // A port that is already taken gets its own text followed by the port number; any other error
  // shows its system message.
  if (error == boost::asio::error::address_in_use)
    return strformat("%s %u", localizedString("TxtPortInUse").c_str(), unsigned(port));
  return strformat("%s %s", localizedString("TxtServiceNotStarted").c_str(),
                   error.message().c_str());
}

void showStartFailure(Label& label, const std::string& text) {
  // The label keeps the failure colour until a later start sets the address colour or the caption
  // resets it to white.
  label.setTextColor(kFailureColor);
  label.setText(text);
}

// The text that says how an upload ended, when it was not stored; null for a stored one.
const char* uploadOutcomeKey(const std::string& end) {
  // A stored upload gives null, which hides the outcome label. Any end text not listed here falls
  // through to the generic not-stored key.
  if (end == kUploadEndStored) return nullptr;
  if (end == kUploadEndNameTaken) return "TxtUploadNameTaken";
  if (end == kUploadEndBadName) return "TxtUploadBadName";
  if (end == kUploadEndDiskFull) return "TxtUploadDiskFull";
  if (end == kUploadEndStopped) return "TxtUploadStopped";
  return "TxtUploadNotStored";
}

}  // namespace

// Servers are created later: the HTTP server in viewDidLoad, and a new FTP server on each
// switch-on.
WifiViewController::WifiViewController() = default;

WifiViewController::~WifiViewController() {
  // Unsubscribes only if viewDidLoad subscribed, so a screen whose view never loaded skips this
  // step.
  if (observing_) HTTPNotificationCenter::defaultCenter().removeObserver(this);
  if (httpServer_) {
    // The file service is detached before stopping, so the server keeps no pointer to this
    // controller.
    httpServer_->setFileService(nullptr);
    httpServer_->stop();
  }
  if (theServer_) theServer_->stop();
}

void WifiViewController::loadView() {
  // The root autoresizes its subviews and the table fills it with flexible width and height, so
  // adjustFrameSize resizes the table too.
  auto root = std::make_shared<View>(kInitialFrame);
  root->setAutoresizesSubviews(true);
  tblWifi_ = std::make_shared<TableView>(Rect(Point{}, kInitialFrame.size));
  tblWifi_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->addSubview(tblWifi_);

  // The panel is built here but not added to the root; cellForRow puts it into the first row's
  // content view.
  wifiView_ = std::make_shared<View>(kWifiViewFrame);
  wifiView_->setBackgroundColor(Color::clear());
  wifiLabel_ = std::make_shared<TextView>(kWifiLabelFrame);
  wifiLabel_->setBackgroundColor(Color::clear());
  wifiLabel_->setTextColor(Color::whiteColor());
  uLabel_ = makeLabel(kULabelFrame);
  urlLabel_ = makeLabel(kUrlLabelFrame);
  ftpUrlLabel_ = makeLabel(kFtpUrlLabelFrame);
  lbFileName_ = makeLabel(kFileNameFrame);
  lbProgress_ = makeLabel(kProgressLabelFrame);
  progress_ = std::make_shared<CustomProgressView>(kProgressFrame);
  lbUploadOutcome_ = makeLabel(kUploadOutcomeFrame);
  // Uses the failure colour from the start; its text is set at the end of each upload.
  lbUploadOutcome_->setTextColor(kFailureColor);
  lbUploadOutcome_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  serviceSwitch_ = std::make_shared<Button>(kServiceSwitchFrame);
  ftpServiceSwitch_ = std::make_shared<Button>(kFtpServiceSwitchFrame);
  // Flexible width lets the panel follow the row's width, and the switches' flexible left margin
  // keeps them at a fixed distance from its right edge.
  wifiView_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  // Both switches start off, with tag 0 and the off picture, which is the state flipSwitch
  // expects.
  for (Button* button : {serviceSwitch_.get(), ftpServiceSwitch_.get()}) {
    button->setAutoresizingMask(kAutoresizingFlexibleLeftMargin);
    button->setTag(0);
    button->setImage(imageNamed(kSwitchOffImage), kControlStateNormal);
  }
  // Each press flips the switch and then starts or stops its server.
  serviceSwitch_->addAction(kControlEventTouchUpInside,
                            [this](Control& sender) { toggleService(static_cast<Button&>(sender)); });
  ftpServiceSwitch_->addAction(kControlEventTouchUpInside, [this](Control& sender) {
    toggleFtpService(static_cast<Button&>(sender));
  });
  for (const std::shared_ptr<View>& v :
       std::initializer_list<std::shared_ptr<View>>{wifiLabel_, uLabel_, serviceSwitch_, urlLabel_,
                                                    ftpUrlLabel_, ftpServiceSwitch_, lbFileName_,
                                                    progress_, lbProgress_, lbUploadOutcome_})
    wifiView_->addSubview(v);
  // Views are named after their outlets.
  const std::pair<View*, const char*> names[] = {
      {tblWifi_.get(), "tblWifi"},         {wifiView_.get(), "wifiView"},
      {wifiLabel_.get(), "wifiLabel"},     {uLabel_.get(), "uLabel"},
      {urlLabel_.get(), "urlLabel"},       {ftpUrlLabel_.get(), "ftpUrlLabel"},
      {lbFileName_.get(), "lbFileName"},   {lbProgress_.get(), "lbProgress"},
      {progress_.get(), "progress"},       {lbUploadOutcome_.get(), "lbUploadOutcome"},
      {serviceSwitch_.get(), "serviceSwitch"},
      {ftpServiceSwitch_.get(), "ftpServiceSwitch"}};
  // Identifiers let each view be found by the outlet name paired with it above.
  for (const auto& [v, name] : names) v->setIdentifier(name);
  setView(root);
}

void WifiViewController::viewDidLoad() {
  // 1. The table.
  tblWifi_->setBackgroundColor(Color::clear());
  tblWifi_->setOpaque(false);
  tblWifi_->setSeparatorStyle(SeparatorStyle::SingleLine);
  tblWifi_->setSeparatorColor(kSeparatorColor);
  tblWifi_->setBackgroundView(nullptr);
  // On iPad the table gets an empty background view in place of the null one set just above.
  if (Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad)
    tblWifi_->setBackgroundView(std::make_shared<View>());
  // The controller acts as both data source and delegate, answering the row, header and selection
  // callbacks below.
  tblWifi_->setDataSource(this);
  tblWifi_->setDelegate(this);

  // 2. The file list.
  baseDir_ = DataHelper::getPlusHomeDirectory();
  // The list is read once the media home folder is known; later uploads and deletions refill it.
  loadFileList();

  // 3. The HTTP service.
  httpServer_ = std::make_unique<HTTPServer>();
  httpServer_->setType("_http._tcp.");
  httpServer_->setPort(http_port_);
  httpServer_->setName(kBonjourName);
  httpServer_->setupBuiltInDocroot();
  // Requests for files go through this controller's file-service callbacks below.
  httpServer_->setFileService(this);

  // 4. Texts and colours.
  wifiLabel_->setText(localizedString("TxtWifi"));
  uLabel_->setText(localizedString("TxtURL"));
  urlLabel_->setTextColor(kAddressColor);
  // The FTP label shows its switch caption until an FTP server starts.
  showFtpCaption();

  // 5. The upload display, hidden until an upload starts.
  progress_->setHidden(true);
  lbProgress_->setHidden(true);
  lbFileName_->setHidden(true);
  lbUploadOutcome_->setHidden(true);
  // From here on, httpNotification receives upload start, progress and end. observing_ tells the
  // destructor to remove the observer.
  HTTPNotificationCenter::defaultCenter().addObserver(this);
  observing_ = true;

  // 6. The bar draws itself; the panel sits below the header.
  for (const auto& sub : std::vector<std::shared_ptr<View>>(progress_->subviews()))
    sub->removeFromSuperview();
  Rect frame = wifiView_->frame();
  frame.origin.y = kWifiViewY;
  wifiView_->setFrame(frame);
}

void WifiViewController::adjustFrameSize(Size size) {
  // Keeps the origin; the table resizes along with the root.
  View& v = view();
  v.setFrame(Rect(v.frame().origin, size));
}

// ---- Outlets ----

Label& WifiViewController::urlLabel() { return view(), *urlLabel_; }
// Each accessor calls view() first, which loads the view if needed, so the member it returns has
// already been created.
Label& WifiViewController::uLabel() { return view(), *uLabel_; }
TextView& WifiViewController::wifiLabel() { return view(), *wifiLabel_; }
CustomProgressView& WifiViewController::progress() { return view(), *progress_; }
Label& WifiViewController::lbProgress() { return view(), *lbProgress_; }
Label& WifiViewController::lbFileName() { return view(), *lbFileName_; }
Label& WifiViewController::lbUploadOutcome() { return view(), *lbUploadOutcome_; }
Label& WifiViewController::ftpUrlLabel() { return view(), *ftpUrlLabel_; }
Button& WifiViewController::serviceSwitch() { return view(), *serviceSwitch_; }
Button& WifiViewController::ftpServiceSwitch() { return view(), *ftpServiceSwitch_; }
View& WifiViewController::wifiView() { return view(), *wifiView_; }
TableView& WifiViewController::tblWifi() { return view(), *tblWifi_; }

// ---- Switches ----

std::string WifiViewController::addressLine(const char* scheme, uint16_t port) const {
  const auto host = httpServer_ ? httpServer_->hostName() : std::nullopt;
  if (!host) return localizedString("TxtNoWifiAddress");
  return strformat("%s://%s:%d", scheme, host->c_str(), int(port));
}

void WifiViewController::showFtpCaption() {
  // Resets any failure or address colour to white.
  ftpUrlLabel_->setTextColor(Color::whiteColor());
  ftpUrlLabel_->setText(localizedString("TxtFtpSwitch"));
}

void WifiViewController::toggleService(Button& sender) {
  // Loads the views so the labels exist before they are used.
  view();
  if (flipSwitch(sender)) {
    std::string error;
    // Starting can fail, for example when the port is in use. The error string goes to the log,
    // and the error code chooses the text shown.
    if (!httpServer_->start(&error)) {
      // The switch goes back off and says why; the next press tries again.
      logf("Error starting HTTP Server: %s", error.c_str());
      showSwitch(sender, false);
      showStartFailure(*urlLabel_, startFailureText(httpServer_->startError(), httpServer_->port()));
      return;
    }
    urlLabel_->setTextColor(kAddressColor);
    urlLabel_->setText(addressLine("http", httpServer_->port()));
    // The device stays awake while the HTTP service runs.
    Application::shared().setIdleTimerDisabled(true);
  } else {
    // Switching off stops the server but keeps the object for the next start.
    httpServer_->stop();
    urlLabel_->setText("");
    Application::shared().setIdleTimerDisabled(false);
  }
}

void WifiViewController::toggleFtpService(Button& sender) {
  view();
  // Off stops the server. On tries to start it and turns the switch back off if that fails;
  // startFtpServer has already shown why.
  if (!flipSwitch(sender))
    stopFtpServer();
  else if (!startFtpServer())
    showSwitch(sender, false);  // says why; the next press tries again
}

bool WifiViewController::startFtpServer() {
  view();
  // The home folder is read again on each start.
  baseDir_ = DataHelper::getPlusHomeDirectory();
  // Creates a new server each time, on ftp_port_, rooted at the home folder, with this controller
  // passed in.
  theServer_ = std::make_unique<FTPServer>(ftp_port_, baseDir_, this);
  if (!theServer_->start()) {
    showStartFailure(*ftpUrlLabel_, startFailureText(theServer_->startError(), ftp_port_));
    // A server that did not start is dropped, so theServer_ is null afterwards and stopFtpServer
    // and the destructor find nothing to stop.
    theServer_.reset();
    return false;
  }
  ftpUrlLabel_->setTextColor(kAddressColor);
  // The address uses the port the running server reports.
  ftpUrlLabel_->setText(addressLine("ftp", theServer_->port()));
  Application::shared().setIdleTimerDisabled(true);
  return true;
}

void WifiViewController::stopFtpServer() {
  view();
  logf("Stopping the FTP server");
  // Also works with no server: the stop is skipped, and the caption and idle timer are still
  // reset.
  if (theServer_) theServer_->stop();
  theServer_.reset();
  showFtpCaption();
  Application::shared().setIdleTimerDisabled(false);
}

// Only logs the event; the list is refilled by the upload and delete callbacks instead.
void WifiViewController::didReceiveFileListChanged() { logf("didReceiveFileListChanged"); }

// ---- File list and file-service callbacks ----

ServedFolder WifiViewController::home() const { return ServedFolder(platform::hostPath(baseDir_)); }

void WifiViewController::loadFileList() {
  std::error_code ec;
  // A listing error is only logged, not shown on screen.
  fileList_ = home().names(ec);
  if (ec) logf("Can not list %s: %s", baseDir_.c_str(), ec.message().c_str());
}

std::string WifiViewController::fileNameAtIndex(int index) {
  // A negative or out-of-range index gives an empty name; with 3 files, for example, both -1 and 3
  // do.
  return index >= 0 && size_t(index) < fileList_.size() ? fileList_[size_t(index)] : std::string();
}

std::string WifiViewController::filePathForFileName(const std::string& name) {
  // A name that is not one plain entry, or a link that leads out of the media home: nothing is
  // served.
  std::string path = home().pathForName(name);
  // An empty path means the name was refused, and the refusal is logged with the name.
  if (path.empty()) logf("Refused the file name \"%s\"", name.c_str());
  return path;
}

void WifiViewController::newFileDidUpload(const std::optional<std::string>& name,
                                          const std::optional<std::string>& temporary_path,
                                          UploadDone done) {
  // Never replaces an existing entry; across file systems the copy takes its name only when
  // complete. Without a name or a file nothing happens (the list is not refilled).
  mover_.handOver(name, temporary_path, home().confinedFolder(),
                  [this, done = std::move(done)](const UploadResult& result) {
                    // The list is refilled for every outcome except NothingAsked; done then
                    // receives the result either way.
                    if (result.outcome != UploadOutcome::NothingAsked) loadFileList();
                    done(result);
                  });
}

void WifiViewController::fileShouldDelete(const std::string& name) {
  std::error_code ec;
  // A failure with no error code means the name did not exist.
  if (!home().remove(name, ec))
    logf("%s can not be removed because:%s", name.c_str(),
         ec ? ec.message().c_str() : "it does not exist");
  // Refilled whether or not the removal worked.
  loadFileList();
}

// ---- Upload display ----

void WifiViewController::httpNotification(const std::string& name, const std::string& object) {
  view();
  // Start shows the bar, its label and the file name, and hides any earlier outcome.
  if (name == kUploadingStartedNotification) {
    progress_->setHidden(false);
    lbProgress_->setHidden(false);
    lbFileName_->setHidden(false);
    lbFileName_->setText(object);
    lbUploadOutcome_->setHidden(true);
  } else if (name == kUploadingProgressNotification) {
    // The object carries the fraction as text: "0.4567" sets the bar to 0.4567 and the label to
    // 45.67%. Text that does not parse gives 0.
    const float fraction = std::strtof(object.c_str(), nullptr);
    progress_->setProgress(fraction);
    lbProgress_->setText(strformat("%.2f%%", double(fraction) * 100));
  } else if (name == kUploadingEndedNotification) {
    // A stored upload hides and clears the outcome label; any other end shows its localized text.
    const char* key = uploadOutcomeKey(object);
    lbUploadOutcome_->setHidden(key == nullptr);
    lbUploadOutcome_->setText(key ? localizedString(key) : std::string());
  }
}

// ---- Table ----

int WifiViewController::numberOfRows(TableView&, int) { return 1; }

// The panel is a single view moved between cells. The first section's row adds it to its content
// view, and a UPnP row that reuses the cell holding it takes it out.
TableViewCellPtr WifiViewController::cellForRow(TableView& table, const IndexPath& ip) {
  // Reused cells already have the tagged label, so the label is created only once per cell.
  TableViewCellPtr cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
    cell->setBackgroundColor(Color::clear());
    cell->textLabel().setTextColor(Color::whiteColor());
    auto label = makeLabel(kCellLabelFrame);
    label->setTag(kCellLabelTag);
    cell->contentView().addSubview(label);
  }
  auto* label = static_cast<Label*>(cell->contentView().viewWithTag(kCellLabelTag));
  if (ip.section == 0) {
    label->setText("");
    // The panel row cannot be selected, while the UPnP row highlights in blue.
    cell->setSelectionStyle(CellSelectionStyle::None);
    // As wide as the row's content; it follows the row's width from here on.
    Rect frame = wifiView_->frame();
    frame.size.width = cell->contentView().bounds().width();
    wifiView_->setFrame(frame);
    cell->contentView().addSubview(wifiView_);
  } else {
    label->setText("UPNP");
    cell->setSelectionStyle(CellSelectionStyle::Blue);
    // A reused cell that held the panel must not show it in the UPnP row.
    if (wifiView_->superview() == &cell->contentView()) wifiView_->removeFromSuperview();
  }
  return cell;
}

std::optional<float> WifiViewController::heightForRow(TableView&, const IndexPath& ip) {
  return ip.section == 0 ? kPanelRowHeight : kUpnpRowHeight;
}

std::optional<float> WifiViewController::heightForHeader(TableView&, int) { return kHeaderHeight; }

std::shared_ptr<View> WifiViewController::viewForHeader(TableView& table, int section) {
  // The label sits 15 points in and spans the table's width less 10; on a 320-wide table, for
  // example, that is 310.
  auto header = std::make_shared<View>(Rect(0, 0, table.bounds().width(), kHeaderViewHeight));
  header->setBackgroundColor(Color::clear());
  Rect frame = kHeaderLabelFrame;
  frame.size.width = table.bounds().width() - 10;
  auto label = makeLabel(frame);
  // The first header also shows the media home folder's path.
  label->setText(section == 0 ? strformat("%s (%s)", "WIFI FTP", baseDir_.c_str()) : "UPNP");
  header->addSubview(label);
  return header;
}

void WifiViewController::didSelectRow(TableView& table, const IndexPath& ip) {
  // Deselected at once, so the row does not stay highlighted.
  table.deselectRow(ip, true);
  // Only the UPnP section opens anything.
  if (ip.section == 1) openUpnpBrowser();
}

void WifiViewController::openUpnpBrowser() {
  // Each opening makes a new browser; the one opened before is released.
  upnp_.reset();
  // Prefers the parent delegate's navigation controller when one is set, and this screen's own
  // otherwise.
  NavigationController* nav = parentDel_ ? parentDel_->navigationController() : navigationController();
  if (!nav) {
    logf("upnp: no navigation controller to show the UPnP browser on");
    return;
  }
  upnp_ = std::make_shared<UpnpViewController>();
  nav->pushViewController(upnp_, true);
}

}  // namespace velk
