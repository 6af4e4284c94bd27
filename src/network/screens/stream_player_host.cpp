/*
 * Gates and presents stream playback. refusePeerAddress turns away an address that is not a
 * network stream's, with a reused alert. StreamPlayerHost makes the player screen on first use
 * through the browser screen factory and sets its owner as delegate. It presents the screen only
 * when not already shown, then starts the stream; dismiss asks the presenter to take it down.
 */
#include "network/screens/stream_player_host.h"

#include "network/resource_object.h"
#include "network/screens/playback_failure.h"
#include "network/stream_address.h"
#include "platform/core/log.h"
#include "platform/ui/application.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

bool refusePeerAddress(const std::string& address, std::shared_ptr<AlertView>& alert) {
  if (isNetworkStreamAddress(address)) return false;
  logf("refused to open %s: not a network stream's address", address.c_str());
  PlaybackFailure refused;
  refused.kind = PlaybackFailure::Kind::NotNetwork;
  // The alert is made once; its title and message are set again on each refusal.
  if (!alert) alert = std::make_shared<AlertView>("", "", nullptr, localizedString("BtnOK"));
  alert->setTitle("");
  alert->setMessage(playbackFailureMessage(refused));
  alert->show();
  return true;
}

StreamPlayerHost::~StreamPlayerHost() {
  // A player screen kept alive elsewhere stops calling back into the owner.
  if (screen_) screen_->setVideoDelegate(nullptr);
}

void StreamPlayerHost::play(ViewController& presenter, const std::shared_ptr<ResourceObject>& entry) {
  // A null entry is ignored.
  if (!entry || refusePeerAddress(entry->resourceAddress, refusal_)) return;
  Application::shared().setStatusBarHidden(true, false);
  Application::shared().setStatusBarStyle(kStatusBarStyleBlackOpaque, false);
  if (!screen_) {
    if (const auto& make = browserScreenFactory().makePlayer) screen_ = make();
    if (!screen_) {
      logf("no player screen for the stream %s", entry->resourceAddress.c_str());
      // screen_ stays null, so the next play tries the factory again.
      return;
    }
    screen_->setVideoDelegate(owner_);
  }
  // One stream at a time: a player already shown takes the new entry.
  if (!screen_->presentingViewController()) presenter.presentViewController(screen_, false);
  screen_->StartPlayStreamVideo(entry);
}

void StreamPlayerHost::dismiss() {
  if (!screen_) return;
  // Nothing happens when the player is not presented.
  if (ViewController* presenter = screen_->presentingViewController()) presenter->dismissViewController(false);
}

}  // namespace velk
