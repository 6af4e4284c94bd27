// Screen sleep through the application's idle timer.
#include "engine/idle_timer.h"

#include "platform/ui/application.h"

namespace velk {

void setIdleTimerDisabled(bool disabled) {
  platform::ui::Application::shared().setIdleTimerDisabled(disabled);
}

}  // namespace velk
