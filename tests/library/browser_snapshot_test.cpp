// The browser listing the fixture tree, drawn headless to PNG with the app's texts, pictures and
// Pango text (kept in the build tree: snapshots/browser.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "library/file_detail_view_controller.h"
#include "library/j_list_view_cell.h"
#include "platform/device/device.h"
#include "platform/ui/image_store.h"
#include "platform/ui/render.h"
#include "platform/ui/text_metrics.h"
#include "library/browser_scene.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(BrowserSnapshot, DrawsTheListOverTheBackground) {
  FolderImageProvider images(test::resourcesDir() + "/images");
  test::BrowserScene s(false);
  setTextMetrics(nullptr);  // Pango, as the app measures
  setImageProvider(&images);
  ASSERT_TRUE(s.h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  auto clip = [&] {
    for (const auto& item : s.hub.factory.mediaItems())
      if (item->itemName() == "clip.mp4") return item;
    return std::shared_ptr<MediaItem>();
  };
  s.pushBrowser();
  // A file with a known duration and position shows its time text and played line.
  auto c = clip();
  ASSERT_NE(c, nullptr);
  c->setTotalTime(240);
  c->setCurrentTime(80);
  c->setVideoValid(1);
  c->setWidth(320);
  c->setHeight(240);
  s.table().reloadData();
  s.h.window().layoutControllerViews();
  s.h.window().layoutIfNeeded();

  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/browser.png";
  ASSERT_TRUE(snapshot(s.h.window(), path));
  auto png = Bitmap::readPNG(path);
  ASSERT_NE(png, nullptr);
  ASSERT_EQ(png->width, 320);
  ASSERT_EQ(png->height, 480);

  // Row names are drawn in white over the darker background, one row every 52 points below
  // the 44-point bar.
  for (int row = 0; row < 6; ++row) {
    int white = 0;
    const int y0 = 44 + 52 * row + 10;
    for (int y = y0; y < y0 + 15; ++y)
      for (int x = 58; x < 200; ++x)
        if (png->colorAt(x, y).r > 0.9f && png->colorAt(x, y).g > 0.9f && png->colorAt(x, y).b > 0.9f) ++white;
    EXPECT_GT(white, 15) << "row " << row << " has no name drawn";
  }
  // The played line of clip.mp4 (row 2): red, then the grey remainder.
  const int line_y = 44 + 52 * 2 + 15 + 34;
  bool red = false;
  for (int x = 208; x < 240; ++x) {
    Color px = png->colorAt(x, line_y);
    red = red || (px.r > 0.8f && px.g < 0.3f && px.b < 0.3f);
  }
  EXPECT_TRUE(red) << "no played line";

  // Check mode with two rows marked, then the details of a folder, for a person to look at.
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
  s.mark({"Private", "clip.mp4"});
  ASSERT_TRUE(snapshot(s.h.window(), dir + "/browser_check_mode.png"));
  TableViewCell* cell = s.h.cellAt(s.table(), IndexPath{0, 0});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(s.h.tap(*cell->contentView().viewWithTag(JListViewCell::kTagDetail)));
  ASSERT_EQ(s.h.top(), static_cast<ViewController*>(s.browser->fileDetailViewController()));
  s.h.window().layoutIfNeeded();
  ASSERT_TRUE(snapshot(s.h.window(), dir + "/file_details.png"));
}

TEST(BrowserSnapshot, PadLayout) {
  FolderImageProvider images(test::resourcesDir() + "/images");
  test::BrowserScene s(false);
  s.h.setDeviceKind(platform::device::DeviceKind::Pad);
  setTextMetrics(nullptr);
  setImageProvider(&images);
  ASSERT_TRUE(s.h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  s.pushBrowser();
  ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnPlaylist()));
  s.h.window().layoutControllerViews();
  s.h.window().layoutIfNeeded();
  EXPECT_EQ(s.browser->contentView().frame().width(), 768);
  EXPECT_EQ(s.list().view().frame().size, s.browser->contentView().bounds().size);
  // The playlist panel slid in from beyond the right edge and lies inside the view.
  const Rect panel = s.browser->playlistView().frame();
  EXPECT_GE(panel.x(), 0);
  EXPECT_LE(panel.maxX(), 768);
  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(snapshot(s.h.window(), dir + "/browser_pad.png"));
}

// A folder of names holding a line break, a direction override, bytes that are not UTF-8, a C1
// control and a right-to-left script, drawn on a phone and a pad, upright and turned, for a person
// to look at (snapshots/browser_names_*.png): each name on one line, in its own order.
TEST(BrowserSnapshot, NamesThatWouldHideTheirText) {
  FolderImageProvider images(test::resourcesDir() + "/images");
  for (const auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
    test::BrowserScene s(false);
    s.h.setDeviceKind(kind);
    setTextMetrics(nullptr);
    setImageProvider(&images);
    ASSERT_TRUE(s.h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
    const std::string odd = test::kHome + "/Odd";
    for (const std::string name : {"a\nb.mp4", "rlo-\xe2\x80\xaegpm.exe", "caf\xe9.mp4", "next\xc2\x85line.mkv",
                                   "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.mp3"})
      s.file(odd + "/" + name, 1);
    s.pushBrowser();
    ASSERT_TRUE(s.tapRow("Odd"));
    for (const InterfaceOrientation o : {kOrientationPortrait, kOrientationLandscapeLeft}) {
      ASSERT_TRUE(s.h.rotate(o));
      s.h.window().layoutControllerViews();
      s.h.window().layoutIfNeeded();
      const std::string dir = test::binaryDir() + "/snapshots";
      std::filesystem::create_directories(dir);
      const std::string path = dir + "/browser_names_" + (kind == platform::device::DeviceKind::Pad ? "pad" : "phone") +
                               (isLandscape(o) ? "_turned.png" : ".png");
      ASSERT_TRUE(snapshot(s.h.window(), path));
      EXPECT_NE(Bitmap::readPNG(path), nullptr) << path;
      EXPECT_EQ(s.browser->interfaceOrientation(), o);
    }
  }
}

}  // namespace
}  // namespace velk
