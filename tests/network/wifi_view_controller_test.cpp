// The Wi-Fi transfer screen driven like a person, with the real HTTP and FTP services behind it:
// the switches and addresses, the list offered to the browser and when it is refilled, uploads
// and deletes through HTTP, refused names, the upload display and the idle timer.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/widgets/custom_progress_view.h"
#include "network/ftp_test_client.h"
#include "network/http_test_client.h"
#include "library/start_view_controller.h"
#include "network/screens/wifi_view_controller.h"
#include "platform/core/log.h"
#include "platform/core/strformat.h"
#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/image_store.h"
#include "platform/ui/render.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/testing/harness.h"
#include "platform/net/upnp_netns.h"
#include "support/paths.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

using platform::ui::testing::UiHarness;

class WifiViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home);
    screen = std::make_shared<WifiViewController>();
    screen->setHttpPort(0);
    screen->setFtpPort(0);
    h.show(screen);
    h.window().layoutIfNeeded();
    temporary = screen->httpServer()->temporaryDirectory();
  }
  void TearDown() override { screen.reset(); }

  void switchHttpOn() {
    auto* button = h.find<Button>("serviceSwitch");
    ASSERT_NE(button, nullptr) << h.describe();
    ASSERT_TRUE(h.tap(*button)) << h.describe();
    ASSERT_TRUE(screen->httpServer()->isRunning());
  }
  uint16_t httpPort() const { return screen->httpServer()->port(); }
  HTTPReply request(const std::string& bytes) {
    RawClient client(h.loop(), httpPort());
    client.send(bytes);
    return client.readReply();
  }
  std::string listText() { return request("GET /files HTTP/1.1\r\nHost: x\r\n\r\n").body; }
  // The page's delete of a file, by its name as the link escapes it.
  HTTPReply deleteRequest(const std::string& escaped_name) {
    return request("POST /files/" + escaped_name +
                   " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: 14\r\n\r\n_method=delete");
  }
  HTTPReply upload(const std::string& name, const std::string& bytes,
                   const std::string& field = "newfile") {
    const std::string body = multipartBody(
        "XyZ", "form-data; name=\"" + field + "\"; filename=\"" + name + "\"", bytes);
    return request(multipartRequest("/files", "XyZ", body));
  }
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temporary, ec))
      names.push_back(e.path().filename().string());
    return names;
  }

  UiHarness h;
  ScopedDeviceRoot root;
  std::string home = root.host("/var/mobile/Media");
  std::shared_ptr<WifiViewController> screen;
  std::string temporary;
};

TEST_F(WifiViewControllerTest, TableAndPanelAreSetUp) {
  TableView& table = screen->tblWifi();
  ASSERT_EQ(table.numberOfSections(), 2);
  EXPECT_EQ(table.rectForHeader(0).height(), 40);
  EXPECT_EQ(table.rectForRow(IndexPath{0, 0}).height(), 280);
  EXPECT_EQ(table.rectForRow(IndexPath{1, 0}).height(), 40);
  auto* header = table.headerView(0);
  ASSERT_NE(header, nullptr);
  ASSERT_FALSE(header->subviews().empty());
  EXPECT_EQ(static_cast<Label*>(header->subviews().front().get())->text(),
            "WIFI FTP (/var/mobile/Media)");
  TableViewCell* panel = h.cellAt(table, IndexPath{0, 0});
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->reuseIdentifier(), "WIFICellID");
  EXPECT_EQ(panel->selectionStyle(), CellSelectionStyle::None);
  EXPECT_EQ(screen->wifiView().superview(), &panel->contentView());
  EXPECT_EQ(screen->wifiView().frame().y(), 50);
  TableViewCell* upnp = h.cellAt(table, IndexPath{1, 0});
  ASSERT_NE(upnp, nullptr);
  EXPECT_EQ(static_cast<Label*>(upnp->viewWithTag(WifiViewController::kCellLabelTag))->text(), "UPNP");
  EXPECT_EQ(upnp->selectionStyle(), CellSelectionStyle::Blue);
  // The upload display waits for an upload; the switches are off.
  EXPECT_TRUE(screen->progress().isHidden());
  EXPECT_TRUE(screen->lbProgress().isHidden());
  EXPECT_TRUE(screen->lbFileName().isHidden());
  EXPECT_EQ(screen->serviceSwitch().tag(), 0);
  EXPECT_EQ(screen->serviceSwitch().currentImage()->name(), "soff.png");
  EXPECT_EQ(screen->urlLabel().textColor(), Color(0, 202.0f / 255, 252.0f / 255, 1));
}

TEST_F(WifiViewControllerTest, HttpSwitchServesAnEmptyHomeAndTurnsOff) {
  switchHttpOn();
  EXPECT_EQ(screen->serviceSwitch().tag(), 1);
  EXPECT_EQ(screen->serviceSwitch().currentImage()->name(), "son.png");
  const std::string url = screen->urlLabel().text();
  EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  EXPECT_NE(url.find(strformat(":%u", unsigned(httpPort()))), std::string::npos) << url;
  EXPECT_TRUE(h.app().isIdleTimerDisabled());
  EXPECT_EQ(listText(), "[]");

  ASSERT_TRUE(h.tap(screen->serviceSwitch()));
  EXPECT_FALSE(screen->httpServer()->isRunning());
  EXPECT_EQ(screen->urlLabel().text(), "");
  EXPECT_FALSE(h.app().isIdleTimerDisabled());
}

TEST_F(WifiViewControllerTest, UploadsMoveInWithoutReplacingAndShowProgress) {
  setLogEnabled(false);
  writeFile(home + "/a.mp4", "old");
  screen->loadFileList();
  switchHttpOn();
  HTTPReply first = upload("a.mp4", "new bytes");
  HTTPReply second = upload("b.mp4", "bee");
  setLogEnabled(true);
  EXPECT_EQ(first.status, 409);
  EXPECT_NE(first.body.find("a.mp4 exists already"), std::string::npos) << first.body;
  EXPECT_EQ(second.status, 302);
  EXPECT_EQ(second.header("Location"), "/");
  EXPECT_EQ(readFile(home + "/a.mp4"), "old");
  EXPECT_EQ(readFile(home + "/b.mp4"), "bee");
  // The refused upload's temporary file went too.
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_EQ(listText(), "[{'name':'a.mp4', 'id':0},{'name':'b.mp4', 'id':1}]");
  EXPECT_FALSE(screen->lbFileName().isHidden());
  EXPECT_FALSE(screen->progress().isHidden());
  EXPECT_EQ(screen->lbFileName().text(), "b.mp4");
  EXPECT_EQ(screen->lbProgress().text(), "100.00%");
  EXPECT_TRUE(screen->lbUploadOutcome().isHidden());  // stored: nothing to explain
}

TEST_F(WifiViewControllerTest, ProgressReadsThreeEighthsAsPercent) {
  switchHttpOn();
  constexpr size_t kChunk = 8190;
  const std::string head = "--XyZ\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"p.bin\"\r\n\r\n";
  const std::string tail = "\r\n--XyZ--\r\n";
  const std::string body = head + std::string(8 * kChunk - head.size() - tail.size(), 'p') + tail;
  RawClient client(h.loop(), httpPort());
  const std::string request = multipartRequest("/files", "XyZ", body);
  const size_t head_bytes = request.size() - body.size();
  client.send(request.substr(0, head_bytes + 3 * kChunk));
  EXPECT_TRUE(h.loop().runUntil([&] { return screen->lbProgress().text() == "37.50%"; }, 10000))
      << screen->lbProgress().text();
  EXPECT_FLOAT_EQ(screen->progress().progress(), 0.375f);
  EXPECT_EQ(screen->lbFileName().text(), "p.bin");
  // The rest arrives and the file moves in whole.
  client.send(request.substr(head_bytes + 3 * kChunk));
  EXPECT_EQ(client.readReply().status, 302);
  EXPECT_EQ(fs::file_size(home + "/p.bin"), 8 * kChunk - head.size() - tail.size());
}

TEST_F(WifiViewControllerTest, ListIsRefilledOnlyByUploadsDeletesAndLoading) {
  setLogEnabled(false);
  switchHttpOn();
  // A file arriving by another way is not offered yet.
  writeFile(home + "/disk.mp4", "d");
  EXPECT_EQ(listText(), "[]");
  // An upload whose file field is not "newfile" moves nothing and refills nothing.
  EXPECT_EQ(upload("other.mp4", "o", "upload").status, 302);
  EXPECT_FALSE(fs::exists(home + "/other.mp4"));
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_EQ(listText(), "[]");
  // A file uploaded over FTP neither.
  ASSERT_TRUE(h.tap(screen->ftpServiceSwitch()));
  const uint16_t ftp_port = screen->theServer()->port();
  auto reply = whilePumping(h.loop(), [&] {
    FtpTestClient client(ftp_port);
    int fd = client.openPassive();
    client.command("STOR ftp.mp4");
    FtpTestClient::writeAll(fd, "f");
    return client.readReply();
  });
  EXPECT_EQ(reply, "226 Transfer complete.");
  EXPECT_EQ(listText(), "[]");
  // A delete through HTTP refills the list.
  HTTPReply deleted = request(
      "POST /files/disk.mp4 HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 14\r\n\r\n_method=delete");
  setLogEnabled(true);
  EXPECT_EQ(deleted.status, 302);
  EXPECT_FALSE(fs::exists(home + "/disk.mp4"));
  EXPECT_EQ(listText(), "[{'name':'ftp.mp4', 'id':0}]");
}

// Names that are not one plain entry of the media home are refused: nothing is moved, served,
// written or removed outside it, and the temporary file goes.
TEST_F(WifiViewControllerTest, RefusedNamesTouchNothingOutsideTheHome) {
  setLogEnabled(false);
  writeFile(root.host("/var/mobile/victim"), "keep");
  for (const std::string& name : {std::string(""), std::string("."), std::string(".."),
                                 std::string("../victim"), std::string("../escaped"), std::string("a/b"),
                                 std::string("nul\0name", 8)}) {
    SCOPED_TRACE(name);
    const std::string temporary_path = temporary + "/upload";
    writeFile(temporary_path, "payload");
    std::optional<UploadResult> result;
    screen->newFileDidUpload(name, temporary_path, [&](const UploadResult& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, UploadOutcome::BadName);
    EXPECT_FALSE(fs::exists(temporary_path));
    EXPECT_EQ(screen->filePathForFileName(name), "");
    screen->fileShouldDelete(name);
  }
  setLogEnabled(true);
  EXPECT_EQ(readFile(root.host("/var/mobile/victim")), "keep");
  EXPECT_FALSE(fs::exists(root.host("/var/mobile/escaped")));
  EXPECT_TRUE(fs::is_directory(home));
  EXPECT_TRUE(fs::is_empty(home));
}

// A link that leads out of the media home is neither listed, downloaded, deleted through nor
// uploaded onto; a link inside it is served as what it leads to and deleted as the link.
TEST_F(WifiViewControllerTest, LinksOutOfTheHomeAreRefusedByEveryRoute) {
  setLogEnabled(false);
  TempDir outside;
  writeFile(outside / "secret.txt", "secret");
  fs::create_symlink(outside / "secret.txt", home + "/link_out.txt");
  fs::create_directory_symlink(outside.path(), home + "/dir_out");
  fs::create_symlink(outside / "missing.txt", home + "/dangling_out.txt");
  writeFile(home + "/real.txt", "real");
  fs::create_symlink(home + "/real.txt", home + "/link_in.txt");
  screen->loadFileList();
  switchHttpOn();
  EXPECT_EQ(listText(), "[{'name':'link_in.txt', 'id':0},{'name':'real.txt', 'id':1}]");
  const struct {
    std::string what;
    std::function<HTTPReply()> send;
    int status;
    std::string body;
  } cases[] = {
      {"GET link out", [&] { return request("GET /files/link_out.txt HTTP/1.1\r\nHost: x\r\n\r\n"); }, 404, ""},
      {"HEAD link out", [&] { return request("HEAD /files/link_out.txt HTTP/1.1\r\nHost: x\r\n\r\n"); }, 404, ""},
      {"GET folder link out", [&] { return request("GET /files/dir_out HTTP/1.1\r\nHost: x\r\n\r\n"); }, 404, ""},
      {"delete link out", [&] { return deleteRequest("link_out.txt"); }, 302, "redirected"},
      {"delete folder link out", [&] { return deleteRequest("dir_out"); }, 302, "redirected"},
      {"upload onto link out", [&] { return upload("link_out.txt", "overwrite"); }, 409, "exists"},
      {"upload onto dangling link out", [&] { return upload("dangling_out.txt", "new"); }, 409, "exists"},
      {"GET link in", [&] { return request("GET /files/link_in.txt HTTP/1.1\r\nHost: x\r\n\r\n"); }, 200, "real"},
      {"upload onto link in", [&] { return upload("link_in.txt", "overwrite"); }, 409, "exists"},
      {"delete link in", [&] { return deleteRequest("link_in.txt"); }, 302, "redirected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HTTPReply reply = c.send();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.body), std::string::npos) << reply.body;
  }
  setLogEnabled(true);
  EXPECT_EQ(readFile(outside / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside / "missing.txt"));
  EXPECT_TRUE(fs::is_symlink(home + "/link_out.txt"));
  EXPECT_TRUE(fs::is_symlink(home + "/dir_out"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home + "/link_in.txt")));
  EXPECT_EQ(readFile(home + "/real.txt"), "real");
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_EQ(listText(), "[{'name':'real.txt', 'id':0}]");
}

// An upload whose name holds a control character (C0, DEL, C1, U+2028/9, a direction override or
// isolate) is refused with 400 and the reason, and one that is not UTF-8 with 400; nothing is
// stored. A name that holds them already is listed with "?" in their place and downloads and
// deletes through that shown form, the form the page's links percent-encode.
TEST_F(WifiViewControllerTest, ControlCharactersInNamesAreRefusedAndShownAsQuestionMarks) {
  setLogEnabled(false);
  switchHttpOn();
  std::vector<std::string> controls;
  for (int c = 1; c < 0x20; ++c) controls.push_back(std::string(1, char(c)));
  for (const char* c : {"\x7f", "\xc2\x80", "\xc2\x9f", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaa", "\xe2\x80\xab",
                        "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa7", "\xe2\x81\xa8",
                        "\xe2\x81\xa9"})
    controls.push_back(c);
  for (const std::string& c : controls) {
    SCOPED_TRACE(::testing::PrintToString(c));
    HTTPReply reply = upload("x.txt" + c + "-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4", "x");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body,
              "The file name can not be used: a name must not hold line breaks, tabs or other control "
              "characters.");
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_TRUE(temporaryFiles().empty());
  }
  for (const std::string name : {"caf\xe9.mp4", "\xff\xfe.mp4"}) {
    EXPECT_EQ(upload(name, "x").status, 400);
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_TRUE(temporaryFiles().empty());
  }
  EXPECT_EQ(upload("Na\xc3\xafve \xd7\xa9\xd7\x9c.mp4", "accented").status, 302);  // letters of any script pass
  fs::remove(home + "/Na\xc3\xafve \xd7\xa9\xd7\x9c.mp4");
  setLogEnabled(true);
  writeFile(home + "/line\nbreak.txt", "lf");
  writeFile(home + "/tab\there.txt", "tab");
  writeFile(home + "/caf\xe9.mp4", "latin-1");
  writeFile(home + "/rlo-\xe2\x80\xaegpm.exe", "rlo");
  screen->loadFileList();
  const std::string list = listText();
  for (const char* shown : {"{'name':'line?break.txt', 'id':", "{'name':'tab?here.txt', 'id':",
                            "{'name':'caf?.mp4', 'id':", "{'name':'rlo-?gpm.exe', 'id':"})
    EXPECT_NE(list.find(shown), std::string::npos) << list;
  // Each listed name's link, as the page forms it, fetches and deletes the file; a name as formed,
  // percent-encoded, is reached too.
  const std::pair<const char*, const char*> fetched[] = {
      {"line%3Fbreak.txt", "lf"}, {"caf%3F.mp4", "latin-1"}, {"rlo-%3Fgpm.exe", "rlo"}, {"tab%09here.txt", "tab"}};
  for (const auto& [link, body] : fetched) {
    HTTPReply got = request(std::string("GET /files/") + link + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(got.status, 200) << link;
    EXPECT_EQ(got.body, body);
  }
  for (const char* link : {"tab%3Fhere.txt", "caf%3F.mp4"}) EXPECT_EQ(deleteRequest(link).status, 302) << link;
  EXPECT_FALSE(fs::exists(home + "/tab\there.txt"));
  EXPECT_FALSE(fs::exists(home + "/caf\xe9.mp4"));
}

TEST_F(WifiViewControllerTest, UploadAcrossFileSystemsIsCopiedThenRemoved) {
  struct stat shm {}, target {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(home.c_str(), &target) != 0 || shm.st_dev == target.st_dev)
    GTEST_SKIP() << "no second file system";
  TempDir shm_dir;  // a folder name under /dev/shm
  const std::string folder = "/dev/shm/" + fs::path(shm_dir.path()).filename().string();
  fs::create_directories(folder);
  screen->httpServer()->setTemporaryDirectory(folder);
  switchHttpOn();
  EXPECT_EQ(upload("far.bin", "across").status, 302);
  EXPECT_EQ(readFile(home + "/far.bin"), "across");
  EXPECT_TRUE(fs::is_empty(folder));
  // The copy runs off the loop; its refusal still reaches the reply.
  setLogEnabled(false);
  EXPECT_EQ(upload("far.bin", "again").status, 409);
  setLogEnabled(true);
  EXPECT_EQ(readFile(home + "/far.bin"), "across");
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(listText(), "[{'name':'far.bin', 'id':0}]");
  fs::remove_all(folder);
}

// Uploads that are not stored are answered as failures: the old file stays, and nothing is left
// in the media home, in the upload folder or in the list; the screen says under the upload's
// progress that it was not stored, and why. A stored upload keeps its redirect and its row
// says nothing more.
TEST_F(WifiViewControllerTest, UploadsThatAreNotStoredAreAnsweredAsFailures) {
  ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  setLogEnabled(false);
  writeFile(home + "/a.mp4", "old");
  screen->loadFileList();
  switchHttpOn();
  auto part = [](const std::string& name, bool closed = true) {
    return multipartBody("XyZ", "form-data; name=\"newfile\"; filename=\"" + name + "\"", "new bytes",
                         closed);
  };
  const std::string chunk = part("c.mp4");
  struct Case {
    std::string what, request;
    int status;
    std::string row;  // under the progress ("": the file name was never read, the row is as it was)
  };
  const std::vector<Case> cases = {
      {"name taken", multipartRequest("/files", "XyZ", part("a.mp4")), 409,
       "Not stored: the name is taken."},
      {"name of 304 characters", multipartRequest("/files", "XyZ", part(std::string(300, 'n') + ".mp4")),
       400, "Not stored: unusable name."},
      {"no closing delimiter", multipartRequest("/files", "XyZ", part("t.mp4", false)), 400,
       "Not stored."},
      {"chunked body",
       "POST /files HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" + strformat("%zx", chunk.size()) + "\r\n" + chunk + "\r\n0\r\n\r\n",
       411, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HTTPReply reply = request(c.request);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_FALSE(reply.body.empty());
    if (!c.row.empty()) {
      EXPECT_FALSE(screen->lbUploadOutcome().isHidden());
      EXPECT_EQ(screen->lbUploadOutcome().text(), c.row);
      EXPECT_EQ(screen->lbProgress().text(), "100.00%");  // every byte came; the row says the rest
    }
    EXPECT_EQ(readFile(home + "/a.mp4"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_EQ(listText(), "[{'name':'a.mp4', 'id':0}]");
  }
  EXPECT_EQ(request(multipartRequest("/files", "XyZ", part("n.mp4"))).status, 302);
  setLogEnabled(true);
  EXPECT_EQ(readFile(home + "/n.mp4"), "new bytes");
  EXPECT_EQ(screen->lbFileName().text(), "n.mp4");
  EXPECT_TRUE(screen->lbUploadOutcome().isHidden());
  // A full disk is told as such (a failure the service reports for the hand-over).
  HTTPNotificationCenter::defaultCenter().post(kUploadingStartedNotification, "f.mp4");
  HTTPNotificationCenter::defaultCenter().post(kUploadingEndedNotification, kUploadEndDiskFull);
  EXPECT_EQ(screen->lbUploadOutcome().text(), "Not stored: the disk is full.");
}

// Two uploads to one name at once: one is stored and redirected, the other refused whole.
TEST_F(WifiViewControllerTest, SecondOfTwoUploadsToOneNameIsRefused) {
  setLogEnabled(false);
  switchHttpOn();
  const std::string a(50000, 'a'), b(60000, 'b');
  const std::string req_a = multipartRequest(
      "/files", "XyZ", multipartBody("XyZ", "form-data; name=\"newfile\"; filename=\"same.bin\"", a));
  const std::string req_b = multipartRequest(
      "/files", "XyZ", multipartBody("XyZ", "form-data; name=\"newfile\"; filename=\"same.bin\"", b));
  RawClient ca(h.loop(), httpPort()), cb(h.loop(), httpPort());
  for (size_t at = 0; at < std::max(req_a.size(), req_b.size()); at += 5000) {
    if (at < req_a.size()) ca.send(req_a.substr(at, 5000));
    if (at < req_b.size()) cb.send(req_b.substr(at, 5000));
  }
  const int status_a = ca.readReply().status, status_b = cb.readReply().status;
  setLogEnabled(true);
  EXPECT_EQ(std::min(status_a, status_b), 302);
  EXPECT_EQ(std::max(status_a, status_b), 409);
  EXPECT_EQ(readFile(home + "/same.bin"), status_a == 302 ? a : b);
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_EQ(listText(), "[{'name':'same.bin', 'id':0}]");
}

// A socket that holds a port, as another program would.
class PortHolder {
 public:
  PortHolder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 1) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~PortHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A switch whose port another program holds stays off and says so, and leaves the screen's sleep
// alone; once the port is free the next press starts the service.
TEST_F(WifiViewControllerTest, SwitchWhosePortIsHeldStaysOffUntilThePortIsFree) {
  ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  for (const bool ftp : {false, true}) {
    SCOPED_TRACE(ftp ? "FTP" : "HTTP");
    auto holder = std::make_unique<PortHolder>();
    const uint16_t port = holder->port();
    ASSERT_NE(port, 0);
    if (ftp)
      screen->setFtpPort(port);
    else
      screen->httpServer()->setPort(port);
    Button& button = ftp ? screen->ftpServiceSwitch() : screen->serviceSwitch();
    Label& label = ftp ? screen->ftpUrlLabel() : screen->urlLabel();
    auto running = [&] { return ftp ? screen->theServer() != nullptr : screen->httpServer()->isRunning(); };

    setLogEnabled(false);
    ASSERT_TRUE(h.tap(button));
    setLogEnabled(true);
    EXPECT_EQ(button.tag(), 0);
    EXPECT_EQ(button.currentImage()->name(), "soff.png");
    EXPECT_EQ(label.text(), strformat("Port in use: %u", unsigned(port)));
    EXPECT_FALSE(running());
    EXPECT_FALSE(h.app().isIdleTimerDisabled());

    holder.reset();
    ASSERT_TRUE(h.tap(button));
    EXPECT_EQ(button.tag(), 1);
    EXPECT_EQ(button.currentImage()->name(), "son.png");
    EXPECT_EQ(label.text().rfind(ftp ? "ftp://" : "http://", 0), 0u) << label.text();
    EXPECT_NE(label.text().find(strformat(":%u", unsigned(port))), std::string::npos);
    EXPECT_EQ(label.textColor(), Color(0, 202.0f / 255, 252.0f / 255, 1));
    EXPECT_TRUE(running());
    EXPECT_TRUE(h.app().isIdleTimerDisabled());
    ASSERT_TRUE(h.tap(button));
    EXPECT_FALSE(running());
  }
}

// An upload the client abandons leaves no file, and its row says it stopped where it stopped.
TEST_F(WifiViewControllerTest, InterruptedUploadLeavesNoFile) {
  ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  setLogEnabled(false);
  switchHttpOn();
  const std::string body = multipartBody(
      "XyZ", "form-data; name=\"newfile\"; filename=\"cut.bin\"", std::string(100000, 'c'));
  {
    RawClient client(h.loop(), httpPort());
    client.send(multipartRequest("/files", "XyZ", body).substr(0, 60000));
    h.loop().runFor(100);
  }
  EXPECT_TRUE(h.loop().runUntil([&] { return screen->httpServer()->numberOfHTTPConnections() == 0; }, 5000));
  setLogEnabled(true);
  EXPECT_TRUE(fs::is_empty(home));
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_EQ(screen->lbFileName().text(), "cut.bin");
  EXPECT_NE(screen->lbProgress().text(), "100.00%");
  EXPECT_FALSE(screen->lbUploadOutcome().isHidden());
  EXPECT_EQ(screen->lbUploadOutcome().text(), "Stopped; not stored.");
}

TEST_F(WifiViewControllerTest, IdleTimerFollowsTheLastSwitch) {
  switchHttpOn();
  ASSERT_TRUE(h.tap(screen->ftpServiceSwitch()));
  ASSERT_NE(screen->theServer(), nullptr);
  EXPECT_TRUE(screen->theServer()->isRunning());
  EXPECT_EQ(screen->ftpServiceSwitch().currentImage()->name(), "son.png");
  const std::string ftp = screen->ftpUrlLabel().text();
  EXPECT_EQ(ftp.rfind("ftp://", 0), 0u) << ftp;
  EXPECT_NE(ftp.find(strformat(":%u", unsigned(screen->theServer()->port()))), std::string::npos);
  EXPECT_TRUE(h.app().isIdleTimerDisabled());
  // Switching HTTP off while FTP runs re-enables the idle timer.
  ASSERT_TRUE(h.tap(screen->serviceSwitch()));
  EXPECT_FALSE(h.app().isIdleTimerDisabled());
  switchHttpOn();
  EXPECT_TRUE(h.app().isIdleTimerDisabled());
  // And so does stopping FTP while HTTP runs.
  ASSERT_TRUE(h.tap(screen->ftpServiceSwitch()));
  EXPECT_EQ(screen->theServer(), nullptr);
  EXPECT_EQ(screen->ftpUrlLabel().text(), localizedString("TxtFtpSwitch"));
  EXPECT_FALSE(h.app().isIdleTimerDisabled());
}

// The FTP switch is labelled while off as the HTTP switch is; with no network address (inside a
// private network namespace, loopback only) both address lines say so in words, and the services
// still run. On a phone and a pad, upright and turned, drawn for a person to look at
// (snapshots/wifi_no_address_*.png, wifi_ftp_off_*.png).
TEST_F(WifiViewControllerTest, SwitchesAreLabelledAndNoAddressIsSaidInWords) {
  IN_NETWORK_NAMESPACE();
  setTextMetrics(nullptr);  // Pango, as the app measures
  FolderImageProvider images(resourcesDir() + "/images");
  setImageProvider(&images);
  ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  h.window().setBackgroundColor(Color::rgb255(30, 30, 40));
  const std::string dir = binaryDir() + "/snapshots";
  fs::create_directories(dir);
  for (const auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
    const std::string device = kind == platform::device::DeviceKind::Pad ? "pad" : "phone";
    SCOPED_TRACE(device);
    h.setDeviceKind(kind);
    screen = std::make_shared<WifiViewController>();  // made again to take the texts
    screen->setHttpPort(0);
    screen->setFtpPort(0);
    h.show(screen);
    EXPECT_EQ(screen->uLabel().text(), "Address");
    EXPECT_EQ(screen->ftpUrlLabel().text(), "FTP");
    EXPECT_EQ(screen->ftpUrlLabel().textColor(), Color::whiteColor());
    EXPECT_EQ(screen->httpServer()->hostName(), std::nullopt);
    ASSERT_TRUE(snapshot(h.window(), dir + "/wifi_ftp_off_" + device + ".png"));
    switchHttpOn();
    EXPECT_EQ(screen->urlLabel().text(), "No Wi-Fi address");
    ASSERT_TRUE(h.tap(screen->ftpServiceSwitch()));
    ASSERT_NE(screen->theServer(), nullptr);
    EXPECT_EQ(screen->ftpUrlLabel().text(), "No Wi-Fi address");
    EXPECT_EQ(request("GET /files HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);  // served on loopback
    for (const InterfaceOrientation o : {kOrientationPortrait, kOrientationLandscapeLeft}) {
      ASSERT_TRUE(h.rotate(o));
      h.window().layoutControllerViews();
      h.window().layoutIfNeeded();
      ASSERT_TRUE(snapshot(h.window(), dir + "/wifi_no_address_" + device + (isLandscape(o) ? "_turned" : "") + ".png"));
    }
    ASSERT_TRUE(h.rotate(kOrientationPortrait));
    ASSERT_TRUE(h.tap(screen->ftpServiceSwitch()));
    EXPECT_EQ(screen->ftpUrlLabel().text(), "FTP");
    ASSERT_TRUE(h.tap(screen->serviceSwitch()));
    EXPECT_EQ(screen->urlLabel().text(), "");
  }
  setImageProvider(nullptr);
}

// The browser shows the screen as its Wi-Fi child, made through the registered factory.
TEST(WifiInBrowser, BrowserShowsTheWifiScreen) {
  UiHarness h;
  ScopedDeviceRoot root;
  BrowserScreenFactory factory;
  factory.makeWifi = [] {
    auto screen = std::make_shared<WifiViewController>();
    screen->setHttpPort(0);
    screen->setFtpPort(0);
    return screen;
  };
  setBrowserScreenFactory(factory);
  auto browser = std::make_shared<StartViewController_IP>();
  browser->setCurViewIndex(StartViewController_IP::kWifi);
  h.show(browser);
  h.window().layoutIfNeeded();
  auto* wifi = dynamic_cast<WifiViewController*>(browser->wifiViewController());
  ASSERT_NE(wifi, nullptr);
  EXPECT_EQ(wifi->parentDel(), browser.get());
  auto* button = h.find<Button>("serviceSwitch");
  ASSERT_NE(button, nullptr) << h.describe();
  ASSERT_TRUE(h.tap(*button)) << h.describe();
  EXPECT_TRUE(wifi->httpServer()->isRunning());
  browser.reset();
  setBrowserScreenFactory({});
}

TEST(WifiAddress, InterfaceNamesAreConfigurable) {
  ::setenv("VELK_WIFI_INTERFACES", "wlan9,,eth7", 1);
  EXPECT_EQ(HTTPServer::defaultInterfaceNames(), (std::vector<std::string>{"wlan9", "eth7"}));
  ::unsetenv("VELK_WIFI_INTERFACES");
  EXPECT_EQ(HTTPServer::defaultInterfaceNames(), (std::vector<std::string>{"en0", "en1"}));

  // Every IPv4 interface but loopback, in the order listed.
  std::vector<std::pair<std::string, std::string>> interfaces;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    interfaces.emplace_back(it->ifa_name, text);
  }
  freeifaddrs(list);
  platform::ScopedMainLoop loop;
  HTTPServer server;
  // Names that do not exist fall back to the first interface that is up.
  server.setInterfaceNames({"nonexistent0"});
  const auto fallback = server.hostName();
  if (interfaces.empty()) {
    EXPECT_FALSE(fallback);
    return;
  }
  ASSERT_TRUE(fallback);
  // A named interface wins, whichever place it has in the system's list.
  server.setInterfaceNames({"nonexistent0", interfaces.back().first});
  EXPECT_EQ(server.hostName(), interfaces.back().second);
}

// The screen drawn headless to PNG for a person to look at (snapshots/wifi_screen.png in the build
// tree): both services on, an upload under way.
TEST_F(WifiViewControllerTest, SnapshotShowsAddressesAndUpload) {
  setTextMetrics(nullptr);  // Pango, as the app measures
  ASSERT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
  h.window().setBackgroundColor(Color::rgb255(30, 30, 40));
  screen->wifiLabel().setText(localizedString("TxtWifi"));
  screen->uLabel().setText(localizedString("TxtURL"));
  switchHttpOn();
  ASSERT_TRUE(h.tap(screen->ftpServiceSwitch()));
  HTTPNotificationCenter::defaultCenter().post(kUploadingStartedNotification, "holiday.mp4");
  HTTPNotificationCenter::defaultCenter().post(kUploadingProgressNotification, "0.375000");
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();
  const std::string dir = binaryDir() + "/snapshots";
  fs::create_directories(dir);
  const std::string path = dir + "/wifi_screen.png";
  ASSERT_TRUE(snapshot(h.window(), path));
  auto png = Bitmap::readPNG(path);
  ASSERT_NE(png, nullptr);
  // The two addresses are drawn in their blue.
  int address = 0;
  for (int y = 0; y < png->height; ++y)
    for (int x = 0; x < png->width; ++x) {
      const Color c = png->colorAt(x, y);
      if (c.r < 0.2f && c.g > 0.6f && c.b > 0.8f) ++address;
    }
  EXPECT_GT(address, 100);
  EXPECT_EQ(screen->lbProgress().text(), "37.50%");
}

}  // namespace
}  // namespace velk::test
