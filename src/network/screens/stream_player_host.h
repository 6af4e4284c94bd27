// The player screen of the stream screens (catalogue page, favourites): made on the first stream
// through the app's screen factory and kept, with its owner as delegate; each stream hides the
// status bar, presents the player without animation and hands it the entry; the end of a
// playback dismisses it.
#pragma once

#include <memory>

#include "library/browser_screens.h"

namespace velk {

class StreamPlayerHost {
 public:
  explicit StreamPlayerHost(VideoDisplayDelegate* owner) : owner_(owner) {}
  ~StreamPlayerHost();
  StreamPlayerHost(const StreamPlayerHost&) = delete;
  StreamPlayerHost& operator=(const StreamPlayerHost&) = delete;

  // Plays the entry over `presenter`; nothing (a log line) when the app has no player screen.
  void play(platform::ui::ViewController& presenter, const std::shared_ptr<ResourceObject>& entry);
  // Dismisses the player screen, without animation.
  void dismiss();
  VideoDisplayScreen* screen() const { return screen_.get(); }

 private:
  VideoDisplayDelegate* owner_;  // not owned
  std::shared_ptr<VideoDisplayScreen> screen_;
};

}  // namespace velk
