// The app in a real SDL window on a private Xvfb display: launched on a fixture tree, the menu and
// the browser drawn through the compositor (snapshots/app_menu.png and app_browser.png in the
// build tree), mouse clicks that open the browser and then a folder in it, and the window's close
// saving the records. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "app/shell/app_delegate.h"
#include "app/shell/menu_view_controller.h"
#include "library/media_factory.h"
#include "library/start_view_controller.h"
#include "platform/ui/image_store.h"
#include "platform/ui/sdl_window.h"
#include "platform/ui/testing/sdl_input.h"
#include "platform/ui/text_metrics.h"
#include "shell_scene.h"
#include "support/xvfb.h"

namespace velk {
namespace {

using namespace platform::ui;

const test::Xvfb& server() {
  static test::Xvfb xvfb;
  return xvfb;
}

// Frames with the (virtual) clock moving on, so that animations finish as they would on screen.
void frames(test::ShellScene& s, SdlWindowHost& host, int n) {
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(host.frame());
    s.h.advance(200);
  }
}

TEST(AppWindow, MenuThenBrowserThenAFolderByMouse) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  test::ShellScene s;
  const std::string home = s.root.host("/var/mobile/Media");
  std::filesystem::create_directories(home + "/Films/Old");
  std::filesystem::create_directories(home + "/Music");
  std::ofstream(home + "/Films/a.mkv") << "x";
  std::ofstream(home + "/clip.mp4") << "x";
  setTextMetrics(nullptr);  // Pango, as the app measures
  ASSERT_TRUE(s.h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  setImageProvider(nullptr);  // the app's own pictures

  std::unique_ptr<AppDelegate> d = makeAppDelegate();
  s.h.app().setDelegate(d.get());
  ASSERT_TRUE(s.h.app().launch());
  {
    std::unique_ptr<SdlWindowHost> host = SdlWindowHost::open(&d->window(), "VelkPlayer test");
    ASSERT_NE(host, nullptr);
    host->setExternalWindow(&d->externalWindow());
    frames(s, *host, 3);
    const std::string dir = test::binaryDir() + "/snapshots";
    std::filesystem::create_directories(dir);
    auto menu_shot = host->capture();
    ASSERT_NE(menu_shot, nullptr);
    EXPECT_EQ(menu_shot->width, 320);
    EXPECT_EQ(menu_shot->height, 480);
    ASSERT_TRUE(menu_shot->writePNG(dir + "/app_menu.png"));

    // The Files button opens the browser on the media home.
    testing::pushSdlClick(testing::windowCenter(d->menuViewController()->btnDocument()));
    frames(s, *host, 3);
    ASSERT_EQ(d->window().topViewController(), d->menuViewController()->startViewController()) << s.h.describe();
    View* folder = s.h.findText("Films");
    ASSERT_NE(folder, nullptr) << s.h.describe();
    ASSERT_NE(s.h.findText("Music"), nullptr);
    ASSERT_NE(s.h.findText("clip.mp4"), nullptr);
    ASSERT_TRUE(host->capture()->writePNG(dir + "/app_browser.png"));

    // A click on the folder's row lists it.
    testing::pushSdlClick(testing::windowCenter(*folder));
    frames(s, *host, 3);
    EXPECT_EQ(MediaFactory::currentPath(), "/var/mobile/Media/Films");
    EXPECT_NE(s.h.findText("a.mkv"), nullptr) << s.h.describe();
    EXPECT_NE(s.h.findText("Old"), nullptr);
    EXPECT_FALSE(host->isExternalShown());

    // Closing the window ends the app as termination does: the records are saved.
    std::filesystem::remove(home + "/record");
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    EXPECT_FALSE(host->frame());
    EXPECT_TRUE(std::filesystem::exists(home + "/record"));
  }
  s.h.app().setDelegate(nullptr);
  d.reset();
  setImageProvider(&s.h.images());
}

}  // namespace
}  // namespace velk
