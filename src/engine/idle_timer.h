// Screen sleep as the engine switches it: prevented while a medium with video plays, allowed
// again at pause and stop. Main thread only.
#pragma once

namespace velk {

void setIdleTimerDisabled(bool disabled);

}  // namespace velk
