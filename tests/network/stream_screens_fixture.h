// The stream catalogue page and the favourites screen on a navigation controller, under a fresh
// device root with a media library, with a player screen double that records what it is handed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/browser_screens.h"
#include "library/library_test_hub.h"
#include "network/resource_object.h"
#include "network/screens/stream_web_view_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/web_view.h"
#include "support/paths.h"

namespace velk::test {

// The player screen as its owners see it: records each stream entry (a copy: the real player
// rewrites the address) and lets the test end the playback.
struct FakeStreamPlayer : VideoDisplayScreen {
  VideoDisplayDelegate* delegate = nullptr;
  std::vector<ResourceObject> started;
  void setVideoDelegate(VideoDisplayDelegate* d) override { delegate = d; }
  void StartPlayvideoUsingTimer(const std::shared_ptr<MediaItem>&) override { ADD_FAILURE() << "a file was played"; }
  void StartPlayStreamVideo(const std::shared_ptr<ResourceObject>& entry) override { started.push_back(*entry); }
  void setExternalSubtitle(const std::string&) override {}
  void loadSubtitleFileFinished() override {}
  bool shown() const { return presentingViewController() != nullptr; }
  bool prefersStatusBarHidden() const override { return true; }
  PlaybackEnd lastPlaybackEnd() const override { return end_; }
  // Ends the playback as `how` (closed by the user unless said otherwise).
  void end(const PlaybackEnd& how = {}) {
    ASSERT_NE(delegate, nullptr);
    end_ = how;
    delegate->playEnded(how.how == PlaybackEnd::How::Finished);
  }
  PlaybackEnd end_;
};

struct StreamScreens {
  StreamScreens() {
    BrowserScreenFactory factory;
    factory.makePlayer = [this] {
      ++players_made;
      return player;
    };
    setBrowserScreenFactory(std::move(factory));
    nav = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
    nav->setNavigationBarHidden(true);
    h.show(nav);
  }
  ~StreamScreens() {
    setBrowserScreenFactory({});
    platform::ui::WebView::setPageLoader(nullptr);
    StreamWebViewController::clearCatalogueServer();
  }

  platform::ui::testing::UiHarness h;
  ScopedDeviceRoot root;
  TestHub hub;
  std::shared_ptr<FakeStreamPlayer> player = std::make_shared<FakeStreamPlayer>();
  int players_made = 0;
  std::shared_ptr<platform::ui::NavigationController> nav;
};

}  // namespace velk::test
