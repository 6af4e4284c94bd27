// The Wi-Fi transfer screen: the HTTP transfer service's switch and address, the FTP service's
// switch and address, the progress of an upload and how it ended, and the entry row of the UPnP
// browser. It owns
// both services, answers the HTTP service's file-service callbacks over the top level of the
// media home, and moves finished uploads into the media home.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/browser_screens.h"
#include "network/ftp_server.h"
#include "network/http_file_service.h"
#include "network/http_notifications.h"
#include "network/http_server.h"
#include "network/served_folder.h"
#include "network/upload_mover.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

namespace velk {

class CustomProgressView;
class UpnpViewController;

class WifiViewController : public BrowserChildScreen,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public HTTPFileService,
                           public HTTPNotificationObserver,
                           public FTPServerNotify {
 public:
  static constexpr const char* kCellIdentifier = "WIFICellID";
  static constexpr int kCellLabelTag = 8001;
  static constexpr uint16_t kHttpPort = 8080;

  WifiViewController();
  // Stops being the services' callback object and stops both.
  ~WifiViewController() override;

  // The browser screen that shows this one (not owned).
  void setParentDel(StartViewController_IP* parent) override { parentDel_ = parent; }
  StartViewController_IP* parentDel() const { return parentDel_; }
  // The view keeps its origin and takes the size.
  void adjustFrameSize(platform::ui::Size size) override;

  // The switches: each keeps its state in its tag (0 off, 1 on) and shows "son.png" or "soff.png".
  // A service that does not start (its port held by another program, ...) leaves its switch off
  // and its address label saying why; the screen's sleep is left as it was.
  void toggleService(platform::ui::Button& sender);
  void toggleFtpService(platform::ui::Button& sender);
  // False when the service did not start (the label says why).
  bool startFtpServer();
  void stopFtpServer();

  // Refills the names offered to the browser: every entry directly inside the media home.
  void loadFileList();
  const std::vector<std::string>& fileList() const { return fileList_; }

  // Ports the services listen on (8080 and 2121; 0 takes a free one, for tests). Set before the
  // switches are used.
  void setHttpPort(uint16_t port) { http_port_ = port; }
  void setFtpPort(uint16_t port) { ftp_port_ = port; }

  // Outlets (the view is loaded first when needed).
  platform::ui::Label& urlLabel();
  platform::ui::Label& uLabel();
  platform::ui::TextView& wifiLabel();
  CustomProgressView& progress();
  platform::ui::Label& lbProgress();
  platform::ui::Label& lbFileName();
  // Under the progress: why the last upload was not stored, or that it stopped; hidden while an
  // upload runs and after one that was stored.
  platform::ui::Label& lbUploadOutcome();
  platform::ui::Label& ftpUrlLabel();
  platform::ui::Button& serviceSwitch();
  platform::ui::Button& ftpServiceSwitch();
  platform::ui::View& wifiView();
  platform::ui::TableView& tblWifi();
  HTTPServer* httpServer() const { return httpServer_.get(); }
  FTPServer* theServer() const { return theServer_.get(); }
  const std::string& baseDir() const { return baseDir_; }

  // TableViewDataSource / TableViewDelegate
  int numberOfSections(platform::ui::TableView&) override { return 2; }
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table,
                                            const platform::ui::IndexPath& ip) override;
  std::optional<float> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;
  std::optional<float> heightForHeader(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

  // HTTPFileService
  int numberOfFiles() override { return int(fileList_.size()); }
  std::string fileNameAtIndex(int index) override;
  std::string filePathForFileName(const std::string& name) override;
  void newFileDidUpload(const std::optional<std::string>& name,
                        const std::optional<std::string>& temporary_path, UploadDone done) override;
  void fileShouldDelete(const std::string& name) override;

  // HTTPNotificationObserver: "UploadingStarted", "UploadingProgress" and "UploadingEnded".
  void httpNotification(const std::string& name, const std::string& object) override;

  // FTPServerNotify
  void didReceiveFileListChanged() override;

  // The UPnP browser opened last from the UPNP row (null before).
  UpnpViewController* upnpViewController() const { return upnp_.get(); }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  // The media home as the HTTP service offers it.
  ServedFolder home() const;
  // A running service's address line, "scheme://host:port", or the words that the device has no
  // Wi-Fi address (the service still listens on every interface).
  std::string addressLine(const char* scheme, uint16_t port) const;
  // The FTP switch's caption, in the address line's place while the service is off.
  void showFtpCaption();
  // Pushes a new UPnP browser on the browser's navigation controller.
  void openUpnpBrowser();

  StartViewController_IP* parentDel_ = nullptr;  // not owned
  std::shared_ptr<platform::ui::Label> urlLabel_;
  std::shared_ptr<platform::ui::Label> uLabel_;
  std::shared_ptr<platform::ui::TextView> wifiLabel_;
  std::shared_ptr<CustomProgressView> progress_;
  std::shared_ptr<platform::ui::Label> lbProgress_;
  std::shared_ptr<platform::ui::Label> lbFileName_;
  std::shared_ptr<platform::ui::Label> lbUploadOutcome_;
  std::shared_ptr<platform::ui::Label> ftpUrlLabel_;
  std::shared_ptr<platform::ui::Button> serviceSwitch_;
  std::shared_ptr<platform::ui::Button> ftpServiceSwitch_;
  std::shared_ptr<platform::ui::View> wifiView_;
  std::shared_ptr<platform::ui::TableView> tblWifi_;
  std::unique_ptr<HTTPServer> httpServer_;
  std::unique_ptr<FTPServer> theServer_;
  std::string baseDir_;
  std::vector<std::string> fileList_;
  uint16_t http_port_ = kHttpPort;
  uint16_t ftp_port_ = FTPServer::kDefaultPort;
  bool observing_ = false;
  std::shared_ptr<UpnpViewController> upnp_;
  UploadMover mover_;  // last: its copies end before the rest goes
};

}  // namespace velk
