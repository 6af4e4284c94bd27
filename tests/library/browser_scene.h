// The browser pushed over a menu on a navigation controller, on a fixture tree in a temporary
// device root, with doubles for the screens the browser only drives (player, Wi-Fi, settings,
// stream page).
//
// /var/mobile/Media: Movies/ (a.mp4, b.avi, a.srt, Deep/), Private/ (password "1234";
// secret.mp4, Inner/ with password "9"), clip.mp4, notes.txt, song.mp3, zero.mkv (0 bytes).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data_helper.h"
#include "library/browser_screens.h"
#include "library/library_test_hub.h"
#include "library/media_item.h"
#include "library/start_view_controller.h"
#include "platform/core/log.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk::test {

// Fixture paths are written as paths on the device and turned into paths on the host through
// host(). Every file of the tree sits below this folder.
inline const std::string kHome = "/var/mobile/Media";

// Takes the browser's place as player and only records what it is asked to do. It keeps the paths
// of started files in call order, the subtitle paths that were handed in, and how many times
// loading a subtitle finished. It also keeps the delegate, so a test can check that the browser
// set itself. Stream playback is accepted and ignored.
struct FakePlayer : VideoDisplayScreen {
  VideoDisplayDelegate* delegate = nullptr;
  std::vector<std::string> started;
  std::vector<std::string> subtitles;
  int subtitleFinished = 0;
  void setVideoDelegate(VideoDisplayDelegate* d) override { delegate = d; }
  void StartPlayvideoUsingTimer(const std::shared_ptr<MediaItem>& item) override {
    started.push_back(item->mediaPath());
  }
  void StartPlayStreamVideo(const std::shared_ptr<ResourceObject>&) override {}
  void setExternalSubtitle(const std::string& path) override { subtitles.push_back(path); }
  void loadSubtitleFileFinished() override { ++subtitleFinished; }
};

// Stands for both the Wi-Fi screen and the stream screen. It keeps the browser that was handed to
// it and the last size it was given. It resizes its own view to that size and leaves the origin
// where it was.
struct FakeChild : BrowserChildScreen {
  StartViewController_IP* browser = nullptr;
  platform::ui::Size size;
  void setParentDel(StartViewController_IP* b) override { browser = b; }
  void adjustFrameSize(platform::ui::Size s) override {
    size = s;
    view().setFrame(platform::ui::Rect(view().frame().origin, s));
  }
};

// Its two overlay views start at alpha 0. A test sets one to alpha 1 to stand for an open overlay.
// The finishing calls count themselves and set the alpha back to 0, so the next back tap can tell
// that the overlay has closed.
struct FakeSettings : BrowserSettingsScreen {
  std::shared_ptr<platform::ui::View> bg = std::make_shared<platform::ui::View>();
  std::shared_ptr<platform::ui::View> sleep = std::make_shared<platform::ui::View>();
  int bgFinished = 0, sleepFinished = 0, resets = 0, reloads = 0;
  FakeSettings() {
    bg->setAlpha(0);
    sleep->setAlpha(0);
  }
  void setParentDel(StartViewController_IP*) override {}
  void adjustFrameSize(platform::ui::Size s) override { view().setFrame(platform::ui::Rect(view().frame().origin, s)); }
  void reloadInterFace() override { ++reloads; }
  void resetConfig() override { ++resets; }
  // The comma operator both counts the call and hides the overlay in one statement. The same holds
  // for the sleep overlay on the next line.
  void selectBgFinished() override { ++bgFinished, bg->setAlpha(0); }
  void setSleepFinished() override { ++sleepFinished, sleep->setAlpha(0); }
  platform::ui::View* bgListSelectorView() override { return bg.get(); }
  platform::ui::View* sleepSettingView() override { return sleep.get(); }
};

// Sets the access time and the modification time to the same number of seconds, which gives files
// a known date order. The target is a link itself when the path names one. The result is not
// checked.
inline void setMtime(const std::string& host_path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, host_path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Makes deleting a file fail: the immutable flag for root (who may delete anything else), a
// read-only parent folder otherwise. Undone by the returned function; false when neither works.
inline bool makeUndeletable(const std::string& host_file, std::function<void()>* undo) {
  // When not running as root, a read-only parent folder blocks removing any entry in it. The undo
  // function makes the folder writable again with 0755.
  if (::geteuid() != 0) {
    const std::string parent = std::filesystem::path(host_file).parent_path();
    if (::chmod(parent.c_str(), 0555) != 0) return false;
    *undo = [parent] { ::chmod(parent.c_str(), 0755); };
    return true;
  }
  // As root, the flags are read first and only the immutable bit is added, so the other inode
  // flags are kept. The function returns false if the file cannot be opened or either ioctl fails.
  int fd = ::open(host_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= FS_IMMUTABLE_FL;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  // The undo function is set only when the flag was applied. It reopens the file and clears only
  // the immutable bit. When the reopen fails it does nothing.
  if (ok)
    *undo = [host_file] {
      int f = ::open(host_file.c_str(), O_RDONLY | O_CLOEXEC);
      int fl = 0;
      if (f >= 0 && ::ioctl(f, FS_IOC_GETFLAGS, &fl) == 0) {
        fl &= ~FS_IMMUTABLE_FL;
        ::ioctl(f, FS_IOC_SETFLAGS, &fl);
      }
      if (f >= 0) ::close(f);
    };
  return ok;
}

// An alert as "title|message", for comparisons.
inline std::string alertText(platform::ui::AlertView* alert) {
  return alert ? alert->title() + "|" + alert->message() : "<none>";
}

// The members are built in the order they are declared and destroyed in the reverse order. root is
// declared first, so it is made before every other member and removed after them.
struct BrowserScene {
  ScopedDeviceRoot root;
  TestHub hub;
  platform::ui::testing::UiHarness h;
  std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
  std::shared_ptr<FakeChild> wifi = std::make_shared<FakeChild>();
  std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
  std::shared_ptr<FakeChild> stream = std::make_shared<FakeChild>();
  std::shared_ptr<platform::ui::ViewController> menu = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::NavigationController> nav;
  std::shared_ptr<StartViewController_IP> browser = std::make_shared<StartViewController_IP>();

  std::string host(const std::string& device_path) const { return root.host(device_path); }
  // The content is that many 'x' bytes, so the file's size equals bytes. Passing 0 makes an empty
  // file.
  void file(const std::string& device_path, size_t bytes) { writeFile(host(device_path), std::string(bytes, 'x')); }
  void folder(const std::string& device_path) { std::filesystem::create_directories(host(device_path)); }
  bool exists(const std::string& device_path) const { return std::filesystem::exists(host(device_path)); }

  // Passing false leaves the browser unpushed. The test can then set the device kind, the view
  // index or the strings before the browser first lays out.
  explicit BrowserScene(bool push = true) {
    setLogEnabled(false);
    file(kHome + "/Movies/a.mp4", 300);
    file(kHome + "/Movies/b.avi", 200);
    file(kHome + "/Movies/a.srt", 10);
    folder(kHome + "/Movies/Deep");
    file(kHome + "/Private/secret.mp4", 100);
    folder(kHome + "/Private/Inner");
    file(kHome + "/clip.mp4", 1500);
    file(kHome + "/notes.txt", 50);
    file(kHome + "/song.mp3", 5000);
    file(kHome + "/zero.mkv", 0);
    // One item is reused for both passwords. Each setPassword applies to the path set just before
    // it: "1234" for Private and "9" for Inner.
    MediaItem protect;
    protect.setMediaPath(kHome + "/Private");
    protect.setPassword("1234");
    protect.setMediaPath(kHome + "/Private/Inner");
    protect.setPassword("9");
    // The factories capture this and hand out the fakes. The destructor installs an empty set, so
    // no factory runs after the scene is gone.
    setBrowserScreenFactory({[this] { return player; }, [this] { return wifi; }, [this] { return settings; },
                             [this] { return stream; }});
    // As the launch does: the first scan lists the media home.
    MediaFactory::setParentPath("");
    hub.factory.initMedias(0, std::nullopt);
    nav = std::make_shared<platform::ui::NavigationController>(menu);
    nav->setNavigationBarHidden(true);  // the browser and the menu carry their own bars
    h.show(nav);
    if (push) pushBrowser();
  }
  ~BrowserScene() { setBrowserScreenFactory({}); }

  // The push has no animation, and the layout that follows it creates the frames and cells that
  // taps need.
  void pushBrowser() {
    nav->pushViewController(browser, false);
    h.window().layoutIfNeeded();
  }

  VideoListViewController_IP& list() { return *browser->videoListViewController(); }
  platform::ui::TableView& table() { return list().tableView(); }
  // Gives the names in the order of the list's items. The result is empty when the list has no
  // items.
  std::vector<std::string> rows() {
    std::vector<std::string> names;
    if (auto items = list().listItems())
      for (const auto& item : *items) names.push_back(item->itemName());
    return names;
  }
  // Gives the first row with that exact name, or -1 when there is none. With -1, tapRow returns
  // false without tapping.
  int rowOf(const std::string& name) {
    auto names = rows();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    return -1;
  }
  bool tapRow(const std::string& name) {
    const int row = rowOf(name);
    return row >= 0 && h.tapRow(table(), platform::ui::IndexPath{0, row});
  }
  // Marks rows by name in check mode, as a finger does.
  void mark(const std::vector<std::string>& names) {
    // Tapping a row that is already marked unmarks it, so passing a name twice leaves it unmarked.
    // A name that is not listed is skipped without notice.
    for (const auto& n : names) tapRow(n);
  }
  std::string backTitle() { return browser->btnBackOrigin().titleForState(platform::ui::kControlStateNormal); }
};

}  // namespace velk::test
