// The subtitle style screen as the settings screen opens it: the screen itself belongs to the
// player (it draws with the player's outlined subtitle label), so the app knows it only through
// this interface and makes it through the factory the player registers at start-up.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/view_controller.h"

namespace velk {

// Told when the user leaves the style screen (the settings screen pops it).
class SubtitleControllerProtocal {
 public:
  virtual ~SubtitleControllerProtocal() = default;
  virtual void subtitleSet() = 0;
};

class SubtitleController : public platform::ui::ViewController {
 public:
  // The receiver of subtitleSet; not owned.
  virtual void setParentController(SubtitleControllerProtocal* parent) = 0;
};

using SubtitleControllerFactory = std::function<std::shared_ptr<SubtitleController>()>;

// Installs the factory (empty: none). Main thread.
void setSubtitleControllerFactory(SubtitleControllerFactory factory);
// A new style screen, or null while no factory is installed.
std::shared_ptr<SubtitleController> makeSubtitleController();

}  // namespace velk
