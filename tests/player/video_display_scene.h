// The player screen over the real engine, for tests: a fresh device root (settings), the UI
// harness (virtual clock for the screen's timers; engine threads post to the same loop), a hub
// that holds the engine front object and records the external-screen hand-overs, a fake owner
// that records every end report, and records of the generated fixtures. Sound goes to the null
// audio output, the system player to a fake sink, pictures to an offscreen renderer.
//
//   VideoDisplayScene s;
//   auto item = s.record("sample.mp4");
//   s.open(item);                        // StartPlayvideoUsingTimer + the 0.5 s start
//   ASSERT_TRUE(s.untilEnginePlays());
//   s.screen->dismiss();
//   EXPECT_EQ(s.owner.ends, std::vector<bool>{false});
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_hub.h"
#include "app/data_helper.h"
#include "engine/av_decoder_lib.h"
#include "library/browser_screens.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "network/resource_object.h"
#include "platform/audio/audio_session.h"
#include "platform/av/now_playing.h"
#include "platform/core/log.h"
#include "platform/ui/testing/harness.h"
#include "player/video_display_view_controller.h"
#include "support/paths.h"

namespace velk::test {

// The owner: records each playEnded (its reached-end flag) and may act on it; playsOn answers
// whether another medium follows an end (none when unset).
struct FakeVideoOwner : VideoDisplayDelegate {
  std::vector<bool> ends;
  std::function<void()> onEnd;
  std::function<bool()> playsOn;
  bool explains = false;  // the owner tells the user of failures itself
  bool explainsFailures() override { return explains; }
  void playEnded(bool reachedEnd) override {
    ends.push_back(reachedEnd);
    if (onEnd) onEnd();
  }
  bool playsOnAfterEnd() override { return playsOn && playsOn(); }
};

// The image a button shows in its normal state ("" for none).
inline std::string imageName(const platform::ui::Button& b) {
  auto image = b.imageForState(platform::ui::kControlStateNormal);
  return image ? image->name() : "";
}

// The app delegate: the media library, the engine, the player registration and the external
// screen (present when `externalScreen`; hand-overs recorded by view identifier).
class PlayerTestHub : public AppHub {
 public:
  PlayerTestHub() {
    setInstance(Slot::Phone, this);
    setInstance(Slot::Pad, this);
  }
  ~PlayerTestHub() override {
    setInstance(Slot::Phone, nullptr);
    setInstance(Slot::Pad, nullptr);
  }
  MediaFactory* mediaFactory() override { return &factory; }
  AvDecoderLib* avDecoder() override { return &lib; }
  void setVideoController(std::weak_ptr<PlayerLifecycle> player) override { controller = std::move(player); }
  std::shared_ptr<PlayerLifecycle> videoController() override { return controller.lock(); }
  bool activateTVOut(platform::ui::View& v, bool withDefault) override {
    tvOut.push_back(v.identifier() + (withDefault ? "+default" : ""));
    if (!externalScreen) return false;
    v.removeFromSuperview();
    return true;
  }
  void activateDeviceScreen(platform::ui::View& v) override { deviceScreen.push_back(v.identifier()); }

  MediaFactory factory;
  AvDecoderLib lib;
  std::weak_ptr<PlayerLifecycle> controller;
  bool externalScreen = false;
  std::vector<std::string> tvOut, deviceScreen;
};

struct VideoDisplayScene {
  static constexpr int64_t kTimeout_ms = 20000;

  ScopedDeviceRoot root;
  platform::ui::testing::UiHarness h;
  PlayerTestHub hub;
  FakeVideoOwner owner;
  std::shared_ptr<VideoDisplayViewController> screen;

  VideoDisplayScene() {
    setLogEnabled(false);
    platform::audio::AudioSession::shared().resetForTesting();
    platform::av::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo({});
    platform::av::NowPlayingInfoCenter::defaultCenter().clearHistory();
    hub.lib.setInitMediaInfo();
    screen = makeScreen();
    h.show(screen);
    h.window().layoutIfNeeded();
  }
  ~VideoDisplayScene() {
    close();
    screen.reset();
    platform::audio::AudioSession::shared().resetForTesting();
  }

  // A second screen (another owner's), loaded and told of its ends through the same owner.
  std::shared_ptr<VideoDisplayViewController> makeScreen() {
    auto s = std::make_shared<VideoDisplayViewController>();
    s->setVideoDelegate(&owner);
    s->view();
    return s;
  }

  TAVDecoderShared& shared() { return *hub.lib.get_shareinfo(); }

  // The fixture in the media home (a link), by its device path.
  std::string devicePath(const std::string& fixture) {
    const std::string device = "/var/mobile/Media/" + fixture;
    const std::filesystem::path host = root.host(device);
    std::error_code ec;
    std::filesystem::create_directories(host.parent_path(), ec);
    if (!std::filesystem::exists(host, ec)) std::filesystem::create_symlink(fixturePath(fixture), host, ec);
    return device;
  }

  // A file record as the scan makes it: a device path, no stored position or stream choice.
  std::shared_ptr<MediaItem> record(const std::string& fixture) {
    auto item = std::make_shared<MediaItem>();
    item->setMediaPath(devicePath(fixture));
    item->setItemName(fixture);
    item->setSpItem(MediaItem::kFile);
    item->setVideoIndex(-1);
    item->setAudioIndex(-1);
    item->setSubtitleIndex(-1);
    item->setIshw(-1);
    return item;
  }

  // A stream entry as the stream pages make it.
  static std::shared_ptr<ResourceObject> streamEntry(const std::string& name, const std::string& address, int type) {
    auto entry = std::make_shared<ResourceObject>();
    entry->resourceName = name;
    entry->resourceAddress = address;
    entry->rscType = type;
    return entry;
  }

  // Hands the record over and runs the start 0.5 s later (the probe and the path choice).
  void open(const std::shared_ptr<MediaItem>& item,
            const std::shared_ptr<VideoDisplayViewController>& on = nullptr) {
    (on ? on : screen)->StartPlayvideoUsingTimer(item);
    h.advance(VideoDisplayViewController::kStartDelay_ms);
  }

  // Pumps the loop in real time (the engine's and the system player's clocks are real).
  bool until(const std::function<bool()>& pred, int64_t timeout_ms = kTimeout_ms) {
    return h.loop().runUntil(pred, timeout_ms);
  }
  void pump(int64_t ms) { h.loop().runUntil([] { return false; }, ms); }
  bool untilEnginePlays() {
    return until([&] { return shared().iPlaying.load() == 1; });
  }
  bool untilSystemPlays() { return until([&] { return screen->avplayer && screen->avplayer->isPlaying(); }); }
  bool untilEnds(size_t count = 1) { return until([&] { return owner.ends.size() >= count; }); }

  // Ends whatever still plays and waits until the engine has let go of the record.
  void close() {
    if (screen && !screen->endReported()) screen->dismiss();
    hub.lib.codec_stop();
    hub.lib.waitForRetiredPlayback();
    h.loop().runOnce();
  }
};

}  // namespace velk::test
