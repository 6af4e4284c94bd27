// The player screen of the stream screens (catalogue page, favourites): made on the first stream
// through the app's screen factory and kept, with its owner as delegate; each stream hides the
// status bar, presents the player without animation and hands it the entry; the end of a
// playback dismisses it.
#pragma once

#include <memory>

#include "library/browser_screens.h"
#include "platform/ui/alert_view.h"

namespace velk {

// An address handed over by a peer (a UPnP item, a catalogue link, a stored favourite) that is not
// a network stream's is refused before anything is opened: `alert` (made on first use) says so,
// and the answer is true. False, with nothing shown, for an address that may be opened.
bool refusePeerAddress(const std::string& address, std::shared_ptr<platform::ui::AlertView>& alert);

class StreamPlayerHost {
 public:
  explicit StreamPlayerHost(VideoDisplayDelegate* owner) : owner_(owner) {}
  ~StreamPlayerHost();
  StreamPlayerHost(const StreamPlayerHost&) = delete;
  StreamPlayerHost& operator=(const StreamPlayerHost&) = delete;

  // Plays the entry over `presenter`; nothing (a log line) when the app has no player screen, and
  // nothing but the refusal's alert for an address that is not a network stream's.
  void play(platform::ui::ViewController& presenter, const std::shared_ptr<ResourceObject>& entry);
  // Dismisses the player screen, without animation.
  void dismiss();
  platform::ui::AlertView* refusalAlert() const { return refusal_.get(); }
  VideoDisplayScreen* screen() const { return screen_.get(); }

 private:
  VideoDisplayDelegate* owner_;  // not owned
  std::shared_ptr<VideoDisplayScreen> screen_;
  std::shared_ptr<platform::ui::AlertView> refusal_;
};

}  // namespace velk
